#include "ProcessorFixture.h"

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

    // One sample over capacity passes through as the host gave it.
    BrandleProcessor p;
    p.prepareToPlay (rate, 256);
    auto over = testing_signals::pinkNoise (2, 4097, 0.2f);
    const auto original = over;
    juce::MidiBuffer m;
    p.processBlock (over, m);
    for (int i = 0; i < 4097; ++i)
        ASSERT_EQ (over.getSample (1, i), original.getSample (1, i));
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
