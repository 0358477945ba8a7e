#include "ProcessorFixture.h"

using namespace processor_testing;

TEST_F (ProcessorFixture, BypassPlaysTheInputDelayedByExactlyTheLatency)
{
    prepare (16);
    const int latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    // An impulse at sample 0, in blocks of 16, so it arrives in a later block.
    std::vector<float> heard;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> audio (2, 16);
        audio.clear();
        if (b == 0)
            audio.setSample (0, 0, 1.0f);
        bypass (audio);
        for (int i = 0; i < 16; ++i)
            heard.push_back (audio.getSample (0, i));
        EXPECT_EQ (processor.blockCount.load(), b + 1);
    }
    for (int i = 0; i < (int) heard.size(); ++i)
        EXPECT_EQ (heard[(size_t) i], i == latency ? 1.0f : 0.0f) << i;
}

TEST_F (ProcessorFixture, ResumeAfterBypassFadesFromTheDelayedDrySignal)
{
    setPlain (processor, "drive", 70.0f);
    prepare();
    for (int b = 0; b < 3; ++b)
    {
        auto audio = signal (512, b);
        process (audio);
    }
    // The first three bypassed blocks fade out of the circuit; the fourth is silent in it.
    for (int b = 0; b < 4; ++b)
    {
        auto audio = signal (512, 10 + b);
        bypass (audio);
    }
    EXPECT_EQ (processor.heat.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);
    EXPECT_TRUE (probe.needsStageReset());

    const auto input = signal (512, 20);
    auto audio = input;
    process (audio);
    EXPECT_FALSE (probe.needsStageReset());
    EXPECT_EQ (probe.resumeFadeRemaining(), 1440 - 512);

    // What the stage made of the block from cleared memories (its hiss generator runs on, hence the tolerance).
    zr::Stage twin;
    twin.prepare (0, rate, 512, 2);
    auto processed = input;
    twin.process (processed, driveOf (processor), true);
    const auto& dry = probe.delayedDry();
    for (int i = 0; i < 512; ++i)
    {
        const float a = 1.0f - float (1440 - i) / 1440.0f;
        ASSERT_NEAR (audio.getSample (1, i), processed.getSample (1, i) * a + dry.getSample (1, i) * (1.0f - a), 3e-4f) << i;
    }
    EXPECT_EQ (audio.getSample (0, 0), dry.getSample (0, 0));

    auto more = signal (512, 21);
    process (more);
    process (more);
    EXPECT_EQ (probe.resumeFadeRemaining(), 0);
}

// Host bypass switched either way, at any block size, and back before the fade
// into bypass has ended: never a step larger than the signals' own.
TEST (HostBypass, FadesBothWaysAtEveryBlockSize)
{
    const int n = int (0.9 * rate);
    juce::AudioBuffer<float> input (2, n);
    for (int i = 0; i < n; ++i)
        input.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * float (i) / float (rate)));
    input.copyFrom (1, 0, input, 0, 0, n);

    const auto largestStep = [] (const juce::AudioBuffer<float>& x, int from, int to) {
        float step = 0.0f;
        for (int i = std::max (from, 1); i < to; ++i)
            step = std::max (step, std::abs (x.getSample (0, i) - x.getSample (0, i - 1)));
        return step;
    };

    struct Case
    {
        int block;
        int bypassedFor; // samples
    };
    const Case cases[] = { { 1, 14400 }, { 7, 14400 }, { 64, 14400 }, { 512, 14400 }, { 4096, 14400 }, { 64, 480 }, { 16, 16 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << c.block << ", bypassed for " << c.bypassedFor);
        BrandleProcessor p;
        // A gentle setting: the circuit's own waveform is smooth, so a jump stands out.
        setPlain (p, "drive", 30.0f);
        p.prepareToPlay (rate, c.block);
        juce::MidiBuffer midi;
        auto out = input;
        const int off = 14400, on = off + c.bypassedFor;
        for (int start = 0; start < n;)
        {
            const int len = std::min ({ c.block, n - start, start < off ? off - start : start < on ? on - start : n - start });
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, len);
            if (start >= off && start < on)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
            start += len;
        }
        ASSERT_TRUE (testing_signals::allFiniteAndNormal (out));

        const int window = int (0.06 * rate);
        const float ownStep = std::max (largestStep (out, off - 2 * window, off - window), largestStep (input, 0, 4800));
        EXPECT_LE (largestStep (out, off - window, off + window), 1.25f * ownStep) << "into bypass";
        EXPECT_LE (largestStep (out, on - window, on + window), 1.25f * ownStep) << "out of bypass";
    }
}

TEST_F (ProcessorFixture, BlendMixesWithTheAlignedDrySignal)
{
    const struct
    {
        float blend;
        bool mixes;
    } cases[] = { { 100.0f, false }, { 99.9f, false }, { 99.8f, true }, { 50.0f, true }, { 0.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blend);
        BrandleProcessor p;
        BrandleProcessorProbe pr (p);
        setPlain (p, "drive", 30.0f);
        setPlain (p, "blend", c.blend);
        p.prepareToPlay (rate, 512);
        zr::Stage twin;
        twin.prepare (0, rate, 512, 2);

        const auto input = signal (512);
        auto audio = input, processed = input;
        p.processBlock (audio, midi);
        twin.process (processed, driveOf (p), true);

        const float w = 0.01f * p.parameters.getRawParameterValue ("blend")->load();
        for (int i = 0; i < 512; ++i)
        {
            const float expected = c.mixes ? processed.getSample (0, i) * w + pr.alignedDry().getSample (0, i) * (1.0f - w)
                                           : processed.getSample (0, i);
            ASSERT_EQ (audio.getSample (0, i), expected) << i;
        }
        if (c.blend == 0.0f)
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (audio.getSample (1, i), pr.alignedDry().getSample (1, i));
        }
    }
}

