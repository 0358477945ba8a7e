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
