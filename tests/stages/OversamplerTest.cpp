// The oversampler at every factor, and the circuits run through it: the
// delay is the one reported, pieces change nothing, and every factor above
// 2x is the same circuit in level and in time, only with less folded back.
#include "TestSignals.h"
#include "stages/Calibration.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zr;
using namespace testing_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int higherFactors[] = { 4, 8, 16 };

void run (Stage& stage, juce::AudioBuffer<float>& audio, float drive, bool live = true, int size = block)
{
    for (int start = 0; start < audio.getNumSamples(); start += size)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (size, audio.getNumSamples() - start));
        stage.process (view, drive, live);
    }
}

juce::AudioBuffer<float> throughStage (const juce::AudioBuffer<float>& input, int page, int factor, float drive,
                                       bool live = true, double sampleRate = rate)
{
    Stage stage;
    stage.prepare (page, sampleRate, block, input.getNumChannels());
    stage.setOversampling (factor);
    auto output = input;
    run (stage, output, drive, live);
    return output;
}

juce::AudioBuffer<float> roundTrip (const juce::AudioBuffer<float>& input, int factor, int padTo, int size)
{
    Oversampler o;
    o.prepare (input.getNumChannels(), size);
    o.setFactor (factor, padTo);
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += size)
    {
        juce::dsp::AudioBlock<float> part (output.getArrayOfWritePointers(), (size_t) output.getNumChannels(),
                                           (size_t) start, (size_t) std::min (size, output.getNumSamples() - start));
        o.roundTrip (part);
    }
    return output;
}
} // namespace

TEST (Oversampler, DelaysByItsReportedLatencyAtEveryFactor)
{
    // A low tone comes back as it went in, the reported number of samples
    // later (and as many more as it is padded by).
    const auto tone = sine (2, 8192, 100.0, rate, 0.5f);
    for (int factor : Oversampler::factors)
        for (int pad : { 0, 3 })
        {
            SCOPED_TRACE (testing::Message() << factor << "x, padded by " << pad);
            const int latency = Oversampler::latencySamples (factor) + pad;
            const auto out = roundTrip (tone, factor, latency, 256);
            for (int i = 4096; i < 8192; ++i)
                ASSERT_NEAR (out.getSample (1, i), tone.getSample (1, i - latency), 0.002f) << i;
        }
}

TEST (Oversampler, PiecesAndBlockSizesChangeNothingAudible)
{
    // Only the snapping of tiny filter memories to zero at the end of each
    // call depends on where calls end.
    const auto noise = whiteNoise (2, 6000, 0.5f);
    for (int factor : Oversampler::factors)
    {
        SCOPED_TRACE (factor);
        const auto whole = roundTrip (noise, factor, 0, 4096);
        for (int size : { 1, 7, 512 })
        {
            const auto cut = roundTrip (noise, factor, 0, size);
            for (int i = 0; i < noise.getNumSamples(); ++i)
                ASSERT_NEAR (cut.getSample (0, i), whole.getSample (0, i), 1.0e-6f) << size << " at " << i;
        }
    }
}

TEST (Oversampler, AnUnknownFactorRunsAtTwoTimes)
{
    Oversampler o;
    o.prepare (2, 64);
    for (int factor : { 0, 3, 32, -4 })
    {
        o.setFactor (factor);
        EXPECT_EQ (o.factor(), 2);
    }
    EXPECT_EQ (Oversampler::latencySamples (5), Oversampler::latencySamples (2));
}