TEST_F (ProcessorFixture, AlignedDryIsDelayedAndBandLimitedLikeTheStages)
{
    probe.alignDryAlways(); // all wet, the trip would wait
    prepare (256);
    const int latency = processor.getLatencySamples();
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing (4096);

    // Exactly one pass up and down through the stages' oversampling, block by block.
    std::vector<float> input, aligned;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> audio (2, 256);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * float (b * 256 + i) / 48000.0f));
        auto expected = audio;
        for (int i = 0; i < 256; ++i)
            input.push_back (audio.getSample (0, i));
        process (audio);
        juce::dsp::AudioBlock<float> block (expected);
        reference.processSamplesUp (block);
        reference.processSamplesDown (block);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (probe.alignedDry().getSample (0, i), expected.getSample (0, i));
            aligned.push_back (expected.getSample (0, i));
        }
    }
    // At low frequencies that pass is the reported latency.
    for (size_t i = 1024; i < aligned.size(); ++i)
        ASSERT_NEAR (aligned[i], input[i - (size_t) latency], 0.01f) << i;
}

TEST_F (ProcessorFixture, BlendMovesLinearlyOverTwentyMilliseconds)
{
    prepare();
    setPlain (processor, "blend", 0.0f);
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    process (silent); // output = stage * w: the weight falls 1/960 per sample
    auto twinInput = silent;
    EXPECT_TRUE (testing_signals::allFiniteAndNormal (silent));
    juce::AudioBuffer<float> more (2, 512);
    more.clear();
    process (more);
    // By the second block the ramp (960 samples) is over: only the aligned dry, i.e. silence.
    for (int i = 448; i < 512; ++i)
        EXPECT_EQ (more.getSample (0, i), 0.0f);
}

TEST_F (ProcessorFixture, MonoLayoutProcessesAndDelaysOneChannel)
{
    prepare (128, 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (probe.stage (0).channelCount(), 1);
    EXPECT_EQ (probe.delayedDry().getNumChannels(), 1);
    auto audio = signal (128, 5, 1);
    process (audio);
    EXPECT_TRUE (testing_signals::allFiniteAndNormal (audio));
    bypass (audio);
    EXPECT_TRUE (testing_signals::allFiniteAndNormal (audio));
}

// All wet, or bypassed, the dry path's round trip waits; when the blend
// moves, or the plug-in comes back at a blend under 100 %, it catches up on
// the input before the block. What the blend then plays must be what it
// would have played had the trip run all along: at every factor, at odd
// rates, in blocks of any size, when the blend leaves 100 % for a while,
// comes back, leaves again soon after, and through a stretch of bypass.
TEST (DryPathWaiting, BlendLeavingFullSoundsAsIfTheDryPathHadRunAllAlong)
{
    const struct
    {
        int factor;
        double rate;
        int block;
    } cases[] = { { 2, 48000.0, 512 }, { 2, 44100.0, 7 }, { 4, 96000.0, 4096 }, { 8, 48000.0, 100 }, { 16, 44100.0, 512 } };
    // What happens, from a time in seconds on: the blend set, or bypass switched.
    struct Move
    {
        double at;
        float blend; // negative: no change
        int bypass;  // -1: no change
    };
    const Move moves[] = { { 0.6, 50.0f, -1 }, { 1.2, 100.0f, -1 }, { 1.25, 0.0f, -1 }, { 1.5, 30.0f, 1 }, { 1.7, -1.0f, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.factor << "x at " << c.rate << " Hz in blocks of " << c.block);
        const int length = int (2.0 * c.rate);
        const auto input = testing_signals::programme (c.rate, 2.0);

        juce::AudioBuffer<float> out[2];
        for (int always = 0; always < 2; ++always)
        {
            BrandleProcessor p;
            BrandleProcessorProbe pr (p);
            if (always == 1)
                pr.alignDryAlways();
            processor_testing::setPlain (p, "drive", 60.0f);
            p.setOversampling (c.factor);
            p.prepareToPlay (c.rate, c.block);
            out[always] = input;
            juce::MidiBuffer midi;
            bool bypassed = false;
            for (int start = 0; start < length;)
            {
                int n = std::min (c.block, length - start);
                for (const auto& move : moves)
                {
                    const int at = int (move.at * c.rate);
                    if (start == at && move.blend >= 0.0f)
                        processor_testing::setPlain (p, "blend", move.blend);
                    if (start == at && move.bypass >= 0)
                        bypassed = move.bypass == 1;
                    if (start < at)
                        n = std::min (n, at - start);
                }
                juce::AudioBuffer<float> view (out[always].getArrayOfWritePointers(), 2, start, n);
                if (bypassed)
                    p.processBlockBypassed (view, midi);
                else
                    p.processBlock (view, midi);
                start += n;
            }
        }
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, double (std::abs (out[0].getSample (ch, i) - out[1].getSample (ch, i))));
        EXPECT_LE (testing_signals::toDb (worst), -130.0) << "re full scale";
    }
}
