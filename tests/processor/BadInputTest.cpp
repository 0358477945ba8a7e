#include "ProcessorFixture.h"

#include <tuple>
#include <utility>

using namespace processor_testing;

TEST_F (ProcessorFixture, HostileBlocksAndValuesNeverGiveNonFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int channels : { 1, 2 })
    {
        BrandleProcessor p;
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (mono));
        }
        p.prepareToPlay (rate, 256);
        const float rawValues[] = { 50.0f, nan, inf, -inf, -1e9f, 1e9f, 0.0f };
        int step = 0;
        for (int n : { 0, 1, 7, 32, 255, 256, 4096 })
            for (float raw : rawValues)
            {
                SCOPED_TRACE (testing::Message() << "channels " << channels << " n " << n << " raw " << raw);
                setRaw (p, "drive", raw);
                setRaw (p, "blend", raw == 50.0f ? 30.0f : raw);
                setRaw (p, "page", raw);
                auto audio = testing_signals::pinkNoise (channels, n, 0.2f, ++step);
                if (n > 3)
                {
                    audio.setSample (0, 1, nan);
                    audio.setSample (channels - 1, 2, inf);
                    audio.setSample (0, 3, 1e-40f); // subnormal
                }
                juce::MidiBuffer m;
                if (step % 5 == 0)
                    p.processBlockBypassed (audio, m);
                else
                    p.processBlock (audio, m);
                ASSERT_EQ (testing_signals::firstBadSample (audio), "") << (step % 5 == 0 ? "bypassed" : "processed");
                ASSERT_TRUE (std::isfinite (p.heat.load()) && std::isfinite (p.outputPeak.load()));
            }
    }

    // A block over capacity, or one before any preparation, passes through as
    // the host gave it, but scrubbed.
    for (const bool prepared : { true, false })
    {
        SCOPED_TRACE (prepared ? "over capacity" : "unprepared");
        BrandleProcessor p;
        if (prepared)
            p.prepareToPlay (rate, 256);
        auto over = testing_signals::pinkNoise (2, 4097, 0.2f);
        const auto original = over;
        for (const auto& [channel, index, value] : { std::tuple { 0, 10, nan }, { 1, 20, inf }, { 0, 30, 1e-40f },
                                                    { 1, 40, 3.0e38f } })
            over.setSample (channel, index, value);
        juce::MidiBuffer m;
        p.processBlock (over, m);
        ASSERT_EQ (testing_signals::firstBadSample (over), "");
        EXPECT_EQ (over.getSample (0, 10), 0.0f);
        EXPECT_LE (std::abs (over.getSample (1, 40)), zr::Stage::maxSample);
        for (int i = 0; i < 4097; ++i)
        {
            if (i != 10 && i != 20 && i != 30 && i != 40)
            {
                ASSERT_EQ (over.getSample (1, i), original.getSample (1, i)) << i;
            }
        }
    }
}

// One huge but finite sample (a damaged file, a host's uninitialised buffer)
// must not leave the dry path or the circuits infinite afterwards, at any blend.
TEST_F (ProcessorFixture, OneHugeSampleLeavesNothingBehind)
{
    for (const float blendValue : { 100.0f, 50.0f, 0.0f })
        for (const float huge : { 3.0e38f, -3.4e38f, 1.0e7f })
        {
            SCOPED_TRACE (testing::Message() << "blend " << blendValue << ", sample " << huge);
            BrandleProcessor p;
            p.prepareToPlay (rate, 256);
            setPlain (p, "drive", 70.0f);
            setPlain (p, "blend", blendValue);
            juce::MidiBuffer m;
            for (int block = 0; block < 40; ++block)
            {
                auto audio = testing_signals::pinkNoise (2, 256, 0.2f, block + 1);
                if (block == 5)
                    audio.setSample (block % 2, 100, huge);
                if (block == 20)
                    setPlain (p, "blend", 30.0f); // a lowered blend shows the dry path
                if (block == 30)
                    p.reset();
                p.processBlock (audio, m);
                ASSERT_EQ (testing_signals::firstBadSample (audio), "") << "block " << block;
                if (block > 12)
                {
                    ASSERT_LT (audio.getMagnitude (0, 256), 8.0f) << "block " << block;
                }
            }
        }
}

// A raw value far out of range when the host prepares the plug-in is clamped
// from the first sample, as it is in every later block.
TEST_F (ProcessorFixture, OutOfRangeValuesAtPreparationAreClamped)
{
    for (const auto& [drive, blendValue] : { std::pair { 1.0e4f, 100.0f }, { 50.0f, 1.0e9f }, { 50.0f, -1.0e9f } })
    {
        SCOPED_TRACE (testing::Message() << "drive " << drive << ", blend " << blendValue);
        BrandleProcessor p;
        setRaw (p, "drive", drive);
        setRaw (p, "blend", blendValue);
        p.prepareToPlay (rate, 256);
        auto audio = testing_signals::pinkNoise (2, 256, 0.2f);
        juce::MidiBuffer m;
        p.processBlock (audio, m);
        ASSERT_EQ (testing_signals::firstBadSample (audio), "");
        EXPECT_LT (audio.getMagnitude (0, 256), 8.0f);
    }
}

TEST (ProcessorPrepare, HostilePreparationStillProcesses)
{
    for (double sampleRate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 8000.0, 384000.0 })
        for (int block : { 0, 1, 16384, std::numeric_limits<int>::max() })
        {
            BrandleProcessor p;
            p.prepareToPlay (sampleRate, block);
            auto audio = testing_signals::pinkNoise (2, 64, 0.2f);
            juce::MidiBuffer m;
            p.processBlock (audio, m);
            EXPECT_TRUE (testing_signals::allFiniteAndNormal (audio)) << sampleRate << " " << block;
        }
}
