#pragma once

#include "Circuits.h"
#include "LoudnessMatch.h"
#include "Oversampler.h"
#include "StageFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zr
{
// One complete preamp circuit: drive, moving filters, envelope bias, its own
// memory, two anti-aliased shaper passes at 2x to 16x the rate, output
// filters, loudness-matched makeup gain and hiss.
class Stage
{
public:
    static constexpr int makeupTableSize = 48;
    static constexpr float interStageGain = 1.6f;
    static constexpr int minChunkSize = 16;
    static constexpr float makeupSmoothingSeconds = 0.01f;
    // A chunk shorter than this measures its level over this many of the
    // latest input samples, so one-sample host blocks do not make the moving
    // filters follow single samples.
    static constexpr int levelWindow = minChunkSize;
    // No sample beyond this magnitude reaches a filter or oversampler memory:
    // louder input is not audio, and would overflow them.
    static constexpr float maxSample = 1.0e6f;
    // Unheard stages learn on every fourth block (above 2x, every fourth control period).
    static constexpr int observeInterval = 4;
    // Above 2x the circuit's controls (the drive's terms, the level, the
    // warmth, the moving filters, the learner and the makeup target) move
    // only at control points a fixed number of host samples apart, counted
    // from the last reset, so the sound is the same however a host cuts its
    // blocks. 2x keeps the controls of its blocks, the sound it was made with.
    static constexpr int controlPeriod = 32;
    static constexpr float levelSmoothingSeconds = 0.0025f;

    // The stage's delay in host samples at an oversampling factor (its
    // oversampler's): known before preparing.
    static int latencySamples (int factor) { return Oversampler::latencySamples (factor); }
    // The grid's blocking and Well's slew limit are given per sample at 2x;
    // other factors scale them so that they act the same in seconds.
    static constexpr float blockingAttackAt2x = 0.02f, blockingReleaseAt2x = 0.9998f;

    // The circuit's memory as the last process call left it, for display.
    struct Telemetry
    {
        float thermal = 0.0f;      // Rare's warmth, 0..1
        float blocking = 0.0f;     // Medium's grid charge times its depth, the larger channel
        float slewHitRatio = 0.0f; // the share of Well's oversampled samples the slew limit held
    };

    // Sets up the circuit at `circuitIndex` of the circuit table (an index
    // outside it gives the last) at 2x and measures its makeup table;
    // allocates for the factors up to `largestFactor`.
    void prepare (int circuitIndex, double sampleRate, int maxBlockSize, int numChannels,
                  int largestFactor = Oversampler::maxFactor);
    // Allocates for another factor, beside an audio thread that runs the
    // stage at one already allocated (see Oversampler::reserve).
    void reserveOversampling (int factor) { oversampler.reserve (factor); }
    // Runs the circuit at another oversampling factor (2, 4, 8 or 16; anything
    // else, or one not allocated, counts as 2), its delay padded to
    // `paddedLatency` host samples when that is longer. Allocates nothing;
    // the oversampler starts from silence, so the caller resets the stage or
    // fades around the change.
    void setOversampling (int factor, int paddedLatency = 0) noexcept;
    int oversampling() const noexcept { return oversampler.factor(); }
    bool runsOnClock() const noexcept { return oversampler.factor() != Oversampler::defaultFactor; }
    // Host samples from here to the next control point.
    int samplesToControlPoint() const noexcept { return controlPeriod - controlPhase; }
    // Forgets everything heard and learned; keeps coefficients and the makeup table.
    void reset() noexcept;
    // Sets the hiss to where it stands at this host sample of a timeline that
    // started from a fresh preparation at sample 0 (one draw per channel and
    // sample), so the same stretch of a timeline gets the same hiss.
    void moveHissTo (std::int64_t hostSample) noexcept;
    // Runs the circuit over the buffer in place at a drive of 0..1. With `live`
    // false it is the bare circuit: no makeup, no hiss, nothing learned. On
    // the clock the drive is read only at control points.
    void process (juce::AudioBuffer<float>& buffer, float drive, bool live) noexcept;
    // What an unheard stage does with the input: its learner keeps listening,
    // on every fourth call, so switching to it starts at the right level.
    void observe (const juce::AudioBuffer<float>& input, int channelCount, int numSamples) noexcept;

    // The calibrated makeup at a drive of 0..1, in dB.
    float calibratedMakeupDb (float drive) const noexcept;
    const Telemetry& telemetry() const noexcept { return lastTelemetry; }
    const Circuit& circuit() const noexcept { return *circuitRow; }
    int channelCount() const noexcept { return numChannels; }
    int chunkSize() const noexcept { return maxBlockSize; }

private:
    friend struct StageProbe; // unit tests look at the filters and memories inside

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
        float slewInput = 0.0f; // above 2x: the slew limit's last input
        float recentInput[levelWindow] {}; // the latest input samples, oldest first
        float levelSmooth[2] {};           // on the clock: the mean square through two one-poles
        juce::int64 noiseSeed = 0;
    };

    void processChunk (juce::AudioBuffer<float>& chunk, float drive, bool live) noexcept;
    void applyDriveTerms (float drive) noexcept;
    void stepThermal (float level01, int samples) noexcept;
    void runCircuit (juce::AudioBuffer<float>& chunk, int chans, float thermalBefore) noexcept;
    void processOnClock (juce::AudioBuffer<float>& buffer, int chans, float drive, bool live) noexcept;
    int pieceLength (int remaining) const noexcept;
    void advanceClock (int samples) noexcept;
    void beginControlPeriod (float drive, bool live) noexcept;
    void processPiece (juce::AudioBuffer<float>& piece, int chans, bool live) noexcept;
    void followLevel (juce::AudioBuffer<float>& piece, int chans) noexcept;
    void observeOnClock (const juce::AudioBuffer<float>& input, int chans, int numSamples) noexcept;
    void updateLevelDependentCoefficients (float drive, float level) noexcept;
    void calibrate();
    void shape (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept;
    template <typename Shaper>
    void runPass (const float* in, float* out, int n, float& previousInput, float& previousIntegral) noexcept;
    template <typename Shaper>
    void shapeBlock (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept;
    void setPrepareTimeCoefficients (Channel& ch) noexcept;
    void setFactorTerms (int factor) noexcept;
    int slewBandLimited (float* const* x, int chans, int n) noexcept;
    int slewChannel (float* x, int n, float& previous, float& previousInput) noexcept;
    void followEnvelopeInFours (float* const* x, float* const* u, float* const* bias, int chans, int n, float biasScale) noexcept;
    void coupleInFours (float* const* x, float* const* u, float* const* bias, int chans, int n) noexcept;
    void shapeOversampled (juce::AudioBuffer<float>& chunk, int channelCount) noexcept;
    float measureLevel (juce::AudioBuffer<float>& chunk, int channelCount) noexcept;
    float makeupTarget (float tableGain) const noexcept;
    void applyMakeupAndHiss (juce::AudioBuffer<float>& chunk, int channelCount, float target) noexcept;
    void followDrive (float drive) noexcept;
    void takeTelemetry() noexcept;
    friend struct Calibrator; // measures the makeup table by running the bare circuit

    const Circuit* circuitRow = &circuits[0];
    Voicing voicing;
    double sampleRate = 44100.0;
    double oversampledRate = 88200.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    float driveCurve = 0.0f;
    float blockingDepth = 0.0f;
    float blockingThreshold = 0.3f, blockingAttack = blockingAttackAt2x, blockingRelease = blockingReleaseAt2x,
          blockingCeiling = 1.2f;
    float slewLimit = 0.0f;
    float slewScale = 1.0f; // the slew limit's step at 2x per step at the current factor
    float thermal = 0.0f;
    int slewHits = 0, slewSamples = 0;
    Channel channels[2];
    Oversampler oversampler;
    float makeupTableDb[makeupTableSize] {};
    LoudnessMatch loudness;
    float makeupGain = -1.0f; // the ramp's last gain; negative until the first live chunk
    int observeCount = 0;
    std::vector<float> gainRamp;
    std::vector<float> shapeInput, shapeBias, shapeIntegral; // scratch of the shaper passes, one oversampled chunk
    std::vector<std::uint8_t> slewFollowsOn;                  // scratch of the slew limit, a flag per sample
    static constexpr int followsOnPadding = 8;
    Telemetry lastTelemetry;

    // What a drive sets, kept until the drive changes (and forgotten when the makeup table does).
    struct DriveTerms
    {
        bool valid = false;
        float drive = 0, unit = 0, curve = 0, blockingDepth = 0, slewLimit = 0, gain = 0, tableGain = 0, noiseAmp = 0;
    };
    DriveTerms driveTerms;
    // The thermal memory's warming and cooling steps for chunks of `samples`.
    struct ThermalSteps
    {
        int samples = -1;
        float warm = 0, cool = 0;
    };
    ThermalSteps thermalSteps;
    float makeupStep = 0.0f; // the makeup ramp's step per sample

    // The clock above 2x: where it stands in the period, and what the period's control point set.
    int controlPhase = 0;
    float periodDrive = 0.0f, periodThermal = 0.0f, periodTarget = 1.0f;
    float levelSmoothStep = 0.01f;
};
} // namespace zr
