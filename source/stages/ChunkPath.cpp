#include "Maths.h"
#include "Stage.h"

#include <algorithm>
#include <cmath>

#include <xsimd/xsimd.hpp>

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

// The host-rate filters run both channels side by side in SIMD lanes
// (left, right, and two spare), each lane doing the scalar arithmetic; a
// mono stage runs its channel in both.
using Pair = xsimd::make_sized_batch_t<float, 4>;

// Each channel's lane back into its state.
template <typename Channel, typename Set>
void keepLanes (Pair value, Channel* channels, int chans, Set&& set) noexcept
{
    alignas (16) float lanes[Pair::size];
    value.store_aligned (lanes);
    for (int c = 0; c < chans; ++c)
        set (channels[c], lanes[c]);
}

template <typename Channel>
struct BiquadLanes
{
    Pair b0, b1, b2, a1, a2, s1, s2;

    Pair step (Pair x) noexcept { return Biquad::biquadStep (x, *this, s1, s2); }

    template <typename Member>
    void keep (Channel* channels, int chans, Member&& member) const noexcept
    {
        keepLanes (s1, channels, chans, [&] (Channel& ch, float value) { member (ch).s1 = value; });
        keepLanes (s2, channels, chans, [&] (Channel& ch, float value) { member (ch).s2 = value; });
    }
};

template <typename Channel>
struct ChannelLanesOf
{
    const Channel& left;
    const Channel& right;

    template <typename Get>
    Pair of (Get&& get) const noexcept
    {
        return Pair { get (left), get (right), 0.0f, 0.0f };
    }

    template <typename Get>
    BiquadLanes<Channel> biquad (Get&& get) const noexcept
    {
        const Biquad &l = get (left), &r = get (right);
        const auto pair = [&] (float Biquad::*field) { return Pair { l.*field, r.*field, 0.0f, 0.0f }; };
        return { pair (&Biquad::b0), pair (&Biquad::b1), pair (&Biquad::b2), pair (&Biquad::a1),
                 pair (&Biquad::a2), pair (&Biquad::s1), pair (&Biquad::s2) };
    }

    static Pair load (float* const* x, int i) noexcept { return Pair { x[0][i], x[1][i], 0.0f, 0.0f }; }

    static void store (Pair y, float* const* x, int i) noexcept
    {
        alignas (16) float lanes[Pair::size];
        y.store_aligned (lanes);
        x[1][i] = lanes[1];
        x[0][i] = lanes[0];
    }
};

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
    float* x[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chans - 1) };
    const ChannelLanesOf<Channel> lanes { channels[0], channels[chans - 1] };
    {
        const Pair inputGain (driveTerms.gain * v.inputTrim);
        Pair s = lanes.of ([] (const Channel& ch) { return ch.inputHighPass.s; });
        const Pair g = lanes.of ([] (const Channel& ch) { return ch.inputHighPass.gain(); });
        for (int i = 0; i < n; ++i)
        {
            const Pair w = lanes.load (x, i) * inputGain;
            lanes.store (w - onePoleStep (w, s, g), x, i);
        }
        keepLanes (s, channels, chans, [] (Channel& ch, float value) { ch.inputHighPass.s = value; });
    }

    shapeOversampled (chunk, chans);

    {
        const Pair outputScale ((1.0f - thermalLevelDrop * thermalBefore * v.thermalDepth) / (v.inputTrim * interStageGain));
        const bool useMid = v.midSweepDb > 0.0f;
        const bool usePresence = v.presenceDb > 0.0f;
        Pair sDc = lanes.of ([] (const Channel& ch) { return ch.dcBlock.s; });
        Pair sOut = lanes.of ([] (const Channel& ch) { return ch.outputHighPass.s; });
        Pair sLow = lanes.of ([] (const Channel& ch) { return ch.lowPass.s; });
        const Pair gDc = lanes.of ([] (const Channel& ch) { return ch.dcBlock.gain(); });
        const Pair gOut = lanes.of ([] (const Channel& ch) { return ch.outputHighPass.gain(); });
        const Pair gLow = lanes.of ([] (const Channel& ch) { return ch.lowPass.gain(); });
        auto mid = lanes.biquad ([] (const Channel& ch) -> const Biquad& { return ch.mid; });
        auto presence = lanes.biquad ([] (const Channel& ch) -> const Biquad& { return ch.presence; });
        for (int i = 0; i < n; ++i)
        {
            Pair y = lanes.load (x, i) * outputScale;
            y -= onePoleStep (y, sDc, gDc);
            y -= onePoleStep (y, sOut, gOut);
            if (useMid)
                y = mid.step (y);
            if (usePresence)
                y = presence.step (y);
            lanes.store (onePoleStep (y, sLow, gLow), x, i);
        }
        keepLanes (sDc, channels, chans, [] (Channel& ch, float value) { ch.dcBlock.s = value; });
        keepLanes (sOut, channels, chans, [] (Channel& ch, float value) { ch.outputHighPass.s = value; });
        keepLanes (sLow, channels, chans, [] (Channel& ch, float value) { ch.lowPass.s = value; });
        mid.keep (channels, chans, [] (Channel& ch) -> Biquad& { return ch.mid; });
        presence.keep (channels, chans, [] (Channel& ch) -> Biquad& { return ch.presence; });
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

    const Pair noiseAmp (driveTerms.noiseAmp);
    float* x[2] = { chunk.getWritePointer (0), chunk.getWritePointer (chans - 1) };
    const ChannelLanesOf<Channel> lanes { channels[0], channels[chans - 1] };
    Pair s = lanes.of ([] (const Channel& ch) { return ch.noiseLowPass.s; });
    const Pair g = lanes.of ([] (const Channel& ch) { return ch.noiseLowPass.gain(); });
    auto& right = channels[chans - 1].noise; // a mono stage draws its one channel's noise once
    for (int k = 0; k < n; ++k)
    {
        const float left = 2.0f * channels[0].noise.nextFloat() - 1.0f;
        const Pair r { left, chans > 1 ? 2.0f * right.nextFloat() - 1.0f : left, 0.0f, 0.0f };
        lanes.store (onePoleStep (r, s, g) * noiseAmp + lanes.load (x, k) * Pair (ramp[k]), x, k);
    }
    keepLanes (s, channels, chans, [] (Channel& ch, float value) { ch.noiseLowPass.s = value; });
}
} // namespace zr
