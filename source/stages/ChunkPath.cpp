#include "Maths.h"
#include "Stage.h"

#include <algorithm>
#include <cmath>

namespace zr
{
namespace
{
constexpr float levelScale = 4.0f;            // the level is four times the loudest channel's RMS
constexpr float thermalWarmSeconds = 1.5f;
constexpr float thermalCoolSeconds = 4.0f;
constexpr float thermalLevelDrop = 0.1f;      // the warm Rare circuit loses up to 10 % of its level

// Input beyond this RMS (or not finite) is not audio; it is scrubbed to keep
// every filter and oversampler memory finite.
constexpr double maxMeanSquare = 1.0e12;

double sumOfSquares (const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double (x[i]) * double (x[i]);
    return sum;
}

void scrub (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = std::isfinite (x[i]) ? std::clamp (x[i], -Stage::maxSample, Stage::maxSample) : 0.0f;
}

// Keeps the latest `window` input samples of a channel, oldest first.
template <size_t window>
void rememberRecent (float (&recent)[window], const float* x, int n) noexcept
{
    const int w = int (window);
    if (n >= w)
    {
        std::copy (x + n - w, x + n, recent);
        return;
    }
    std::copy (recent + n, recent + w, recent);
    std::copy (x, x + n, recent + w - n);
}
} // namespace

// Four times the largest channel RMS of the chunk (or, for a chunk shorter
// than the level window, of the window's latest samples), scrubbing input
// that no signal could produce on the way.
float Stage::measureLevel (juce::AudioBuffer<float>& chunk, int chans) noexcept
{
    if (chunk.hasBeenCleared())
        return 0.0f;

    const int n = chunk.getNumSamples();
    float level = 0.0f;
    for (int c = 0; c < chans; ++c)
    {
        float* x = chunk.getWritePointer (c);
        double sum = sumOfSquares (x, n);
        if (! (sum <= maxMeanSquare * n))
        {
            scrub (x, n);
            sum = sumOfSquares (x, n);
        }
        auto& recent = channels[c].recentInput;
        rememberRecent (recent, x, n);
        const double meanSquare = n >= levelWindow ? sum / n : sumOfSquares (recent, levelWindow) / levelWindow;
        level = std::max (level, float (std::sqrt (meanSquare)));
    }
    return level * levelScale;
}

void Stage::processChunk (juce::AudioBuffer<float>& chunk, float drive, bool live) noexcept
{
    const int chans = std::min (chunk.getNumChannels(), numChannels);
    const int n = chunk.getNumSamples();
    const auto& v = voicing;
    const float fs = float (sampleRate);

    // Drive mapping.
    followDrive (drive);
    driveCurve = driveTerms.curve;
    blockingDepth = driveTerms.blockingDepth;
    slewLimit = driveTerms.slewLimit;
    const float driveGain = driveTerms.gain;

    // Level, scrubbing input that no signal could produce.
    const float level = measureLevel (chunk, chans);
    const float level01 = clampUnit (level);

    // Thermal memory, in steps of one chunk.
    const float thermalBefore = thermal;
    if (v.thermalDepth > 0.0f)
    {
        const float target = driveCurve * level01;
        if (n != thermalSteps.samples)
            thermalSteps = { n, 1.0f - std::exp (-(float (n) / fs) / thermalWarmSeconds),
                             1.0f - std::exp (-(float (n) / fs) / thermalCoolSeconds) };
        thermal += (target > thermal ? thermalSteps.warm : thermalSteps.cool) * (target - thermal);
    }
    else
    {
        thermal = 0.0f;
    }

    // Moving filters, and the learner's look at the unprocessed input.
    updateLevelDependentCoefficients (drive, level01);
    if (live)
        loudness.observeInput (chunk, chans, drive);

    // Input gain and high-pass.
    {
        const float inputGain = driveGain * v.inputTrim;
        float* x[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chans - 1) };
        float s[2] = { channels[0].inputHighPass.s, channels[1].inputHighPass.s };
        const float g[2] = { channels[0].inputHighPass.gain(), channels[1].inputHighPass.gain() };
        forEachFrame (chans, n, [&] (int c, int i) {
            const float w = x[c][i] * inputGain;
            x[c][i] = w - onePoleStep (w, s[c], g[c]);
        });
        for (int c = 0; c < chans; ++c)
            channels[c].inputHighPass.s = s[c];
    }

    shapeOversampled (chunk, chans);

