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
constexpr float makeupSmoothingSeconds = 0.01f;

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
    const float x01 = clampUnit (drive);
    driveCurve = std::pow (x01, v.driveTaper);
    blockingDepth = v.blocking * driveCurve * driveCurve;
    slewLimit = v.slew > 0.0f ? v.slew * (1.0f + 20.0f * (1.0f - driveCurve)) : 0.0f;
    const float driveGain = decibelsToGain (v.driveDb * driveCurve);

    // Level, scrubbing input that no signal could produce.
    const float level = measureLevel (chunk, chans);
    const float level01 = clampUnit (level);

    // Thermal memory, in steps of one chunk.
    const float thermalBefore = thermal;
    if (v.thermalDepth > 0.0f)
    {
        const float target = driveCurve * level01;
        const float tau = target > thermal ? thermalWarmSeconds : thermalCoolSeconds;
        thermal += (1.0f - std::exp (-(float (n) / fs) / tau)) * (target - thermal);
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
    const float inputGain = driveGain * v.inputTrim;
    for (int c = 0; c < chans; ++c)
    {
        auto& hp = channels[c].inputHighPass;
        const float g = hp.gain();
        float s = hp.s;
        float* x = chunk.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float w = x[i] * inputGain;
            x[i] = w - onePoleStep (w, s, g);
        }
        hp.s = s;
    }

    // The shaper passes at twice the rate.
    {
        juce::dsp::AudioBlock<float> block (chunk.getArrayOfWritePointers(), size_t (chans), size_t (n));
        auto up = oversampler.up (block);
        shape (up, chans);
        oversampler.down (block);
    }

    // Output trim and filters.
    const float outputScale = (1.0f - thermalLevelDrop * thermalBefore * v.thermalDepth) / (v.inputTrim * interStageGain);
    const bool useMid = v.midSweepDb > 0.0f;
    const bool usePresence = v.presenceDb > 0.0f;
    for (int c = 0; c < chans; ++c)
    {
        auto& ch = channels[c];
        const float gDc = ch.dcBlock.gain(), gOut = ch.outputHighPass.gain(), gLow = ch.lowPass.gain();
        float sDc = ch.dcBlock.s, sOut = ch.outputHighPass.s, sLow = ch.lowPass.s;
        float* x = chunk.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            float y = x[i] * outputScale;
            y -= onePoleStep (y, sDc, gDc);
            y -= onePoleStep (y, sOut, gOut);
            if (useMid)
                y = ch.mid.process (y);
            if (usePresence)
                y = ch.presence.process (y);
            x[i] = onePoleStep (y, sLow, gLow);
        }
        ch.dcBlock.s = sDc;
        ch.outputHighPass.s = sOut;
        ch.lowPass.s = sLow;
    }

    // Calibration measures the circuit up to here.
    if (! live)
        return;

    // Learn from what was heard, then make up towards the learned loudness,
    // or the calibrated one until something has been learned.
    loudness.learnFromOutput (chunk, chans);
    const float tableGain = decibelsToGain (calibratedMakeupDb (x01));
    applyMakeupAndHiss (chunk, chans, loudness.targetGain (tableGain), tableGain, drive);
}

// A 10 ms ramp towards the target gain, shared by the channels, and the
// circuit's hiss, which follows the calibrated makeup.
void Stage::applyMakeupAndHiss (juce::AudioBuffer<float>& chunk, int chans, float target, float tableGain,
                                float drive) noexcept
{
    const int n = chunk.getNumSamples();
    const auto& v = voicing;
    float smoothed = makeupGain < 0.0f ? target : makeupGain;
    const float step = 1.0f - std::exp (-1.0f / (float (sampleRate) * makeupSmoothingSeconds));
    float* ramp = gainRamp.data();
    for (int k = 0; k < n; ++k)
    {
        smoothed += (target - smoothed) * step;
        ramp[k] = smoothed;
    }
    makeupGain = smoothed;

    const float noiseAmp = 2.0f * decibelsToGain (v.noiseFloorDb + drive * (v.noiseTopDb - v.noiseFloorDb)) * tableGain;
    for (int c = 0; c < chans; ++c)
    {
        auto& ch = channels[c];
        const float g = ch.noiseLowPass.gain();
        float s = ch.noiseLowPass.s;
        float* x = chunk.getWritePointer (c);
        for (int k = 0; k < n; ++k)
        {
            const float r = 2.0f * ch.noise.nextFloat() - 1.0f;
            x[k] = onePoleStep (r, s, g) * noiseAmp + x[k] * ramp[k];
        }
        ch.noiseLowPass.s = s;
    }
}
} // namespace zr
