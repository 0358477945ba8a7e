/*
 * Tests the learner that compares the loudness of a stage's input and output, through a probe that
 * calls its steps and reads its state. For each block observeInput picks a thinned-out set of
 * samples and gathers their powers, observeOutput does the same for the processed audio, and learn
 * folds the sums into running averages. The steps must run in that order, because learn works on
 * what the latest observations gathered. The tests pin which samples are picked, when sums are
 * folded, and which blocks must teach nothing: near silence, non-finite samples, and overs with
 * the time just after them.
 */
#include "TestSignals.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

using namespace zr;

namespace
{
// The trim, drive range and taper set here, and the 1.6 passed to prepare, are the numbers behind
// the expected gains in the tests below.
LoudnessMatch prepared (double rate, int channels, ShaperType type = ShaperType::Soft)
{
    LoudnessMatch lm;
    Voicing v;
    v.inputTrim = 0.859f;
    v.driveDb = 19.5f;
    v.driveTaper = 1.15f;
    lm.prepare (type, v, 1.6f, rate, channels);
    return lm;
}
} // namespace

TEST (LoudnessMatch, DecimationAndWindowPerRate)
{
    // In these rows the factor doubles as the rate does, which leaves at least 22050 measured
    // samples a second wherever it is above 1: 44100 / 2, 96000 / 4, 384000 / 16. Rates up to
    // 32000 are not thinned out.
    const struct
    {
        double rate;
        int decimation;
    } cases[] = { { 8000, 1 }, { 32000, 1 }, { 44100, 2 }, { 48000, 2 }, { 88200, 4 }, { 96000, 4 }, { 192000, 8 }, { 384000, 16 } };
    for (const auto& c : cases)
    {
        const auto lm = prepared (c.rate, 2);
        EXPECT_EQ (probe (lm).decimation, c.decimation) << c.rate;
        // The slow window is three seconds counted in measured samples, for example 3 * 48000 / 2
        // = 72000.
        EXPECT_FLOAT_EQ (probe (lm).slowWindow, float (3.0 * c.rate / c.decimation)) << c.rate;
    }
    // At 44.1 kHz stereo the weighting runs at 11025 Hz: the shelf's corner sits at 1681.97 Hz of it.
    const auto lm = prepared (44100.0, 2);
    EXPECT_FLOAT_EQ (probe (lm).slowWindow, 66150.0f);
}

TEST (LoudnessMatch, ShadowGainsFollowTheDriveGrid)
{
    const auto lm = prepared (48000.0, 2);
    EXPECT_FLOAT_EQ (probe (lm).shadowGain[0], 0.859f);
    // Full drive, the last of the grid points: 19.5 dB on top of the trim, about 8.11.
    EXPECT_FLOAT_EQ (probe (lm).shadowGain[7], 0.859f * std::pow (10.0f, 19.5f / 20.0f));
    // Grid point 4 is drive 0.5. The taper is an exponent on the drive, so 0.5 to the power 1.15
    // is about 0.45, which leaves 8.8 of the 19.5 dB and a gain of about 2.36.
    EXPECT_FLOAT_EQ (probe (lm).shadowGain[4], 0.859f * std::pow (10.0f, 19.5f * std::exp2 (-1.15f) / 20.0f));
    EXPECT_FLOAT_EQ (probe (lm).outputScale, 1.0f / (0.859f * 1.6f));
}

TEST (LoudnessMatch, SegmentAndFractionOfTheDrive)
{
    // The grid is uneven. Drive 0.15 lies halfway between points 1 and 2, at 0.1 and 0.2, and
    // 0.575 halfway between points 4 and 5. A drive exactly on a point belongs to the segment
    // below it with fraction 1, so 1.0 gives segment 6 and no segment 7 is needed. Drives outside
    // 0..1 are limited first.
    const struct
    {
        float drive;
        int segment;
        float fraction;
    } cases[] = { { 0.1f, 0, 1.0f }, { 0.15f, 1, 0.5f }, { 1.0f, 6, 1.0f }, { -0.5f, 0, 0.0f }, { 0.0f, 0, 0.0f }, { 0.575f, 4, 0.5f }, { 3.0f, 6, 1.0f } };
    auto lm = prepared (48000.0, 2);
    const juce::AudioBuffer<float> input (2, 16);
    for (const auto& c : cases)
    {
        probe (lm).observeInput (input, 2, c.drive, true);
        EXPECT_EQ (probe (lm).segment, c.segment) << c.drive;
        EXPECT_NEAR (probe (lm).segmentFraction, c.fraction, 1e-5f) << c.drive;
    }
}

