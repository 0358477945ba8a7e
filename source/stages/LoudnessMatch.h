#pragma once

#include "ShaperType.h"
#include "Voicing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <utility>

namespace zr
{
// Learns the K-weighted loudness of the input, of eight static copies of the
// circuit's curve at fixed drives (the shadows) and of the heard output, on a
// decimated, channel-alternating stream. The stage turns it into makeup gain.
class LoudnessMatch
{
public:
    static constexpr int numShadows = 8;
    static constexpr float driveGrid[numShadows] = { 0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f };
    // Measurements are folded into the averages in batches of at least this
    // many samples, so that tiny host blocks learn like ordinary small ones.
    static constexpr int minBatchSamples = 8;
    // An input sample beyond +6 dBFS is a glitch, not programme: the block
    // holding it and the next 100 ms, while the filters ring out, teach
    // nothing, so one burst cannot leave a level that takes a minute to forget.
    static constexpr float overLevel = 2.0f;
    static constexpr double overHoldSeconds = 0.1;
    // The correction is trusted once this much heard output has been measured.
    static constexpr double correctionSeconds = 0.01;

    // Sets the learner up for a circuit's curve and voicing at a rate; forgets everything.
    void prepare (ShaperType shaperType, const Voicing& voicing, float interStageGain, double sampleRate,
                  int channels) noexcept;
    // Clears everything learned or measured across blocks.
    void reset() noexcept;
    // Measures a heard chunk's input, before the circuit runs on it, at its drive.
    void observeInput (const juce::AudioBuffer<float>& input, int channels, float drive) noexcept;
    // Measures the same chunk's output and learns from the pair.
    void learnFromOutput (const juce::AudioBuffer<float>& output, int channels) noexcept;
    // Measures and learns from the input of a stage that is not heard.
    void observeIdle (const juce::AudioBuffer<float>& input, int channels) noexcept;
    // The makeup gain the learned loudness asks for at the drive of the last
    // heard chunk; `fallback` until something has been learned.
    float targetGain (float fallback) const noexcept;
    int channelCount() const noexcept { return numChannels; }

    // Above 2x the stage measures on its fixed control clock, so that what is
    // learned does not depend on how a host cuts its blocks: pieces are
    // gathered into control periods, and the averages move once a period.
    // The heard input and output are weighted at the host rate on each
    // channel and smoothed sample by sample, so that neither folding nor the
    // period's edges beat against the programme, and the shadows' own beats
    // cancel between the two drives they are read at.
    //
    // The longest piece gathered at once (the stage's pieces end at its control points).
    static constexpr int maxGatherPiece = 64;
    // Gathers a piece's input before the circuit runs on it, at the period's
    // drive when heard (an unheard stage gathers for its shadows alone).
    void gatherInput (const juce::AudioBuffer<float>& input, int channels, float drive, bool heard) noexcept;
    // Gathers the heard piece's output.
    void gatherOutput (const juce::AudioBuffer<float>& output, int channels) noexcept;
    // Learns from the period gathered since the last call.
    void foldPeriod() noexcept;
    // The makeup gain at a drive from what the periods taught; `fallback`
    // until something has been learned.
    float clockedTargetGain (float drive, float fallback) const noexcept;

private:
    friend struct LoudnessMatchProbe; // unit tests look at the measurements inside

    void observeInput (const juce::AudioBuffer<float>& input, int channels, float drive, bool withDrive) noexcept;
    template <typename Shaper>
    void observeWith (const juce::AudioBuffer<float>& input, int channels, bool withDrive) noexcept;
    void observeOutput (const juce::AudioBuffer<float>& output, int channels) noexcept;
    void learn (bool withDrive) noexcept;
    // Whether enough output has been heard for outputPower / shadowAtDrive to
    // stand for the circuit rather than for the oversampler's start-up delay.
    bool hasCorrection() const noexcept { return fastCount >= correctionSamples; }
    // Starts a measurement block at a drive's grid interval and fraction;
    // idle stages start theirs at (0, 0).
    void beginBlock (int driveSegment, float driveFraction) noexcept;
    // The drive grid's interval holding a drive, and the fraction into it.
    static std::pair<int, float> segmentOf (float drive) noexcept;
    float shadowAt (const float* powers, int seg, float fraction) const noexcept;
    void weighHeard (const juce::AudioBuffer<float>& output, int channels) noexcept;
    void restartHeard() noexcept;
    // The observe pass matching `type`.
    void observeShadows (const juce::AudioBuffer<float>& input, int channels, bool withDrive) noexcept;
    float weigh (float x, float* state) const noexcept;
    void clearFilterStates() noexcept;
    bool blockIsFinite() const noexcept;
    bool holdsBackAfterOvers() noexcept;

    ShaperType type = ShaperType::Soft;
    int numChannels = 2;
    int decimation = 1;
    float slowWindow = 144000.0f;
    float shadowGain[numShadows] {};
    float stageGain = 1.6f;
    float outputScale = 1.0f;
    float shelf[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };  // b0 b1 b2 a1 a2
    float highPass[4] { 1.0f, 0.0f, 0.0f, 0.0f };      // b0 b1 a1 a2, b2 = b0
    float shadowState[2][4][numShadows] {};
    float inputState[2][4] {};
    float outputState[2][4] {};
    float blockShadowPower[numShadows] {};
    float shadowPower[numShadows] {};
    float blockInputPower = 0.0f;
    float blockOutputPower = 0.0f;
    float blockShadowAtDrive = 0.0f;
    float blockPeak = 0.0f; // largest measured input magnitude of this block
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float shadowAtDrive = 0.0f;
    double slowCount = 0.0;
    double fastCount = 0.0;
    int blockSamples = 0;
    int segment = 0;
    float segmentFraction = 0.0f;
    std::uint32_t clock = 0;
    std::uint32_t clockAtBlockStart = 0;
    std::uint32_t channelToggle = 0;
    std::uint32_t channelToggleAtBlockStart = 0;
    double correctionSamples = 240.0;
    int overHoldSamples = 2400;
    int holdRemaining = 0; // measurement samples still held back after an over

    // The batch being gathered: sums of the blocks since the last fold.
    struct Batch
    {
        float inputPower = 0.0f, outputPower = 0.0f, shadowAtDrive = 0.0f;
        float shadowPower[numShadows] {};
        int samples = 0;
        bool withDrive = false;
    };
    Batch batch;
    // The averages' steps for batches of `samples`, kept while batches keep that size.
    struct FoldSteps
    {
        int samples = -1;
        float slow = 0, fast = 0;
    };
    FoldSteps foldSteps;

    // The fixed clock's measurements (above 2x).
    float hostShelf[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float hostHighPass[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    // Four lanes side by side: the heard input's channels, then the output's.
    static constexpr int heardLanes = 4;
    float heardState[4][heardLanes] {};  // the weighting's memories, lane by lane
    float heardSmooth[2][heardLanes] {}; // each lane's square through two one-poles in a row
    float heardInputCopy[2][maxGatherPiece] {};
    int heardInputLength = 0;
    float heardSmoothStep = 0.001f;
    int heardWarmupSamples = 0, heardWarmup = 0; // heard samples still to smooth before they are trusted
    float heardInputPower = 0.0f, heardOutputPower = 0.0f;
    float clockedShadowPower[numShadows] {}, clockedShadowAtDrive = 0.0f;
    Batch period;
    float periodPeak = 0.0f;
    bool lastGatherHeard = true; // whether the last piece gathered was heard

    void addBlockToBatch (bool withDrive) noexcept;
    void fold (const Batch& b) noexcept;
};
} // namespace zr
