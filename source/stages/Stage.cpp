/*
 * Sets a stage up for one circuit, moves it between oversampling factors and cuts host blocks into
 * pieces its scratch can hold. prepare() has to come first, since the oversampler's prepared flag
 * gates both setOversampling() and process(). From there the factor decides the way: at 2x each
 * chunk of a block sets its own controls, above it the control clock does. Both ways share the
 * channel memories, which reset() clears without touching the makeup table.
 */
#include "Stage.h"

#include "Maths.h"

#include <algorithm>
#include <cmath>

namespace zr
{
namespace
{
// Factors on the filter corners, one per channel: a 1000 Hz corner sits at 980 Hz on the first and
// 1020 Hz on the second.
constexpr float detunes[2] = { 0.98f, 1.02f };

void resetPole (OnePole& p) noexcept { p.s = 0.0f; }
void resetBiquad (Biquad& b) noexcept { b.s1 = b.s2 = 0.0f; }
} // namespace

void Stage::prepare (int circuitIndex, double newSampleRate, int newMaxBlockSize, int newNumChannels, int largestFactor)
{
    circuitRow = &circuitAt (circuitIndex);
    voicing = circuitRow->voicing;
    sampleRate = newSampleRate;
    // There are two Channel slots and two detunes, so more channels than that are never indexed.
    numChannels = std::clamp (newNumChannels, 1, 2);
    maxBlockSize = std::max (newMaxBlockSize, minChunkSize);

    oversampler.prepare (numChannels, maxBlockSize, largestFactor);
    for (int k = 0; k < numChannels; ++k)
    {
        channels[k].detune = detunes[k];
        // The seed depends only on circuit and channel, so every preparation repeats the same
        // hiss. Circuit 2 gets 910510 and 910511.
        channels[k].noiseSeed = juce::int64 (977) * circuitIndex + 908556 + k;
    }
    setFactorTerms (Oversampler::defaultFactor);

    gainRamp.assign (size_t (maxBlockSize), 1.0f);
    // Scratch for the longest oversampled piece at any factor, per channel
    // for the input and the bias.
    const auto piece = size_t (std::max (2 * maxBlockSize, Oversampler::maxOversampledPiece));
    // Two channels lie one after the other here, hence twice the piece; the integral scratch has
    // room for one.
    shapeInput.assign (2 * piece, 0.0f);
    shapeBias.assign (2 * piece, 0.0f);
    shapeIntegral.assign (piece, 0.0f);
    slewFollowsOn.assign (piece + followsOnPadding, 0);

    driveTerms = {};
    thermalSteps = {};
    // The step of a one-pole that covers 63% of the way in the smoothing time: at 48 kHz and 0.01
    // s it is 1 - exp(-1/480), about 0.0021 per sample.
    makeupStep = 1.0f - std::exp (-1.0f / (float (sampleRate) * makeupSmoothingSeconds));
    levelSmoothStep = 1.0f - std::exp (-1.0f / (float (sampleRate) * levelSmoothingSeconds));
    updateLevelDependentCoefficients (0.0f, 0.0f);
    // The order matters: the circuit is measured from silence, with its coefficients already set.
    reset();
    calibrate();
    driveTerms = {}; // they hold the makeup table's gain
    loudness.prepare (circuitRow->shaper, voicing, interStageGain, sampleRate, numChannels);
    makeupGain = -1.0f;
}

void Stage::setOversampling (int factor, int paddedLatency) noexcept
{
    if (! oversampler.isPrepared())
        return;
    oversampler.setFactor (factor, paddedLatency);
    // Reads the factor back from the oversampler, because a factor it refuses becomes 2 and the
    // constants must match what really runs.
    setFactorTerms (oversampler.factor());
}

// What depends on the oversampled rate: the filters designed at it, and the
// constants given per oversampled sample, scaled to keep their time in seconds.
void Stage::setFactorTerms (int factor) noexcept
{
    oversampledRate = double (factor) * sampleRate;
    const float scale = float (Oversampler::defaultFactor) / float (factor); // oversampled samples at 2x per sample now
    slewScale = scale;
    // A decay per sample is scaled by a power, not a product. At 4x the scale is 0.5, so the
    // release is the root of 0.9998, about 0.9999, and two samples decay as much as one did at 2x.
    blockingRelease = std::pow (blockingReleaseAt2x, scale);
    // The attack is a step towards a target, so what is scaled is the remainder: 1 - 0.98^0.5 is
    // about 0.01005 at 4x. At 2x the constant is taken as it is, free of rounding from the power.
    blockingAttack = factor == Oversampler::defaultFactor ? blockingAttackAt2x
                                                          : 1.0f - std::pow (1.0f - blockingAttackAt2x, scale);
    for (int k = 0; k < numChannels; ++k)
        setPrepareTimeCoefficients (channels[k]);
    driveTerms.valid = false; // the slew limit is one of them
}

void Stage::reset() noexcept
{
    oversampler.reset();

    for (auto& ch : channels)
    {
        for (auto* p : { &ch.inputHighPass, &ch.outputHighPass, &ch.interStageHighPass, &ch.lowPass, &ch.dcBlock,
                         &ch.noiseLowPass })
            resetPole (*p);
        resetBiquad (ch.mid);
        resetBiquad (ch.presence);
        ch.envelope = 0.0f;
        ch.firstPrevInput = ch.firstPrevIntegral = ch.secondPrevInput = ch.secondPrevIntegral = 0.0f;
        ch.blockingCharge = 0.0f;
        ch.slewPrevious = ch.slewInput = 0.0f;
        std::fill (std::begin (ch.recentInput), std::end (ch.recentInput), 0.0f);
        std::fill (std::begin (ch.levelSmooth), std::end (ch.levelSmooth), 0.0f);
        // The hiss starts again too, so that the same input gives the same bits after a reset.
        ch.noise.setSeed (ch.noiseSeed);
    }
    // Control points are counted from here, so a full period lies ahead.
    controlPhase = 0;
    observeCount = 0;
    periodDrive = periodThermal = 0.0f;
    periodTarget = 1.0f;
    thermal = 0.0f;
    loudness.reset();
    makeupGain = -1.0f;
    lastTelemetry = {};
}

void Stage::moveHissTo (std::int64_t hostSample) noexcept
{
    // Starts from the stored seed and not from the generator's present state, so repeating the
    // call with the same sample lands on the same hiss.
    for (auto& ch : channels)
        ch.noise.setSeed (randomSeedAfter (ch.noiseSeed, hostSample));
}

void Stage::process (juce::AudioBuffer<float>& buffer, float drive, bool live) noexcept
{
    const int chans = std::min (buffer.getNumChannels(), numChannels);
    const int n = buffer.getNumSamples();
    if (n <= 0 || chans <= 0 || ! oversampler.isPrepared())
        return;

    juce::ScopedNoDenormals noDenormals;
    // Counted afresh for each call, so the telemetry's ratio covers this call alone.
    slewHits = slewSamples = 0;

    if (runsOnClock())
        processOnClock (buffer, chans, drive, live);
    else
        for (int start = 0; start < n; start += maxBlockSize)
        {
            // The view shares the host's memory, so the chunk is processed in place. With a chunk
            // size of 512, a block of 1200 runs as 512, 512 and 176.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), chans, start,
                                           std::min (n - start, maxBlockSize));
            processChunk (view, drive, live);
        }
    takeTelemetry();
}

