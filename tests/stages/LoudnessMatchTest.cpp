#include "TestSignals.h"
#include "stages/LoudnessMatch.h"

#include <gtest/gtest.h>

using namespace zr;

namespace
{
LoudnessMatch prepared (double rate, int channels, ShaperType type = ShaperType::Soft)
{
    LoudnessMatch lm;
    lm.prepare (type, 0.859f, 19.5f, 1.15f, 1.6f, rate, channels);
    return lm;
}
} // namespace

TEST (LoudnessMatch, DecimationAndWindowPerRate)
{
    const struct
    {
        double rate;
        int decimation;
    } cases[] = { { 8000, 1 }, { 32000, 1 }, { 44100, 2 }, { 48000, 2 }, { 88200, 4 }, { 96000, 4 }, { 192000, 8 }, { 384000, 16 } };
    for (const auto& c : cases)
    {
        const auto lm = prepared (c.rate, 2);
        EXPECT_EQ (lm.decimation, c.decimation) << c.rate;
        EXPECT_FLOAT_EQ (lm.slowWindow, float (3.0 * c.rate / c.decimation)) << c.rate;
        EXPECT_EQ (lm.smoothedGain, -1.0f);
    }
    // At 44.1 kHz stereo the weighting runs at 11025 Hz: the shelf's corner sits at 1681.97 Hz of it.
    const auto lm = prepared (44100.0, 2);
    EXPECT_FLOAT_EQ (lm.slowWindow, 66150.0f);
}

TEST (LoudnessMatch, ShadowGainsFollowTheDriveGrid)
{
    const auto lm = prepared (48000.0, 2);
    EXPECT_FLOAT_EQ (lm.shadowGain[0], 0.859f);
    EXPECT_FLOAT_EQ (lm.shadowGain[7], 0.859f * std::pow (10.0f, 19.5f / 20.0f));
    EXPECT_FLOAT_EQ (lm.shadowGain[4], 0.859f * std::pow (10.0f, 19.5f * std::exp2 (-1.15f) / 20.0f));
    EXPECT_FLOAT_EQ (lm.outputScale, 1.0f / (0.859f * 1.6f));
}

TEST (LoudnessMatch, SegmentAndFractionOfTheDrive)
{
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
        lm.observeInput (input, 2, c.drive, true);
        EXPECT_EQ (lm.segment, c.segment) << c.drive;
        EXPECT_NEAR (lm.segmentFraction, c.fraction, 1e-5f) << c.drive;
    }
}

TEST (LoudnessMatch, DecimatedStreamAlternatesChannelsAcrossBlocks)
{
    auto lm = prepared (44100.0, 2);
    const auto input = testing_signals::whiteNoise (2, 512, 0.5f);
    lm.observeInput (input, 2, 0.5f, true);
    EXPECT_EQ (lm.blockSamples, 256);
    EXPECT_EQ (lm.channelToggle, 256u);
    EXPECT_NE (lm.inputState[0][0], 0.0f);
    EXPECT_NE (lm.inputState[1][0], 0.0f);

    // Three frames at decimation 2 from clock 0: frames 0 and 2; the next block starts at its frame 1.
    auto small = prepared (48000.0, 1);
    juce::AudioBuffer<float> three (1, 3);
    three.clear();
    three.setSample (0, 1, 100.0f); // never taken
    small.observeInput (three, 1, 0.0f, true);
    EXPECT_EQ (small.blockSamples, 2);
    EXPECT_EQ (small.blockInputPower, 0.0f);
    EXPECT_EQ (small.clock, 3u);
    EXPECT_EQ (small.channelToggle, 0u); // mono never alternates

    juce::AudioBuffer<float> next (1, 2);
    next.clear();
    next.setSample (0, 0, 100.0f); // frame 3 overall: not taken
    small.observeInput (next, 1, 0.0f, true);
    EXPECT_EQ (small.blockSamples, 1);
    EXPECT_EQ (small.blockInputPower, 0.0f);

    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    small.observeInput (one, 1, 0.0f, true); // frame 5: not taken, sums zero
    EXPECT_EQ (small.blockSamples, 0);
}