TEST (LoudnessMatch, DecimatedStreamAlternatesChannelsAcrossBlocks)
{
    auto lm = prepared (44100.0, 2);
    const auto input = testing_signals::whiteNoise (2, 512, 0.5f);
    probe (lm).observeInput (input, 2, 0.5f, true);
    EXPECT_EQ (probe (lm).blockSamples, 256);
    EXPECT_EQ (probe (lm).channelToggle, 256u);
    // Measured samples come from the two channels in turn, so after 256 of them both input filters
    // hold something.
    EXPECT_NE (probe (lm).inputState[0][0], 0.0f);
    EXPECT_NE (probe (lm).inputState[1][0], 0.0f);

    // Three frames at decimation 2 from clock 0: frames 0 and 2; the next block starts at its frame 1.
    auto small = prepared (48000.0, 1);
    juce::AudioBuffer<float> three (1, 3);
    three.clear();
    three.setSample (0, 1, 100.0f); // never taken
    probe (small).observeInput (three, 1, 0.0f, true);
    EXPECT_EQ (probe (small).blockSamples, 2);
    // A power of exactly zero proves that the large value on frame 1 was skipped.
    EXPECT_EQ (probe (small).blockInputPower, 0.0f);
    // The clock counts frames, not measured samples, and runs on across blocks. That is why the
    // next block starts on an odd frame and has its second one, frame 4, taken.
    EXPECT_EQ (probe (small).clock, 3u);
    EXPECT_EQ (probe (small).channelToggle, 0u); // mono never alternates

    juce::AudioBuffer<float> next (1, 2);
    next.clear();
    next.setSample (0, 0, 100.0f); // frame 3 overall: not taken
    probe (small).observeInput (next, 1, 0.0f, true);
    EXPECT_EQ (probe (small).blockSamples, 1);
    EXPECT_EQ (probe (small).blockInputPower, 0.0f);

    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    probe (small).observeInput (one, 1, 0.0f, true); // frame 5: not taken, sums zero
    EXPECT_EQ (probe (small).blockSamples, 0);
}

TEST (LoudnessMatch, OutputIsMeasuredOnTheSameSamplesAsTheInput)
{
    auto lm = prepared (48000.0, 2);
    const auto input = testing_signals::whiteNoise (2, 300, 0.5f, 7);
    probe (lm).observeInput (input, 2, 0.3f, true);
    probe (lm).observeOutput (input, 2); // output identical to input: identical sums
    // Equal sums require that both observations pick the same frames and channels and start from
    // equal filter states.
    EXPECT_FLOAT_EQ (probe (lm).blockOutputPower, probe (lm).blockInputPower);
}

TEST (LoudnessMatch, LearningRules)
{
    auto lm = prepared (48000.0, 2, ShaperType::Medium);
    const auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);

    // The first learned block is taken whole (a = 1).
    probe (lm).observeInput (loud, 2, 0.5f, true);
    probe (lm).observeOutput (loud, 2);
    probe (lm).learn (true);
    // 512 frames at decimation 2 give 256 measured samples; the block sums are divided by this
    // number to become mean powers.
    const float n = float (probe (lm).blockSamples);
    EXPECT_FLOAT_EQ (probe (lm).inputPower, probe (lm).blockInputPower / n);
    EXPECT_FLOAT_EQ (probe (lm).shadowPower[3], probe (lm).blockShadowPower[3] / n);
    EXPECT_EQ (probe (lm).slowCount, n);
    EXPECT_EQ (probe (lm).fastCount, n);
    EXPECT_GT (probe (lm).outputPower, 0.0f);

    // learn(false) leaves the fast averages alone.
    const float outputPower = probe (lm).outputPower, atDrive = probe (lm).shadowAtDrive;
    // Another drive is passed on purpose: if the fast averages were touched, the shadow at the
    // drive would move.
    probe (lm).observeInput (loud, 2, 0.9f, false);
    probe (lm).learn (false);
    EXPECT_EQ (probe (lm).outputPower, outputPower);
    EXPECT_EQ (probe (lm).shadowAtDrive, atDrive);
    EXPECT_EQ (probe (lm).fastCount, n);
    // The slow averages do go on learning from input alone, so their count reaches 512.
    EXPECT_EQ (probe (lm).slowCount, 2 * n);

}

