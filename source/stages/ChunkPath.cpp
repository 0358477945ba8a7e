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

// The sum of a channel's squares, scrubbing it first when no signal could
// produce them.
double scrubbedSumOfSquares (float* x, int n) noexcept
{
    const double sum = sumOfSquares (x, n);
    if (sum <= maxMeanSquare * n)
        return sum;
    scrub (x, n);
    return sumOfSquares (x, n);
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
        const double sum = scrubbedSumOfSquares (x, n);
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

    applyDriveTerms (drive);

    // Level, scrubbing input that no signal could produce.
    const float level01 = clampUnit (measureLevel (chunk, chans));

    // Thermal memory, in steps of one chunk.
    const float thermalBefore = thermal;
    stepThermal (level01, n);

    // Moving filters, and the learner's look at the unprocessed input.
    updateLevelDependentCoefficients (drive, level01);
    if (live)
        loudness.observeInput (chunk, chans, drive);

    runCircuit (chunk, chans, thermalBefore);

    // Calibration measures the circuit up to here.
    if (! live)
        return;

    // Learn from what was heard, then make up towards the learned loudness,
    // or the calibrated one until something has been learned.
    loudness.learnFromOutput (chunk, chans);
    applyMakeupAndHiss (chunk, chans, loudness.targetGain (driveTerms.tableGain));
}

// Drive mapping.
void Stage::applyDriveTerms (float drive) noexcept
{
    followDrive (drive);
    driveCurve = driveTerms.curve;
    blockingDepth = driveTerms.blockingDepth;
    slewLimit = driveTerms.slewLimit;
}

// Rare's warmth, one step towards the drive times the level over `samples`.
void Stage::stepThermal (float level01, int samples) noexcept
{
    if (voicing.thermalDepth <= 0.0f)
    {
        thermal = 0.0f;
        return;
    }
    const float target = driveCurve * level01;
    if (samples != thermalSteps.samples)
    {
        const float seconds = float (samples) / float (sampleRate);
        thermalSteps = { samples, 1.0f - std::exp (-seconds / thermalWarmSeconds), 1.0f - std::exp (-seconds / thermalCoolSeconds) };
    }
    thermal += (target > thermal ? thermalSteps.warm : thermalSteps.cool) * (target - thermal);
}

// Input gain and high-pass, the shaper passes, and the output trim and
// filters, with the warmth the chunk started with.
void Stage::runCircuit (juce::AudioBuffer<float>& chunk, int chans, float thermalBefore) noexcept
{
    const int n = chunk.getNumSamples();
    const auto& v = voicing;
    {
        const float inputGain = driveTerms.gain * v.inputTrim;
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
}

//==============================================================================
// Above 2x: the same circuit with its controls on the fixed clock.
void Stage::processOnClock (juce::AudioBuffer<float>& buffer, int chans, float drive, bool live) noexcept
{
    const int n = buffer.getNumSamples();
    for (int start = 0; start < n;)
    {
        if (controlPhase == 0)
            beginControlPeriod (drive, live);
        const int len = pieceLength (n - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), chans, start, len);
        processPiece (piece, chans, live);
        advanceClock (len);
        start += len;
    }
}

// The next piece on the clock: it ends at the next control point at the latest.
int Stage::pieceLength (int remaining) const noexcept
{
    return std::min ({ remaining, controlPeriod - controlPhase, maxBlockSize });
}

void Stage::advanceClock (int samples) noexcept { controlPhase = (controlPhase + samples) % controlPeriod; }

// A control point: what the last period taught is learned, and the drive's
// terms, the level, the warmth, the moving filters and the makeup target are
// set for the period ahead.
void Stage::beginControlPeriod (float drive, bool live) noexcept
{
    if (live)
        loudness.foldPeriod();
    applyDriveTerms (drive);
    periodDrive = drive;
    float meanSquare = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        meanSquare = std::max (meanSquare, channels[c].levelSmooth[1]);
    const float level01 = clampUnit (std::sqrt (meanSquare) * levelScale);
    periodThermal = thermal;
    stepThermal (level01, controlPeriod);
    updateLevelDependentCoefficients (drive, level01);
    if (live)
        periodTarget = loudness.clockedTargetGain (drive, driveTerms.tableGain);
}

void Stage::processPiece (juce::AudioBuffer<float>& piece, int chans, bool live) noexcept
{
    followLevel (piece, chans);
    if (live)
        loudness.gatherInput (piece, chans, periodDrive, true);
    runCircuit (piece, chans, periodThermal);
    if (! live)
        return;
    loudness.gatherOutput (piece, chans);
    applyMakeupAndHiss (piece, chans, periodTarget);
}

// Scrubs the input that no signal could produce, and follows each channel's
// mean square through two one-poles, read at the control points: a level
// that moves smoothly, whatever the blocks.
void Stage::followLevel (juce::AudioBuffer<float>& piece, int chans) noexcept
{
    const int n = piece.getNumSamples();
    for (int c = 0; c < chans; ++c)
        scrubbedSumOfSquares (piece.getWritePointer (c), n);
    const float k = levelSmoothStep;
    const float* x[2] = { piece.getReadPointer (0), piece.getReadPointer (chans - 1) };
    float s0[2] = { channels[0].levelSmooth[0], channels[1].levelSmooth[0] };
    float s1[2] = { channels[0].levelSmooth[1], channels[1].levelSmooth[1] };
    forEachFrame (chans, n, [&] (int c, int i) {
        s0[c] += (x[c][i] * x[c][i] - s0[c]) * k;
        s1[c] += (s0[c] - s1[c]) * k;
    });
    for (int c = 0; c < chans; ++c)
    {
        channels[c].levelSmooth[0] = s0[c];
        channels[c].levelSmooth[1] = s1[c];
    }
}

// An unheard stage on the clock: it learns from one period in four.
void Stage::observeOnClock (const juce::AudioBuffer<float>& input, int chans, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        if (controlPhase == 0)
        {
            loudness.foldPeriod();
            observeCount = (observeCount + 1) % (observeInterval << 28);
        }
        const int len = pieceLength (numSamples - start);
        if (observeCount % observeInterval == 0)
        {
            const juce::AudioBuffer<float> view (const_cast<float* const*> (input.getArrayOfReadPointers()), chans, start, len);
            loudness.gatherInput (view, chans, 0.0f, false);
        }
        advanceClock (len);
        start += len;
    }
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
