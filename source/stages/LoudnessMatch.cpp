/*
 * Works out the makeup gain that brings a circuit's output to the loudness of its input, by
 * running the input through copies of the shaper at a grid of drives (the shadows) and comparing
 * weighted powers. At 2x, observeInput, learnFromOutput and targetGain follow one another for each
 * chunk, and learn gathers blocks into batches that fold into running averages. On the fixed
 * clock, gatherInput and gatherOutput collect a period, foldPeriod averages it at the next control
 * point and clockedTargetGain reads the result. Both routes share the shadows, the slow averages
 * and the hold after overs. The input call must come before its output call, because it sets the
 * block state the output side reads.
 */
#include "LoudnessMatch.h"

#include "KWeighting.h"
#include "Maths.h"
#include "Shapers.h"

#include <algorithm>
#include <cstring>

namespace zr
{
namespace
{
constexpr float silenceFloor = 1.0e-7f;          // a K-weighted mean square of -70 dB
constexpr float powerGuard = 1.0e-30f;
constexpr float learnedPowerGuard = 1.0e-20f;
// This is a power ratio, 10^(24/10) = 251.19, so the gain it allows is its square root, about
// 15.85.
constexpr float maxLearnedPowerRatio = 251.19f; // +24 dB of makeup
constexpr float minLearnedPowerRatio = 1.0e-4f;
constexpr float minLearnedGain = 0.01f;         // -40 dB
// The heard powers' smoothing on the fixed clock: two one-poles of 20 ms,
// which leave a programme's beats a millionth of their size; they are
// trusted after 40 ms.
constexpr double heardSmoothSeconds = 0.02;
constexpr double heardWarmupSeconds = 0.04;

// The two limits meet without a jump: a ratio of 0.0001 has the root 0.01, which is the gain given
// to everything below it. A ratio of 0.25 gives 0.5.
float gainFromPowerRatio (float r) noexcept
{
    return r < minLearnedPowerRatio ? minLearnedGain : std::sqrt (std::min (maxLearnedPowerRatio, r));
}
} // namespace

void LoudnessMatch::prepare (ShaperType shaperType, const Voicing& voicing, float interStageGain, double sampleRate,
                             int channels) noexcept
{
    const float inputTrim = voicing.inputTrim, driveDb = voicing.driveDb, driveTaper = voicing.driveTaper;
    type = shaperType;
    numChannels = std::clamp (channels, 1, 2);

    // 48000 Hz gives 2.5, cut to 2, and 44100 Hz gives 2.34, also 2, so that stream runs at 22050
    // Hz. Rates below 36000 Hz are not decimated.
    const int v = int (sampleRate / 24000.0 + 0.5); // the nearest whole factor down to about 24 kHz
    decimation = v >= 2 ? v : 1;
    const double rate = sampleRate / decimation;
    // Three seconds counted in decimated samples. Two channels share that stream by turns, so the
    // count is the same for mono and stereo.
    slowWindow = float (3.0 * rate);
    correctionSamples = std::round (correctionSeconds * rate);
    // The remembered steps depend on slowWindow, so a batch of the same size after a rate change
    // must not find the old ones.
    foldSteps = {};
    overHoldSamples = int (std::round (overHoldSeconds * rate));

    for (int j = 0; j < numShadows; ++j)
    {
        // Each shadow's gain follows the same mapping as the circuit's own drive, so both reach
        // the shaper at the same level. At 0.5, exp2 of minus the taper equals 0.5 to the taper:
        // 30.8 dB with taper 1.8 gives about 8.8 dB.
        const float p = driveGrid[j];
        float db;
        if (p == 1.0f)
            db = driveDb;
        else if (p == 0.5f)
            db = driveDb * std::exp2 (-driveTaper);
        else
            db = driveDb * std::pow (p, driveTaper);
        shadowGain[j] = inputTrim * decibelsToGain (db);
    }

    stageGain = interStageGain;
    // Takes the input trim and the gain between the passes out again, as the circuit's output
    // stage does; otherwise shadow and output powers could not be compared.
    outputScale = 1.0f / (inputTrim * interStageGain);

    // The weighting runs on the decimated stream, which alternates the channels.
    const auto k = kweighting::designAt (rate / numChannels);
    // Each channel has its own filter memory and, in stereo, gets every second decimated sample.
    // At 48 kHz its filters therefore run at 12 kHz in stereo and at 24 kHz in mono.
    std::copy (std::begin (k.shelf), std::end (k.shelf), shelf);
    std::copy (std::begin (k.highPass), std::end (k.highPass), highPass);

    const auto host = kweighting::designAt (sampleRate);
    std::copy (std::begin (host.shelf), std::end (host.shelf), hostShelf);
    std::copy (std::begin (host.highPass), std::end (host.highPass), hostHighPass);
    heardSmoothStep = float (1.0 - std::exp (-1.0 / (heardSmoothSeconds * sampleRate)));
    heardWarmupSamples = int (std::round (heardWarmupSeconds * sampleRate));

    reset();
}

// Forgets everything learned but keeps what prepare() worked out. With slowCount at zero both
// target functions return their fallback until something is folded.
void LoudnessMatch::reset() noexcept
{
    clearFilterStates();
    std::fill (std::begin (shadowPower), std::end (shadowPower), 0.0f);
    inputPower = outputPower = shadowAtDrive = 0.0f;
    slowCount = fastCount = 0.0;
    clock = 0;
    channelToggle = 0;
    batch = {};
    holdRemaining = 0;

    heardInputPower = heardOutputPower = clockedShadowAtDrive = 0.0f;
    std::fill (std::begin (clockedShadowPower), std::end (clockedShadowPower), 0.0f);
    period = {};
    periodPeak = 0.0f;
    restartHeard();
}

// The heard measurements start again from silence, and wait to settle.
void LoudnessMatch::restartHeard() noexcept
{
    std::memset (heardState, 0, sizeof (heardState));
    std::memset (heardSmooth, 0, sizeof (heardSmooth));
    heardInputLength = 0;
    heardWarmup = heardWarmupSamples;
    // Marks the restart as done, so that the next heard piece does not start it once more.
    lastGatherHeard = true;
}

// Clears the memory of the decimated filters only; the learned averages stay valid.
void LoudnessMatch::clearFilterStates() noexcept
{
    std::memset (shadowState, 0, sizeof (shadowState));
    std::memset (inputState, 0, sizeof (inputState));
    std::memset (outputState, 0, sizeof (outputState));
}

float LoudnessMatch::weigh (float x, float* state) const noexcept
{
    return kweighting::process (shelf, highPass, x, state);
}

void LoudnessMatch::beginBlock (int driveSegment, float driveFraction) noexcept
{
    segment = driveSegment;
    segmentFraction = driveFraction;
    blockShadowAtDrive = blockInputPower = 0.0f;
    std::fill (std::begin (blockShadowPower), std::end (blockShadowPower), 0.0f);
    blockSamples = 0;
    blockPeak = 0.0f;
    // observeWith moves the clock and the toggle on. observeOutput needs them as they were here,
    // to pick the same sample positions and channels from the output as were taken from the input.
    clockAtBlockStart = clock;
    channelToggleAtBlockStart = channelToggle;
}

void LoudnessMatch::observeInput (const juce::AudioBuffer<float>& input, int channels, float drive) noexcept
{
    observeInput (input, channels, drive, true);
}

void LoudnessMatch::learnFromOutput (const juce::AudioBuffer<float>& output, int channels) noexcept
{
    observeOutput (output, channels);
    learn (true);
}

// With no output to compare, only the slow averages of the input and the shadows can move; learn
// (false) keeps the fast ones untouched.
void LoudnessMatch::observeIdle (const juce::AudioBuffer<float>& input, int channels) noexcept
{
    beginBlock (0, 0.0f);
    observeShadows (input, std::min (numChannels, channels), false);
    learn (false);
}

float LoudnessMatch::targetGain (float fallback) const noexcept
{
    if (slowCount <= 0.0)
        return fallback;

    // The shadow's power at the current drive, on a straight line between its two grid neighbours.
    const float shadow = shadowPower[segment] + (shadowPower[segment + 1] - shadowPower[segment]) * segmentFraction;
    // The shadows leave out parts of the real circuit, so the measured output over the shadow at
    // the drives it was heard at corrects them. Until that is usable, the shadow counts as it
    // stands.
    const float correction = (hasCorrection() && shadowAtDrive > learnedPowerGuard && outputPower > learnedPowerGuard)
                                 ? outputPower / shadowAtDrive
                                 : 1.0f;
    const float expected = shadow * correction;
    // Written as a negated "greater than" so that a NaN, which fails every comparison, also ends
    // in the fallback.
    if (! (expected > learnedPowerGuard && inputPower > learnedPowerGuard))
        return fallback;

    const float r = inputPower / expected;
    return r < minLearnedPowerRatio ? minLearnedGain : std::sqrt (std::min (maxLearnedPowerRatio, r));
}

// A drive exactly on an inner grid point belongs to the segment below it, with fraction 1. The
// segment never exceeds numShadows - 2, so readers may use the entry after it.
std::pair<int, float> LoudnessMatch::segmentOf (float drive) noexcept
{
    int s = numShadows - 2;
    for (int j = 0; j < numShadows - 2; ++j)
        if (drive <= driveGrid[j + 1])
        {
            s = j;
            break;
        }
    return { s, clampUnit ((drive - driveGrid[s]) / (driveGrid[s + 1] - driveGrid[s])) };
}

void LoudnessMatch::observeInput (const juce::AudioBuffer<float>& input, int channels, float drive,
                                  bool withDrive) noexcept
{
    const auto [s, fraction] = segmentOf (drive);
    beginBlock (s, fraction);
    observeShadows (input, std::min (numChannels, channels), withDrive);
}

void LoudnessMatch::observeShadows (const juce::AudioBuffer<float>& input, int channels, bool withDrive) noexcept
{
    // The curve is chosen once per block, outside the sample loop.
    withShaper (type, [&] (auto shaper) { observeWith<decltype (shaper)> (input, channels, withDrive); });
}

template <typename Shaper>
void LoudnessMatch::observeWith (const juce::AudioBuffer<float>& input, int ch, bool withDrive) noexcept
{
    const int n = input.getNumSamples();
    // The sums stay at the zeros of beginBlock, and with no samples counted learn() ignores the
    // block.
    if (n <= 0 || ch <= 0 || input.getNumChannels() <= 0)
        return;

    const float* sources[2] = { input.getReadPointer (0),
                                input.getReadPointer (ch >= 2 && input.getNumChannels() > 1 ? 1 : 0) };

    const auto dec = std::uint32_t (decimation);
    // The first index that falls on a multiple of the decimation since the reset, whatever the
    // block sizes. With a factor of 4 and the clock at 5 it is 3, the sample at 8; the outer
    // remainder turns a full 4 into 0.
    const int i0 = int ((dec - clock % dec) % dec);
    clock += std::uint32_t (n);

    float sumIn = 0.0f, sumAtDrive = 0.0f, peak = 0.0f;
    float sums[numShadows] {};

    if (i0 < n)
    {
        static_assert (numShadows == ShadowBank::size, "the learner's shadows are one bank");
        const ShadowBank bank { shadowGain, stageGain, outputScale, shelf, highPass };
        const auto step = shadowBankKernel<Shaper>();
        const int seg = segment;
        const float frac = segmentFraction;

        for (int i = i0; i < n; i += decimation)
        {
            int c = 0;
            if (ch >= 2)
            {
                // Each decimated step weighs one channel only, left and right by turns. The toggle
                // carries on across blocks, so short blocks do not favour one side.
                c = int (channelToggle & 1u);
                ++channelToggle;
            }
            const float x = sources[c][i];
            peak = std::max (peak, std::abs (x));
            const float zIn = weigh (x, inputState[c]);
            sumIn += zIn * zIn;

            alignas (32) float q[numShadows];
            step (x, bank, shadowState[c], q, sums);

            // Summed on its own, because the drive can change between the blocks of a batch: this
            // total keeps the drive each block was heard at, which the shadow totals alone cannot
            // give back.
            if (withDrive)
                sumAtDrive += q[seg] + (q[seg + 1] - q[seg]) * frac;
            ++blockSamples;
        }
    }

    blockInputPower = sumIn;
    blockPeak = peak;
    std::copy (std::begin (sums), std::end (sums), blockShadowPower);
    blockShadowAtDrive = sumAtDrive;
}


void LoudnessMatch::observeOutput (const juce::AudioBuffer<float>& output, int channels) noexcept
{
    const int ch = std::min (numChannels, channels);
    const int n = output.getNumSamples();
    if (n <= 0 || ch <= 0 || output.getNumChannels() <= 0)
    {
        blockOutputPower = 0.0f;
        return;
    }

    const float* sources[2] = { output.getReadPointer (0),
                                output.getReadPointer (ch >= 2 && output.getNumChannels() > 1 ? 1 : 0) };
    const auto dec = std::uint32_t (decimation);
    std::uint32_t toggle = channelToggleAtBlockStart;
    float sum = 0.0f;
    // Starts from the remembered clock, since the running one is already past this block.
    for (int i = int ((dec - clockAtBlockStart % dec) % dec); i < n; i += decimation)
    {
        int c = 0;
        if (ch >= 2)
        {
            c = int (toggle & 1u);
            ++toggle;
        }
        const float z = weigh (sources[c][i], outputState[c]);
        sum += z * z;
    }
    blockOutputPower = sum;
}

// Finite samples can still fail here: 2e19 squared is 4e38, more than a float holds.
bool LoudnessMatch::blockIsFinite() const noexcept
{
    bool finite = std::isfinite (blockInputPower) && std::isfinite (blockOutputPower) && std::isfinite (blockShadowAtDrive);
    for (float p : blockShadowPower)
        finite = finite && std::isfinite (p);
    return finite;
}

void LoudnessMatch::addBlockToBatch (bool withDrive) noexcept
{
    // A batch never mixes what an idle stage observed with what was heard.
    if (batch.samples > 0 && batch.withDrive != withDrive)
        batch = {};
    batch.withDrive = withDrive;
    batch.inputPower += blockInputPower;
    batch.outputPower += blockOutputPower;
    batch.shadowAtDrive += blockShadowAtDrive;
    for (int j = 0; j < numShadows; ++j)
        batch.shadowPower[j] += blockShadowPower[j];
    batch.samples += blockSamples;
}

// Besides answering, this restarts the hold and drops the unfinished batch on an over. The block
// that uses up the hold is still skipped whole: with 100 samples left, a block of 256 is held back
// and the next one is learned.
bool LoudnessMatch::holdsBackAfterOvers() noexcept
{
    if (blockPeak > overLevel)
    {
        holdRemaining = overHoldSamples;
        batch = {};
        return true;
    }
    if (holdRemaining <= 0)
        return false;
    holdRemaining -= blockSamples;
    return true;
}

void LoudnessMatch::learn (bool withDrive) noexcept
{
    if (blockSamples == 0)
        return;

    // Non-finite input (or input so large its squares overflow) would poison
    // the weighting filters for good: drop their memory and learn nothing.
    if (! blockIsFinite())
    {
        // The bad block has not reached the batch or the averages, so only the filters need
        // clearing.
        clearFilterStates();
        return;
    }

    if (holdsBackAfterOvers())
        return;

    addBlockToBatch (withDrive);
    // Short blocks wait in the batch, which carries over to later calls until it is long enough.
    if (batch.samples < minBatchSamples)
        return;
    fold (batch);
    batch = {};
}

void LoudnessMatch::fold (const Batch& b) noexcept
{
    const int n = b.samples;
    const float nf = float (n);
    const float m = b.inputPower / nf;
    // Silence leaves the averages where they are, so a pause does not pull the learned gain away.
    if (m < silenceFloor)
        return;

    // Counted before the step is taken, so the first batch has a share of 1 and replaces the empty
    // average. Equal batches then weigh 1, 1/2, 1/3 and so on, a plain mean, until the share falls
    // below the fixed step of the three-second window.
    slowCount += n;
    if (n != foldSteps.samples)
        foldSteps = { n, 1.0f - std::exp (-nf / slowWindow), 1.0f - std::exp (-nf / (slowWindow * 0.33333334f)) };
    const float a = std::max (float (n / slowCount), foldSteps.slow);
    inputPower += (m - inputPower) * a;
    for (int j = 0; j < numShadows; ++j)
        shadowPower[j] += (b.shadowPower[j] / nf - shadowPower[j]) * a;

    if (! b.withDrive)
        return;

    // Scales the batch by the power gain the shadows suggest, so that batches from drives with a
    // loud output do not outweigh the others. Output and shadow get the same factor, which leaves
    // their ratio within the batch as it was.
    const float s = shadowPower[segment] + (shadowPower[segment + 1] - shadowPower[segment]) * segmentFraction;
    const float r = s > powerGuard ? inputPower / s : 1.0f;
    fastCount += n;
    const float fast = std::max (float (n / fastCount), foldSteps.fast);
    outputPower += (b.outputPower * r / nf - outputPower) * fast;
    shadowAtDrive += (b.shadowAtDrive * r / nf - shadowAtDrive) * fast;
}

//==============================================================================
float LoudnessMatch::shadowAt (const float* powers, int seg, float fraction) const noexcept
{
    return powers[seg] + (powers[seg + 1] - powers[seg]) * fraction;
}

// Must run before the circuit, which overwrites the buffer in place; hence the copy of the input
// for the later weighing.
void LoudnessMatch::gatherInput (const juce::AudioBuffer<float>& input, int channels, float drive, bool heard) noexcept
{
    if (heard)
        observeInput (input, channels, drive, true);
    else
    {
        beginBlock (0, 0.0f);
        observeShadows (input, std::min (numChannels, channels), false);
    }

    // A period is heard only when every piece of it was (a page switch can fall inside one).
    period.withDrive = (period.samples == 0 || period.withDrive) && heard;
    period.inputPower += blockInputPower;
    period.shadowAtDrive += blockShadowAtDrive;
    for (int j = 0; j < numShadows; ++j)
        period.shadowPower[j] += blockShadowPower[j];
    period.samples += blockSamples;
    periodPeak = std::max (periodPeak, blockPeak);

    // After an unheard stretch the host-rate filters and smoothers still hold old sound, so they
    // start afresh and warm up again.
    if (heard && ! lastGatherHeard)
        restartHeard();
    lastGatherHeard = heard;
    // The input is weighed together with the output once the circuit has run.
    heardInputLength = 0;
    const int ch = std::min ({ numChannels, channels, input.getNumChannels() });
    if (heard && ch > 0)
    {
        heardInputLength = std::min (input.getNumSamples(), maxGatherPiece);
        // A mono input fills both lanes, so the mean of the two in foldPeriod() is simply its own
        // power.
        for (int c = 0; c < 2; ++c)
            std::copy_n (input.getReadPointer (std::min (c, ch - 1)), heardInputLength, heardInputCopy[c]);
    }
}

void LoudnessMatch::gatherOutput (const juce::AudioBuffer<float>& output, int channels) noexcept
{
    weighHeard (output, channels);
    // Only samples with a kept input count towards the warm-up. Clearing the length afterwards
    // prevents the same input from being weighed twice.
    heardWarmup = std::max (0, heardWarmup - heardInputLength);
    heardInputLength = 0;
}

// The heard input and output of a piece, weighted at the host rate and
// squared, each channel's through its own smoother: four lanes of the same
// arithmetic, which the compiler runs side by side.
void LoudnessMatch::weighHeard (const juce::AudioBuffer<float>& output, int channels) noexcept
{
    const int ch = std::min ({ numChannels, channels, output.getNumChannels() });
    const int n = std::min (heardInputLength, output.getNumSamples());
    if (ch <= 0 || n <= 0)
        return;
    // foldPeriod() relies on this order: lanes 0 and 1 are the input, 2 and 3 the output.
    const float* sources[heardLanes] = { heardInputCopy[0], heardInputCopy[1], output.getReadPointer (0),
                                         output.getReadPointer (ch - 1) };
    const float sb0 = hostShelf[0], sb1 = hostShelf[1], sb2 = hostShelf[2], sa1 = hostShelf[3], sa2 = hostShelf[4];
    const float hb0 = hostHighPass[0], hb1 = hostHighPass[1], ha1 = hostHighPass[2], ha2 = hostHighPass[3];
    const float k = heardSmoothStep;
    alignas (16) float m[4][heardLanes], smooth[2][heardLanes];
    std::memcpy (m, heardState, sizeof (m));
    std::memcpy (smooth, heardSmooth, sizeof (smooth));
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < heardLanes; ++l)
        {
            const float x = sources[l][i];
            // The same recurrence as kweighting::process, written out per lane; the two must stay
            // in step.
            const float y = sb0 * x + m[0][l];
            m[0][l] = sb1 * x - sa1 * y + m[1][l];
            m[1][l] = sb2 * x - sa2 * y;
            const float z = hb0 * y + m[2][l];
            m[2][l] = hb1 * y - ha1 * z + m[3][l];
            m[3][l] = hb0 * y - ha2 * z;
            smooth[0][l] += (z * z - smooth[0][l]) * k;
            smooth[1][l] += (smooth[0][l] - smooth[1][l]) * k;
        }
    std::memcpy (heardState, m, sizeof (m));
    std::memcpy (heardSmooth, smooth, sizeof (smooth));
}

