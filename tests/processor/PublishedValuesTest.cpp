/*
 * Checks the figures the processor publishes as it plays: heat, the memory level of each circuit,
 * the output peak and the block count. Each test sets its parameters, prepares, plays blocks and
 * reads the values after the last call has returned.
 */
#include "ProcessorFixture.h"

using namespace processor_testing;

TEST_F (ProcessorFixture, HeatEasesTowardsTheMakeupCutAtTheDrive)
{
    setPlain (processor, "drive", 100.0f);
    prepare();
    // At d = 1 the interpolation lands on the last table entry alone.
    const float target = juce::jlimit (0.0f, 1.0f, probe.stage (0).calibratedMakeupDb (1.0f) / -12.0f);
    // With a target of 0 the check below would pass without any heat at all.
    ASSERT_GT (target, 0.0f);
    auto audio = signal (512);
    for (int b = 0; b < 4; ++b)
        process (audio);
    // Heat starts at 0 and covers a quarter of the remaining way in each of these blocks, so four
    // of them reach 1 - 0.75^4, about 0.68 of the target.
    EXPECT_NEAR (processor.heat.load(), target * (1.0f - std::pow (0.75f, 4.0f)), 1e-6f);

    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.heat.load(), 0.0f);
}

TEST_F (ProcessorFixture, EachCircuitPublishesOnlyItsOwnMemory)
{
    setPlain (processor, "drive", 100.0f);
    const struct
    {
        int page;
        bool thermal, blocking, slew;
    } cases[] = { { 0, true, false, false }, { 1, false, true, false }, { 2, false, false, true } };
    for (const auto& c : cases)
    {
        // From the second case on, the circuit before has just raised its own level, which must
        // read 0 again here.
        setPlain (processor, "page", float (c.page));
        prepare();
        for (int b = 0; b < 20; ++b)
        {
            auto loud = testing_signals::pinkNoise (2, 512, 0.5f, b);
            process (loud);
        }
        EXPECT_EQ (processor.thermalLevel.load() > 0.0f, c.thermal) << c.page;
        EXPECT_EQ (processor.blockingLevel.load() > 0.0f, c.blocking) << c.page;
        EXPECT_EQ (processor.slewHitRatio.load() > 0.0f, c.slew) << c.page;
        EXPECT_LE (processor.slewHitRatio.load(), 1.0f);
    }
}

TEST_F (ProcessorFixture, OutputPeakIsTheLoudestSampleLeaving)
{
    setPlain (processor, "blend", 0.0f);
    prepare();
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    process (silent);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);

    auto audio = signal (512);
    process (audio);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            peak = std::max (peak, std::abs (audio.getSample (c, i)));
    EXPECT_EQ (processor.outputPeak.load(), peak);
}

TEST_F (ProcessorFixture, BlockCountCountsWrittenBlocksOnly)
{
    prepare (256);
    auto audio = signal (256);
    process (audio);
    bypass (audio);
    process (audio);
    // Two processed blocks and a bypassed one.
    EXPECT_EQ (processor.blockCount.load(), 3);
    // Far longer than the 256 prepared for, so it adds nothing to the count, processed or
    // bypassed; nor does the empty block.
    auto tooLong = signal (5000);
    process (tooLong);
    bypass (tooLong);
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    EXPECT_EQ (processor.blockCount.load(), 3);
}
