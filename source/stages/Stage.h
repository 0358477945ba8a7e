#pragma once

#include "LoudnessMatch.h"
#include "StageFilters.h"
#include "Voicing.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace zr
{
// One complete preamp circuit: drive, moving filters, envelope bias, its own
// memory, two anti-aliased shaper passes at twice the rate, output filters,
// loudness-matched makeup gain and hiss. Fields are public because the
// processor reads the per-block values it publishes straight from them.
class Stage
{
public:
    static constexpr int makeupTableSize = 48;
    static constexpr float interStageGain = 1.6f;
    static constexpr int minChunkSize = 16;
    // A chunk shorter than this measures its level over this many of the
    // latest input samples, so one-sample host blocks do not make the moving
    // filters follow single samples.
    static constexpr int levelWindow = minChunkSize;
    // No sample beyond this magnitude reaches a filter or oversampler memory:
    // louder input is not audio, and would overflow them.
    static constexpr float maxSample = 1.0e6f;

    // The 2x oversampler every stage (and the dry path, to match its phase) runs through.
    static std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int channelCount, int maxBlock);
    // Its delay in host samples: the same at every rate, so it is known before preparing.
    static int latencySamples();

    struct Channel
    {
        OnePole inputHighPass, outputHighPass, interStageHighPass, lowPass, dcBlock, noiseLowPass;
        Biquad mid, presence;
        float envelope = 0.0f, envelopeCoeff = 0.0f;
        float firstPrevInput = 0.0f, firstPrevIntegral = 0.0f, secondPrevInput = 0.0f, secondPrevIntegral = 0.0f;
        juce::Random noise;
        float detune = 1.0f;
        float blockingCharge = 0.0f;
        float slewPrevious = 0.0f;
        float recentInput[levelWindow] {}; // the latest input samples, oldest first
    };

    void prepare (int shaperType, double newSampleRate, int newMaxBlockSize, int newNumChannels);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, float drive, bool live) noexcept;
    void observe (const juce::AudioBuffer<float>& input, int channelCount, int numSamples) noexcept;

    void processChunk (juce::AudioBuffer<float>& chunk, float drive, bool live) noexcept;
    void updateLevelDependentCoefficients (float drive, float level) noexcept;
    void calibrate();

    template <typename Shaper>
    void shapeBlock (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept;

    Voicing voicing;
    double sampleRate = 44100.0;
    double oversampledRate = 88200.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    float driveCurve = 0.0f;
    float blockingDepth = 0.0f;
    float blockingThreshold = 0.3f, blockingAttack = 0.02f, blockingRelease = 0.9998f, blockingCeiling = 1.2f;
    float slewLimit = 0.0f;
    float thermal = 0.0f;
    int slewHits = 0, slewSamples = 0;
    Channel channels[2];
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float makeupTableDb[makeupTableSize] {};
    LoudnessMatch loudness;
    int observeCount = 0;
    std::vector<float> gainRamp;

private:
    void setPrepareTimeCoefficients (Channel& ch) noexcept;
    float measureLevel (juce::AudioBuffer<float>& chunk, int channelCount) noexcept;
};
} // namespace zr