void LoudnessMatch::foldPeriod() noexcept
{
    const Batch b = period;
    const float peak = periodPeak;
    // Emptied before any check, so every early return below drops the period instead of letting it
    // run into the next.
    period = {};
    periodPeak = 0.0f;
    if (b.samples == 0)
        return;

    const float heardIn = 0.5f * (heardSmooth[1][0] + heardSmooth[1][1]);
    const float heardOut = 0.5f * (heardSmooth[1][2] + heardSmooth[1][3]);
    const bool finite = std::isfinite (b.inputPower) && std::isfinite (b.shadowAtDrive) && std::isfinite (heardIn)
                        && std::isfinite (heardOut)
                        && std::all_of (std::begin (b.shadowPower), std::end (b.shadowPower), [] (float p) { return std::isfinite (p); });
    if (! finite)
    {
        clearFilterStates();
        restartHeard();
        return;
    }

    // An over holds back learning for a while, as at 2x.
    if (peak > overLevel)
    {
        holdRemaining = overHoldSamples;
        return;
    }
    if (holdRemaining > 0)
    {
        holdRemaining -= b.samples;
        return;
    }
    if (b.inputPower / float (b.samples) < silenceFloor)
        return;

    // The slow averages of the input and the shadows serve until the
    // circuit has been heard, as at 2x.
    Batch slow = b;
    // Makes fold() stop after the slow averages. The fast count is advanced further down, and
    // would otherwise count this period twice.
    slow.withDrive = false;
    fold (slow);

    if (! b.withDrive || heardWarmup > 0)
        return;
    const int n = b.samples;
    fastCount += n;
    // The fast step was set for this very n by the fold() above, so that call has to come first.
    const float a = std::max (float (n / fastCount), foldSteps.fast);
    // All the averages from here on share one step, so they cover the same stretch of sound and
    // their ratios stay meaningful.
    for (int j = 0; j < numShadows; ++j)
        clockedShadowPower[j] += (b.shadowPower[j] / float (n) - clockedShadowPower[j]) * a;
    clockedShadowAtDrive += (b.shadowAtDrive / float (n) - clockedShadowAtDrive) * a;
    heardInputPower += (heardIn - heardInputPower) * a;
    heardOutputPower += (heardOut - heardOutputPower) * a;
}