// The circuit alone (no makeup, hiss or learning, whose slow gain changes
// would add sidebands of their own): the loudest harmonic of a 7997 Hz tone
// at -6 dBFS, drive 100, that folds back below half the rate.
TEST (OversampledCircuits, FoldBackTheirBrightHarmonicsFarLessAboveTwoTimes)
{
    const struct
    {
        int factor;
        double limitDb[3]; // Rare, Medium, Well
    } cases[] = { { 8, { -90.0, -90.0, -60.0 } }, { 16, { -100.0, -100.0, -70.0 } } };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto tone = sine (1, int (sampleRate / 2) + 65536, 7997.0, sampleRate, 0.5f);
        for (const auto& c : cases)
            for (int page = 0; page < numCircuits; ++page)
            {
                const Spectrum spectrum (throughStage (tone, page, c.factor, 1.0f, false, sampleRate), 0, sampleRate, 16);
                const double worst = spectrum.worstFoldedHarmonicDb (7997.0);
                RecordProperty (std::string (circuits[page].name) + "_" + std::to_string (c.factor) + "x_"
                                    + std::to_string (int (sampleRate)),
                                std::to_string (worst));
                EXPECT_LE (worst, c.limitDb[page]) << circuits[page].name << " " << c.factor << "x at " << sampleRate;
            }
    }
}

TEST (OversampledCircuits, HarmonicsStayWithinHalfADecibelOfTwoTimes)
{
    // A 997 Hz tone at -12 dBFS: harmonics 2 to 5, where they stand clear of
    // the hiss. Well's even harmonics at drive 80 come from its bias moving
    // the edge of a hard clip, which 2x resolves coarsely (and above 2x the
    // slew limit takes hold between samples): above 2x they sit up to 2.5 dB
    // lower, and agree with each other within half a decibel.
    const auto tone = sine (2, int (rate) + 32768, 997.0, rate, 0.2512f);
    for (int page = 0; page < numCircuits; ++page)
        for (float drive : { 0.3f, 0.8f })
        {
            const Spectrum at2x (throughStage (tone, page, 2, drive), 0, rate);
            const Spectrum at16x (throughStage (tone, page, 16, drive), 0, rate);
            for (int factor : higherFactors)
            {
                const Spectrum other (throughStage (tone, page, factor, drive), 0, rate);
                for (int h = 2; h <= 5; ++h)
                {
                    const double reference = at2x.levelDb (h * 997.0);
                    if (reference < -90.0)
                        continue;
                    const bool coarseAt2x = page == 2 && drive > 0.5f && h % 2 == 0;
                    EXPECT_NEAR (other.levelDb (h * 997.0), reference, coarseAt2x ? 2.5 : 0.5)
                        << circuits[page].name << " drive " << drive << " " << factor << "x, harmonic " << h;
                    if (coarseAt2x)
                    {
                        EXPECT_NEAR (other.levelDb (h * 997.0), at16x.levelDb (h * 997.0), 0.5) << factor << "x, harmonic " << h;
                    }
                }
            }
        }
}

TEST (OversampledCircuits, LoudnessHeldAcrossTheDriveSweepAtEveryFactor)
{
    // Pink noise at -18 dBFS after 3 s of learning: the loudness change
    // against the dry signal (within a quarter decibel, as at 2x), and
    // against the same drive at 2x.
    const int learn = int (3 * rate), measure = int (rate);
    const auto input = pinkNoise (2, learn + measure, 0.1259f);
    const double dry = kWeightedRms (input, 0, rate, learn, measure);
    for (int page = 0; page < numCircuits; ++page)
        for (float drive : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const double at2x = toDb (kWeightedRms (throughStage (input, page, 2, drive), 0, rate, learn, measure) / dry);
            for (int factor : higherFactors)
            {
                const double change = toDb (kWeightedRms (throughStage (input, page, factor, drive), 0, rate, learn, measure) / dry);
                EXPECT_NEAR (change, 0.0, 0.25) << circuits[page].name << " drive " << drive << " " << factor << "x";
                EXPECT_NEAR (change, at2x, 0.25) << circuits[page].name << " drive " << drive << " " << factor << "x";
            }
        }
}