    // Output trim and filters.
    {
        const float outputScale = (1.0f - thermalLevelDrop * thermalBefore * v.thermalDepth) / (v.inputTrim * interStageGain);
        const bool useMid = v.midSweepDb > 0.0f;
        const bool usePresence = v.presenceDb > 0.0f;
        float* x[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chans - 1) };
        float sDc[2], sOut[2], sLow[2], gDc[2], gOut[2], gLow[2];
        for (int c = 0; c < 2; ++c)
        {
            const auto& ch = channels[c];
            sDc[c] = ch.dcBlock.s, sOut[c] = ch.outputHighPass.s, sLow[c] = ch.lowPass.s;
            gDc[c] = ch.dcBlock.gain(), gOut[c] = ch.outputHighPass.gain(), gLow[c] = ch.lowPass.gain();
        }
        forEachFrame (chans, n, [&] (int c, int i) {
            float y = x[c][i] * outputScale;
            y -= onePoleStep (y, sDc[c], gDc[c]);
            y -= onePoleStep (y, sOut[c], gOut[c]);
            if (useMid)
                y = channels[c].mid.process (y);
            if (usePresence)
                y = channels[c].presence.process (y);
            x[c][i] = onePoleStep (y, sLow[c], gLow[c]);
        });
        for (int c = 0; c < chans; ++c)
        {
            channels[c].dcBlock.s = sDc[c];
            channels[c].outputHighPass.s = sOut[c];
            channels[c].lowPass.s = sLow[c];
        }
    }

    // Calibration measures the circuit up to here.
    if (! live)
        return;

    // Learn from what was heard, then make up towards the learned loudness,
    // or the calibrated one until something has been learned.
    loudness.learnFromOutput (chunk, chans);
    applyMakeupAndHiss (chunk, chans, loudness.targetGain (driveTerms.tableGain));
}

// The shaper passes at the oversampled rate, in pieces as long as the
// oversampler takes at its factor (at 2x the whole chunk).
void Stage::shapeOversampled (juce::AudioBuffer<float>& chunk, int chans) noexcept
{
    const int n = chunk.getNumSamples(), piece = oversampler.maxBlockPerCall();
    juce::dsp::AudioBlock<float> block (chunk.getArrayOfWritePointers(), size_t (chans), size_t (n));
    for (int start = 0; start < n; start += piece)
    {
        auto part = block.getSubBlock (size_t (start), size_t (std::min (piece, n - start)));
        auto up = oversampler.up (part);
        shape (up, chans);
        oversampler.down (part);
    }
}

// The drive's terms, worked out again only when the drive changes.
void Stage::followDrive (float drive) noexcept
{
    if (driveTerms.valid && drive == driveTerms.drive)
        return;
    const auto& v = voicing;
    auto& t = driveTerms;
    t.valid = true;
    t.drive = drive;
    t.unit = clampUnit (drive);
    t.curve = std::pow (t.unit, v.driveTaper);
    t.blockingDepth = v.blocking * t.curve * t.curve;
    t.slewLimit = v.slew > 0.0f ? v.slew * (1.0f + 20.0f * (1.0f - t.curve)) * slewScale : 0.0f;
    t.gain = decibelsToGain (v.driveDb * t.curve);
    t.tableGain = decibelsToGain (calibratedMakeupDb (t.unit));
    t.noiseAmp = 2.0f * decibelsToGain (v.noiseFloorDb + drive * (v.noiseTopDb - v.noiseFloorDb)) * t.tableGain;
}

// A 10 ms ramp towards the target gain, shared by the channels, and the
// circuit's hiss, which follows the calibrated makeup.
void Stage::applyMakeupAndHiss (juce::AudioBuffer<float>& chunk, int chans, float target) noexcept
{
    const int n = chunk.getNumSamples();
    float smoothed = makeupGain < 0.0f ? target : makeupGain;
    const float step = makeupStep;
    float* ramp = gainRamp.data();
    for (int k = 0; k < n; ++k)
    {
        smoothed += (target - smoothed) * step;
        ramp[k] = smoothed;
    }
    makeupGain = smoothed;

    const float noiseAmp = driveTerms.noiseAmp;
    float* x[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chans - 1) };
    float s[2] = { channels[0].noiseLowPass.s, channels[1].noiseLowPass.s };
    const float g[2] = { channels[0].noiseLowPass.gain(), channels[1].noiseLowPass.gain() };
    forEachFrame (chans, n, [&] (int c, int k) {
        const float r = 2.0f * channels[c].noise.nextFloat() - 1.0f;
        x[c][k] = onePoleStep (r, s[c], g[c]) * noiseAmp + x[c][k] * ramp[k];
    });
    for (int c = 0; c < chans; ++c)
        channels[c].noiseLowPass.s = s[c];
}
} // namespace zr
