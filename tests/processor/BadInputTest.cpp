/*
 * Feeds the processor what a misbehaving host could hand over: NaN, infinite, subnormal and huge
 * samples, parameter values out of range, unusable sample rates and a layout changed after
 * preparation. The tests set the layout and raw values around prepareToPlay, then process blocks
 * in place and inspect the same buffer. Several keep one processor over many blocks, because a bad
 * value caught in a filter or delay line may show up only later. Where the processor has to stand
 * aside, the output is compared with the input sample for sample.
 */
#include "ProcessorFixture.h"

#include <limits>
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
            // The layout has to be in place before prepareToPlay, which sets the processor up for
            // the channels it finds then.
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (mono));
        }
        p.prepareToPlay (rate, 256);
        const float rawValues[] = { 50.0f, nan, inf, -inf, -1e9f, 1e9f, 0.0f };
        // step runs from 1 to 49 for each channel count. It seeds the noise and sends every fifth
        // block through bypass, so both entry points work on the state the other one left.
        int step = 0;
        for (int n : { 0, 1, 7, 32, 255, 256, 4096 })
            for (float raw : rawValues)
            {
                SCOPED_TRACE (testing::Message() << "channels " << channels << " n " << n << " raw " << raw);
                setRaw (p, "drive", raw);
                // At drive 50 the blend becomes 30, so the ordinary value mixes in the dry path as
                // well. A NaN compares unequal to 50 and is passed on as it is.
                setRaw (p, "blend", raw == 50.0f ? 30.0f : raw);
                setRaw (p, "page", raw);
                auto audio = testing_signals::pinkNoise (channels, n, 0.2f, ++step);
                // Index 3 is the highest one written, so blocks of 0 and 1 stay plain noise. In
                // mono, channels - 1 is 0 and the NaN and the infinity share a channel.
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
                // These values outlive the block, so a NaN could stick in them even when the audio
                // itself has been scrubbed.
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
        // One sample more than the capacity of 4096, which a preparation for 256 already gives;
        // the 4096 blocks above are within it.
        auto over = testing_signals::pinkNoise (2, 4097, 0.2f);
        const auto original = over;
        // The first entry names std::tuple and so fixes the element type; the plain braces after
        // it convert to that type.
        for (const auto& [channel, index, value] : { std::tuple { 0, 10, nan }, { 1, 20, inf }, { 0, 30, 1e-40f },
                                                    { 1, 40, 3.0e38f } })
            over.setSample (channel, index, value);
        juce::MidiBuffer m;
        p.processBlock (over, m);
        ASSERT_EQ (testing_signals::firstBadSample (over), "");
        // A NaN becomes exactly 0, while a finite sample that is too large is limited: 3.0e38 has
        // to come back within zr::Stage::maxSample.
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
                // Block 5 is odd, so the sample lands in channel 1, at 5 * 256 + 100 = 1380 from
                // the start.
                if (block == 5)
                    audio.setSample (block % 2, 100, huge);
                if (block == 20)
                    setPlain (p, "blend", 30.0f); // a lowered blend shows the dry path
                if (block == 30)
                    p.reset();
                p.processBlock (audio, m);
                ASSERT_EQ (testing_signals::firstBadSample (audio), "") << "block " << block;
                // Blocks 5 to 12 need only be finite, which gives the circuit about 40 ms to
                // settle. From block 13 on the peak must be under 8 again, also after the blend
                // change and the reset.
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
        // Written before prepareToPlay, so the preparation itself meets these values. The blend's
        // weight is 0.01 * blend: unclamped, 1.0e9 would scale the circuit's output by 1.0e7, far
        // past the limit of 8 below.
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

// One rule for the rates it runs at: within it the circuit plays; outside it
// (zero, subnormal, tiny, huge, not a number) the audio passes through
// scrubbed, as before any preparation, also after a good preparation. Never
// a sample that is not finite.
TEST (ProcessorPrepare, RatesOutsideTheRulePassAudioThroughScrubbed)
{
    const double denormal = std::numeric_limits<double>::denorm_min();
    // Both limits belong to the range that plays, and 0.1 % above the upper one is already
    // refused. NaN fails every ordered comparison, so a check for "too low or too high" alone
    // would let it in.
    const struct
    {
        double rate;
        bool plays;
    } cases[] = {
        { 0.0, false },
        { denormal, false },
        { 1.0e-310, false },
        { 1.0e-30, false },
        { 0.5, false },
        { 1.0, false },
        { 999.0, false },
        { BrandleProcessor::minSampleRate, true },
        { 8000.0, true },
        { 384000.0, true },
        { BrandleProcessor::maxSampleRate, true },
        { BrandleProcessor::maxSampleRate * 1.001, false },
        { 1.0e10, false },
        { 1.0e300, false },
        { std::numeric_limits<double>::max(), false },
        { std::numeric_limits<double>::infinity(), false },
        { -std::numeric_limits<double>::infinity(), false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { -48000.0, false },
    };
    for (const auto& c : cases)
        for (bool preparedBefore : { false, true })
            for (int block : { 0, 1, 256, std::numeric_limits<int>::max() })
            {
                SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << block << (preparedBefore ? ", after 48 kHz" : ""));
                BrandleProcessor p;
                setRaw (p, "drive", 80.0f);
                if (preparedBefore)
                    p.prepareToPlay (48000.0, 256);
                // The announced block size must not decide the outcome: at a good rate the 64
                // samples below have to play even after an announcement of 0, 1 or the largest
                // int.
                p.prepareToPlay (c.rate, block);
                auto input = testing_signals::pinkNoise (2, 64, 0.2f);
                input.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
                auto audio = input;
                juce::MidiBuffer m;
                p.processBlock (audio, m);
                ASSERT_TRUE (testing_signals::allFiniteAndNormal (audio));
                // NaN never equals itself, so the reference gets the 0 that scrubbing leaves there
                // before the two are compared.
                input.setSample (1, 7, 0.0f);
                bool passedThrough = true;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        passedThrough = passedThrough && audio.getSample (ch, i) == input.getSample (ch, i);
                // Exact equality means the circuit did not run; at drive 80 it has to change at
                // least one of the 128 samples.
                EXPECT_EQ (passedThrough, ! c.plays);
            }
}

// A layout changed without a new preparation: the channels the preparation
// knows play, every other one passes through scrubbed.
TEST (ProcessorPrepare, ALayoutChangedWithoutPreparingScrubsEveryChannel)
{
    const auto layoutOf = [] (const juce::AudioChannelSet& set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    };
    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "playing");
        BrandleProcessor p;
        // Prepared for one channel and then widened to two, so channel 1 reaches the processor
        // without having been part of the preparation.
        ASSERT_TRUE (p.setBusesLayout (layoutOf (juce::AudioChannelSet::mono())));
        p.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (p.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo())));
        // Later blocks would reveal a NaN or infinity that an earlier one left in the state.
        for (int b = 0; b < 4; ++b)
        {
            auto audio = testing_signals::pinkNoise (2, 256, 0.2f);
            for (int ch = 0; ch < 2; ++ch)
            {
                audio.setSample (ch, 10, std::numeric_limits<float>::quiet_NaN());
                audio.setSample (ch, 20, std::numeric_limits<float>::infinity());
                audio.setSample (ch, 30, 1.0e-42f);
            }
            juce::MidiBuffer m;
            if (bypassed)
                p.processBlockBypassed (audio, m);
            else
                p.processBlock (audio, m);
            ASSERT_TRUE (testing_signals::allFiniteAndNormal (audio)) << "block " << b;
        }
    }
}
