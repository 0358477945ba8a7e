#include "TestSignals.h"
#include "stages/Stage.h"

#include <gtest/gtest.h>

using namespace zr;

namespace
{
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float level = 0.1f)
{
    return testing_signals::whiteNoise (channels, samples, level);
}
} // namespace

TEST (StageLifecycle, ProcessBeforePrepareOrWithNothingChangesNothing)
{
    Stage unprepared;
    auto buffer = noiseBuffer (2, 64);
    const auto original = buffer;
    unprepared.process (buffer, 0.5f, true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));

    Stage stage;
    stage.prepare (2, 48000.0, 64, 2);
    stage.slewHits = 5;
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    stage.process (empty, 1.0f, true);
    stage.process (noChannels, 1.0f, true);
    EXPECT_EQ (stage.slewHits, 5);
    EXPECT_EQ (stage.loudness.clock, 0u);
}

TEST (StageLifecycle, PrepareClampsItsArguments)
{
    const struct
    {
        int type, channels, block;
        ShaperType expectedType;
        int expectedChannels, expectedBlock;
    } cases[] = {
        { 0, 6, 512, ShaperType::Soft, 2, 512 },
        { 1, 0, 4, ShaperType::Medium, 1, 16 },
        { 7, 1, 1, ShaperType::Hard, 1, 16 },
        { -1, 2, 17, ShaperType::Hard, 2, 17 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Stage stage;
        stage.prepare (c.type, 44100.0, c.block, c.channels);
        EXPECT_EQ (stage.voicing.type, c.expectedType);
        EXPECT_EQ (stage.numChannels, c.expectedChannels);
        EXPECT_EQ (stage.maxBlockSize, c.expectedBlock);
        EXPECT_EQ (stage.loudness.numChannels, c.expectedChannels);
        EXPECT_EQ ((int) stage.gainRamp.size(), c.expectedBlock);
        EXPECT_EQ (stage.oversampledRate, 88200.0);
    }
}

TEST (StageLifecycle, HissSeedsFollowTheShaperTypeArgument)
{
    for (int type : { 0, 2, 7 })
    {
        Stage stage;
        stage.prepare (type, 48000.0, 256, 2);
        for (int k = 0; k < 2; ++k)
        {
            juce::Random expected (977 * type + 908556 + k);
            EXPECT_EQ (stage.channels[k].noise.nextInt(), expected.nextInt()) << "type " << type << " channel " << k;
        }
        EXPECT_FLOAT_EQ (stage.channels[0].detune, 0.98f);
        EXPECT_FLOAT_EQ (stage.channels[1].detune, 1.02f);
    }
}

TEST (StageLifecycle, LongBlocksAreCutIntoChunks)
{
    Stage stage;
    stage.prepare (1, 48000.0, 512, 2);
    auto buffer = noiseBuffer (2, 1000);
    stage.process (buffer, 0.5f, true);
    // The learner's clock counts frames; the last chunk started after the first 512.
    EXPECT_EQ (stage.loudness.clock, 1000u);
    EXPECT_EQ (stage.loudness.clockAtBlockStart, 512u);

    Stage tiny;
    tiny.prepare (0, 48000.0, 4, 1);
    auto block = noiseBuffer (1, 40);
    tiny.process (block, 0.5f, true);
    EXPECT_EQ (tiny.loudness.clockAtBlockStart, 32u); // chunks of 16, 16 and 8
}

TEST (StageLifecycle, IdleStagesObserveEveryFourthCall)
{
    Stage stage;
    stage.prepare (0, 48000.0, 256, 2);
    const auto input = noiseBuffer (2, 256);
    const std::uint32_t expectedClock[] = { 256, 256, 256, 256, 512, 512, 512, 512, 768 };
    for (auto expected : expectedClock)
    {
        stage.observe (input, 2, 256);
        EXPECT_EQ (stage.loudness.clock, expected);
    }
    EXPECT_EQ (stage.observeCount, 9);
    EXPECT_GT (stage.loudness.inputPower, 0.0f);
    EXPECT_EQ (stage.loudness.fastCount, 0.0); // idle stages never learn the correction
}

TEST (StageLifecycle, ResetClearsRunningStateButKeepsCoefficients)
{
    Stage stage;
    stage.prepare (0, 48000.0, 256, 2);
    auto buffer = noiseBuffer (2, 256, 0.5f);
    for (int i = 0; i < 20; ++i)
        stage.process (buffer, 1.0f, true);
    ASSERT_GT (stage.thermal, 0.0f);
    ASSERT_GT (stage.loudness.slowCount, 0.0);

    const float g = stage.channels[1].interStageHighPass.g;
    const float table5 = stage.makeupTableDb[5];
    stage.reset();
    EXPECT_EQ (stage.thermal, 0.0f);
    EXPECT_EQ (stage.channels[0].envelope, 0.0f);
    EXPECT_EQ (stage.channels[1].lowPass.s, 0.0f);
    EXPECT_EQ (stage.channels[0].secondPrevIntegral, 0.0f);
    EXPECT_EQ (stage.loudness.slowCount, 0.0);
    EXPECT_EQ (stage.loudness.inputPower, 0.0f);
    EXPECT_EQ (stage.loudness.smoothedGain, -1.0f);
    EXPECT_EQ (stage.channels[1].interStageHighPass.g, g);
    EXPECT_EQ (stage.makeupTableDb[5], table5);
}