TEST (LoudnessMatch, NearSilenceLearnsNothing)
{
    auto lm = prepared (48000.0, 2);
    const auto quiet = testing_signals::whiteNoise (2, 512, 1e-4f, 4);
    probe (lm).observeInput (quiet, 2, 0.5f, true);
    probe (lm).observeOutput (quiet, 2);
    probe (lm).learn (true);
    // Samples were measured, so it is their low level that keeps the averages at zero, not a lack
    // of data.
    EXPECT_GT (probe (lm).blockSamples, 0);
    EXPECT_EQ (probe (lm).inputPower, 0.0f);
    EXPECT_EQ (probe (lm).slowCount, 0.0);
    EXPECT_EQ (probe (lm).fastCount, 0.0);
}

TEST (LoudnessMatch, NonFiniteInputLearnsNothingAndClearsTheFilters)
{
    auto lm = prepared (48000.0, 2);
    auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);
    probe (lm).observeInput (loud, 2, 0.5f, true);
    probe (lm).learn (true);
    const float inputPower = probe (lm).inputPower;

    for (int i = 10; i < 20; ++i)
    {
        loud.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        loud.setSample (1, i, std::numeric_limits<float>::infinity());
    }
    probe (lm).observeInput (loud, 2, 0.5f, true);
    probe (lm).observeOutput (loud, 2);
    probe (lm).learn (true);
    EXPECT_EQ (probe (lm).inputPower, inputPower);
    // Recursive filters feed their state back, so a NaN left in one would spoil each later sample.
    // The states of the input and shadow filters are therefore set to zero.
    EXPECT_EQ (probe (lm).inputState[0][0], 0.0f);
    EXPECT_EQ (probe (lm).shadowState[1][2][5], 0.0f);

    const auto clean = testing_signals::whiteNoise (2, 512, 0.3f, 5);
    probe (lm).observeInput (clean, 2, 0.5f, true);
    probe (lm).observeOutput (clean, 2);
    probe (lm).learn (true);
    EXPECT_TRUE (std::isfinite (probe (lm).inputPower) && std::isfinite (probe (lm).outputPower) && std::isfinite (probe (lm).shadowAtDrive));
    // Learning has resumed: the average moves again with the next clean block.
    EXPECT_NE (probe (lm).inputPower, inputPower);
}

TEST (LoudnessMatch, UnknownShaperTypeMeasuresNothing)
{
    LoudnessMatch lm;
    Voicing v;
    v.inputTrim = 1.0f;
    v.driveDb = 10.0f;
    v.driveTaper = 1.0f;
    // A value outside the known shapes: the learner must take no samples and leave its averages
    // empty.
    lm.prepare (static_cast<ShaperType> (5), v, 1.6f, 48000.0, 2);
    const auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);
    probe (lm).observeInput (loud, 2, 0.5f, true);
    EXPECT_EQ (probe (lm).blockSamples, 0);
    probe (lm).learn (true);
    EXPECT_EQ (probe (lm).slowCount, 0.0);
}

namespace
{
// One heard block through the learner, the output equal to the input.
void hear (LoudnessMatch& lm, const juce::AudioBuffer<float>& block, float drive = 0.5f)
{
    // This order matters: the output is measured on the samples picked for the input, and learn
    // comes last to fold both.
    probe (lm).observeInput (block, 2, drive, true);
    probe (lm).observeOutput (block, 2);
    probe (lm).learn (true);
}

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> out (b.getNumChannels(), length);
    for (int c = 0; c < b.getNumChannels(); ++c)
        out.copyFrom (c, 0, b, c, start, length);
    return out;
}
} // namespace