TEST (OversampledCircuits, OneMakeupTableServesEveryFactor)
{
    // The table is measured at 2x only; at every other factor the circuit's
    // level over the drive is the same within half a decibel (Well's moves
    // most: 2x resolves its hard clip coarsely), which the learner takes up.
    for (int page = 0; page < numCircuits; ++page)
    {
        float at2x[Stage::makeupTableSize], other[Stage::makeupTableSize];
        calibration::computeReferenceTable (page, rate, block, 1, at2x);
        for (int factor : higherFactors)
        {
            calibration::computeReferenceTable (page, rate, block, 1, other, factor);
            for (int i = 0; i < Stage::makeupTableSize; ++i)
                ASSERT_NEAR (other[i], at2x[i], 0.5f) << circuits[page].name << " " << factor << "x, entry " << i;
        }
    }
}

TEST (OversampledCircuits, MemoriesKeepTheirTimesInSeconds)
{
    // Rare's warmth after a second of loud tone and a second of silence;
    // Medium's grid charge 50 ms after a hit; Well's rise over a full-scale
    // step, in microseconds, through the slew limit alone.
    const auto hitThenRest = [] {
        auto b = sine (2, int (2 * rate), 220.0, rate, 0.9f);
        b.clear (int (rate), int (rate));
        return b;
    };
    const auto memory = [&] (int page, int factor, float (*read) (Stage&)) {
        Stage stage;
        stage.prepare (page, rate, block, 2);
        stage.setOversampling (factor);
        auto audio = hitThenRest();
        juce::AudioBuffer<float> loud (audio.getArrayOfWritePointers(), 2, 0, int (rate));
        run (stage, loud, 1.0f);
        const float afterHit = read (stage);
        juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), 2, int (rate), int (0.05 * rate));
        run (stage, rest, 1.0f);
        return std::pair { afterHit, read (stage) };
    };
    const auto warmth = [] (Stage& s) { return s.telemetry().thermal; };
    const auto charge = [] (Stage& s) { return probe (s).channels[0].blockingCharge; };
    for (const auto& [page, read] : { std::pair { 0, +warmth }, std::pair { 1, +charge } })
    {
        const auto at2x = memory (page, 2, read);
        ASSERT_GT (at2x.first, 0.05f);
        for (int factor : higherFactors)
        {
            const auto other = memory (page, factor, read);
            EXPECT_NEAR (other.first, at2x.first, 0.02f * at2x.first) << circuits[page].name << " " << factor << "x";
            EXPECT_NEAR (other.second, at2x.second, 0.02f * at2x.first) << circuits[page].name << " " << factor << "x";
        }
    }

    const auto riseMicroseconds = [] (int factor) {
        Stage stage;
        stage.prepare (2, rate, block, 1);
        stage.setOversampling (factor);
        juce::AudioBuffer<float> silence (1, 64);
        stage.process (silence, 1.0f, false); // takes up the full drive's slew limit
        // From the curve's floor to its ceiling at the oversampled rate.
        const int settle = 32 * factor, n = 64 * factor;
        juce::AudioBuffer<float> step (1, n);
        for (int i = 0; i < n; ++i)
            step.setSample (0, i, i < settle ? -2.0f : 2.0f);
        juce::dsp::AudioBlock<float> oversampled (step);
        probe (stage).shapeBlock<HardShaper> (oversampled, 1);
        const float low = step.getSample (0, settle - 1), high = step.getSample (0, n - 1);
        // The limited rise is a straight line, so crossings interpolate exactly.
        const auto crossing = [&] (float share) {
            const float level = low + share * (high - low);
            for (int i = settle; i < n; ++i)
                if (step.getSample (0, i) >= level)
                {
                    const float before = step.getSample (0, i - 1), after = step.getSample (0, i);
                    return float (i - 1) + (level - before) / (after - before);
                }
            return float (n);
        };
        return (crossing (0.9f) - crossing (0.1f)) / float (factor * rate) * 1.0e6f;
    };
    const float at2x = riseMicroseconds (2);
    RecordProperty ("well_rise_us", std::to_string (at2x));
    for (int factor : higherFactors)
        EXPECT_NEAR (riseMicroseconds (factor), at2x, 0.02f * at2x) << factor << "x";
}