TEST (LoudnessMatch, OutputIsMeasuredOnTheSameSamplesAsTheInput)
{
    auto lm = prepared (48000.0, 2);
    const auto input = testing_signals::whiteNoise (2, 300, 0.5f, 7);
    lm.observeInput (input, 2, 0.3f, true);
    lm.observeOutput (input, 2); // output identical to input: identical sums
    EXPECT_FLOAT_EQ (lm.blockOutputPower, lm.blockInputPower);
}

TEST (LoudnessMatch, LearningRules)
{
    auto lm = prepared (48000.0, 2, ShaperType::Medium);
    const auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);

    // The first learned block is taken whole (a = 1).
    lm.observeInput (loud, 2, 0.5f, true);
    lm.observeOutput (loud, 2);
    lm.learn (true);
    const float n = float (lm.blockSamples);
    EXPECT_FLOAT_EQ (lm.inputPower, lm.blockInputPower / n);
    EXPECT_FLOAT_EQ (lm.shadowPower[3], lm.blockShadowPower[3] / n);
    EXPECT_EQ (lm.slowCount, n);
    EXPECT_EQ (lm.fastCount, n);
    EXPECT_GT (lm.outputPower, 0.0f);

    // learn(false) leaves the fast averages alone.
    const float outputPower = lm.outputPower, atDrive = lm.shadowAtDrive;
    lm.observeInput (loud, 2, 0.9f, false);
    lm.learn (false);
    EXPECT_EQ (lm.outputPower, outputPower);
    EXPECT_EQ (lm.shadowAtDrive, atDrive);
    EXPECT_EQ (lm.fastCount, n);
    EXPECT_EQ (lm.slowCount, 2 * n);

}

TEST (LoudnessMatch, NearSilenceLearnsNothing)
{
    auto lm = prepared (48000.0, 2);
    const auto quiet = testing_signals::whiteNoise (2, 512, 1e-4f, 4);
    lm.observeInput (quiet, 2, 0.5f, true);
    lm.observeOutput (quiet, 2);
    lm.learn (true);
    EXPECT_GT (lm.blockSamples, 0);
    EXPECT_EQ (lm.inputPower, 0.0f);
    EXPECT_EQ (lm.slowCount, 0.0);
    EXPECT_EQ (lm.fastCount, 0.0);
}

TEST (LoudnessMatch, NonFiniteInputLearnsNothingAndClearsTheFilters)
{
    auto lm = prepared (48000.0, 2);
    auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);
    lm.observeInput (loud, 2, 0.5f, true);
    lm.learn (true);
    const float inputPower = lm.inputPower;

    for (int i = 10; i < 20; ++i)
    {
        loud.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        loud.setSample (1, i, std::numeric_limits<float>::infinity());
    }
    lm.observeInput (loud, 2, 0.5f, true);
    lm.observeOutput (loud, 2);
    lm.learn (true);
    EXPECT_EQ (lm.inputPower, inputPower);
    EXPECT_EQ (lm.inputState[0][0], 0.0f);
    EXPECT_EQ (lm.shadowState[1][2][5], 0.0f);

    const auto clean = testing_signals::whiteNoise (2, 512, 0.3f, 5);
    lm.observeInput (clean, 2, 0.5f, true);
    lm.observeOutput (clean, 2);
    lm.learn (true);
    EXPECT_TRUE (std::isfinite (lm.inputPower) && std::isfinite (lm.outputPower) && std::isfinite (lm.shadowAtDrive));
    EXPECT_NE (lm.inputPower, inputPower);
}