// The heard loudness ratio, moved from the drives the output was heard at
// to this drive by the shadows: both shadow readings are averaged alike, so
// at a steady drive they are one number and none of their beats reach the gain.
float LoudnessMatch::clockedTargetGain (float drive, float fallback) const noexcept
{
    if (slowCount <= 0.0)
        return fallback;
    const auto [seg, fraction] = segmentOf (drive);

    const float shadowNow = shadowAt (clockedShadowPower, seg, fraction);
    // With a heard input of 0.01, an output of 0.04, and shadows of 0.02 where it was heard and
    // 0.01 at this drive, the ratio is 0.25 * 2 = 0.5 and the gain about 0.71.
    if (hasCorrection() && heardOutputPower > learnedPowerGuard && heardInputPower > learnedPowerGuard
        && shadowNow > learnedPowerGuard && clockedShadowAtDrive > learnedPowerGuard)
        return gainFromPowerRatio (heardInputPower / heardOutputPower * (clockedShadowAtDrive / shadowNow));

    // Until the heard averages can be used, the slow ones give an estimate from the shadows alone,
    // without a correction.
    const float expected = shadowAt (shadowPower, seg, fraction);
    if (! (expected > learnedPowerGuard && inputPower > learnedPowerGuard))
        return fallback;
    return gainFromPowerRatio (inputPower / expected);
}
} // namespace zr