void Stage::takeTelemetry() noexcept
{
    float blocking = 0.0f;
    for (int k = 0; k < numChannels; ++k)
        blocking = std::max (blocking, channels[k].blockingCharge * blockingDepth);
    lastTelemetry = { thermal, blocking, slewSamples > 0 ? float (slewHits) / float (slewSamples) : 0.0f };
}

float Stage::calibratedMakeupDb (float drive) const noexcept
{
    const float p = clampUnit (drive) * float (makeupTableSize - 1);
    // Stops one short of the last entry so that i + 1 stays inside the table. Full drive gives p =
    // 47, i = 46 and f = 1, which is exactly the last entry; a drive of 0.5 gives 23.5, halfway
    // between entries 23 and 24.
    const int i = std::clamp (int (p), 0, makeupTableSize - 2);
    const float f = p - float (i);
    return (1.0f - f) * makeupTableDb[i] + f * makeupTableDb[i + 1];
}

void Stage::observe (const juce::AudioBuffer<float>& input, int channelCount, int numSamples) noexcept
{
    if (runsOnClock())
    {
        const int chans = std::min ({ input.getNumChannels(), channelCount, numChannels });
        const int n = std::min (numSamples, input.getNumSamples());
        if (n > 0 && chans > 0 && oversampler.isPrepared())
            observeOnClock (input, chans, n);
        return;
    }

    // Due on the first call after a reset, then on the fifth, the ninth and so on. The count moves
    // before the size checks below, so an empty buffer still uses up its turn.
    const bool due = observeCount % observeInterval == 0;
    // Wraps at a multiple of the interval, so the schedule never skips a beat.
    observeCount = (observeCount + 1) % (observeInterval << 28);
    if (! due)
        return;

    const int chans = std::min ({ input.getNumChannels(), channelCount, numChannels });
    const int n = std::min (numSamples, input.getNumSamples());
    if (n <= 0 || chans <= 0)
        return;

    for (int start = 0; start < n; start += maxBlockSize)
    {
        // The learner only reads the view; the buffer type needs writable pointers.
        const juce::AudioBuffer<float> view (const_cast<float* const*> (input.getArrayOfReadPointers()), chans,
                                             start, std::min (n - start, maxBlockSize));
        loudness.observeIdle (view, chans);
    }
}
} // namespace zr