TEST (LoudnessMatch, UnknownShaperTypeMeasuresNothing)
{
    LoudnessMatch lm;
    lm.prepare (static_cast<ShaperType> (5), 1.0f, 10.0f, 1.0f, 1.6f, 48000.0, 2);
    const auto loud = testing_signals::whiteNoise (2, 512, 0.3f, 3);
    lm.observeInput (loud, 2, 0.5f, true);
    EXPECT_EQ (lm.blockSamples, 0);
    lm.learn (true);
    EXPECT_EQ (lm.slowCount, 0.0);
}

namespace
{
// One heard block through the learner, the output equal to the input.
void hear (LoudnessMatch& lm, const juce::AudioBuffer<float>& block, float drive = 0.5f)
{
    lm.observeInput (block, 2, drive, true);
    lm.observeOutput (block, 2);
    lm.learn (true);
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
    for (int i = 0; i < 14; ++i)
        hear (lm, slice (audio, i, 1));
    EXPECT_EQ (lm.slowCount, 0.0);
    EXPECT_EQ (lm.batch.samples, 7);
    hear (lm, slice (audio, 14, 1)); // frame 14 is the eighth measured one
    EXPECT_EQ (lm.slowCount, double (LoudnessMatch::minBatchSamples));
    EXPECT_EQ (lm.batch.samples, 0);

    // A batch gathered from tiny blocks learns what the same frames teach as one block.
    auto whole = prepared (48000.0, 2);
    hear (whole, slice (audio, 0, 15));
    EXPECT_FLOAT_EQ (lm.inputPower, whole.inputPower);
    EXPECT_FLOAT_EQ (lm.shadowPower[5], whole.shadowPower[5]);
    EXPECT_NEAR (lm.outputPower, whole.outputPower, 1e-6f * whole.outputPower);

    // What an idle stage observed is never folded together with heard output.
    auto mixed = prepared (48000.0, 2);
    mixed.observeInput (slice (audio, 0, 6), 2, 0.5f, false);
    mixed.learn (false);
    EXPECT_EQ (mixed.batch.samples, 3);
    hear (mixed, slice (audio, 6, 4));
    EXPECT_EQ (mixed.batch.samples, 2);
    EXPECT_TRUE (mixed.batch.withDrive);
}

TEST (LoudnessMatch, OversAndTheirRingingTeachNothing)
{
    auto lm = prepared (48000.0, 2);
    const auto programme = testing_signals::whiteNoise (2, 512, 0.3f, 7);
    hear (lm, programme);
    const float inputPower = lm.inputPower, outputPower = lm.outputPower;

    auto over = programme;
    over.setSample (0, 100, 2.5f); // +8 dBFS, on a measured frame
    hear (lm, over);
    EXPECT_EQ (lm.inputPower, inputPower);
    EXPECT_EQ (lm.outputPower, outputPower);

    // 100 ms of measurement samples (2400 at 24 kHz) are held back, then learning resumes.
    const int heldBlocks = lm.overHoldSamples / 256;
    for (int b = 0; b < heldBlocks; ++b)
        hear (lm, programme);
    EXPECT_EQ (lm.inputPower, inputPower);
    hear (lm, programme);
    hear (lm, programme);
    EXPECT_NE (lm.inputPower, inputPower);

    // Full scale and a little beyond is programme, not a glitch.
    auto hot = programme;
    hot.setSample (0, 100, 1.9f);
    const double learned = lm.slowCount;
    hear (lm, hot);
    EXPECT_GT (lm.slowCount, learned);
}

TEST (LoudnessMatch, CorrectionIsTrustedAfterTenMillisecondsOfOutput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto lm = prepared (rate, 2);
        const double needed = std::round (0.01 * rate / lm.decimation);
        EXPECT_EQ (lm.correctionSamples, needed) << rate;
        const auto audio = testing_signals::whiteNoise (2, 64, 0.3f, 8);
        while (lm.fastCount < needed)
        {
            EXPECT_FALSE (lm.hasCorrection()) << rate;
            hear (lm, audio);
        }
        EXPECT_TRUE (lm.hasCorrection()) << rate;
        lm.reset();
        EXPECT_FALSE (lm.hasCorrection()) << rate;
    }
}