TEST (LoudnessMatch, TinyBlocksAreLearnedInBatches)
{
    // One-frame blocks at decimation 2 measure a sample every other block:
    // nothing is folded until a batch holds eight.
    auto lm = prepared (48000.0, 2);
    const auto audio = testing_signals::whiteNoise (2, 64, 0.3f, 6);
    // Of frames 0 to 13 the seven even ones are measured, one short of a full batch.
    for (int i = 0; i < 14; ++i)
        hear (lm, slice (audio, i, 1));
    EXPECT_EQ (probe (lm).slowCount, 0.0);
    EXPECT_EQ (probe (lm).batch.samples, 7);
    hear (lm, slice (audio, 14, 1)); // frame 14 is the eighth measured one
    EXPECT_EQ (probe (lm).slowCount, double (LoudnessMatch::minBatchSamples));
    EXPECT_EQ (probe (lm).batch.samples, 0);

    // A batch gathered from tiny blocks learns what the same frames teach as one block.
    auto whole = prepared (48000.0, 2);
    // Frames 0 to 14 in one block contain the same eight measured samples.
    hear (whole, slice (audio, 0, 15));
    EXPECT_FLOAT_EQ (probe (lm).inputPower, probe (whole).inputPower);
    EXPECT_FLOAT_EQ (probe (lm).shadowPower[5], probe (whole).shadowPower[5]);
    // The tolerance is relative, one millionth, because adding the same powers in other groups
    // rounds differently.
    EXPECT_NEAR (probe (lm).outputPower, probe (whole).outputPower, 1e-6f * probe (whole).outputPower);

    // What an idle stage observed is never folded together with heard output.
    auto mixed = prepared (48000.0, 2);
    // Six frames give three measured samples, gathered without output.
    probe (mixed).observeInput (slice (audio, 0, 6), 2, 0.5f, false);
    probe (mixed).learn (false);
    EXPECT_EQ (probe (mixed).batch.samples, 3);
    hear (mixed, slice (audio, 6, 4));
    // Frames 6 to 9 add two samples. A count of 2 and not 5 shows that a change from idle to heard
    // starts a new batch.
    EXPECT_EQ (probe (mixed).batch.samples, 2);
    EXPECT_TRUE (probe (mixed).batch.withDrive);
}

TEST (LoudnessMatch, OversAndTheirRingingTeachNothing)
{
    auto lm = prepared (48000.0, 2);
    const auto programme = testing_signals::whiteNoise (2, 512, 0.3f, 7);
    hear (lm, programme);
    const float inputPower = probe (lm).inputPower, outputPower = probe (lm).outputPower;

    auto over = programme;
    over.setSample (0, 100, 2.5f); // +8 dBFS, on a measured frame
    hear (lm, over);
    EXPECT_EQ (probe (lm).inputPower, inputPower);
    EXPECT_EQ (probe (lm).outputPower, outputPower);

    // 100 ms of measurement samples (2400 at 24 kHz) are held back, then learning resumes.
    const int heldBlocks = probe (lm).overHoldSamples / 256;
    for (int b = 0; b < heldBlocks; ++b)
        hear (lm, programme);
    EXPECT_EQ (probe (lm).inputPower, inputPower);
    // The tenth block contains the end of the hold, so a further one is heard before the average
    // is expected to move.
    hear (lm, programme);
    hear (lm, programme);
    EXPECT_NE (probe (lm).inputPower, inputPower);

    // Full scale and a little beyond is programme, not a glitch.
    auto hot = programme;
    // About +5.6 dBFS. The limit for an over thus lies somewhere between 1.9 and 2.5.
    hot.setSample (0, 100, 1.9f);
    const double learned = probe (lm).slowCount;
    hear (lm, hot);
    EXPECT_GT (probe (lm).slowCount, learned);
}

TEST (LoudnessMatch, CorrectionIsTrustedAfterTenMillisecondsOfOutput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto lm = prepared (rate, 2);
        // At 48 kHz this is 0.01 * 48000 / 2 = 240 measured samples; 96 kHz gives 240 as well,
        // with decimation 4.
        const double needed = std::round (0.01 * rate / probe (lm).decimation);
        EXPECT_EQ (probe (lm).correctionSamples, needed) << rate;
        const auto audio = testing_signals::whiteNoise (2, 64, 0.3f, 8);
        // A block of 64 frames adds 32 samples at 48 kHz, so the count passes 240 with the eighth
        // block. The correction must be refused at every count before that.
        while (probe (lm).fastCount < needed)
        {
            EXPECT_FALSE (probe (lm).hasCorrection()) << rate;
            hear (lm, audio);
        }
        EXPECT_TRUE (probe (lm).hasCorrection()) << rate;
        // A reset takes the trust away too, so the ten milliseconds have to be gathered again.
        lm.reset();
        EXPECT_FALSE (probe (lm).hasCorrection()) << rate;
    }
}
