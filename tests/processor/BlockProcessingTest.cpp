/*
 * Pins down how the processor moves from block to block: how it takes up new values, crossfades
 * between pages, ramps the drive, refuses blocks of the wrong size and treats the caller's buffer
 * while it works. The tests run a processor and read its internal counters through probes, or
 * compare its output with that of a separately prepared zr::Stage or a second processor. A stage's
 * state depends on the input it has seen, so a twin must get the same blocks in the same order
 * before the two can match. The counts assume 48 kHz: 1440 samples for a page fade and 960 for a
 * drive ramp.
 */
#include "ProcessorFixture.h"
#include "stages/StageProbe.h"

#include <atomic>
#include <thread>

using namespace processor_testing;

namespace
{
// A stage prepared exactly like the processor's stage k.
struct Twin
{
    zr::Stage stage;
    Twin (int k, int block, int channels = 2) { stage.prepare (k, rate, block, channels); }
};

// Compares for exact equality, with no tolerance. A failed ASSERT leaves only this helper, so the
// calling test carries on after the first difference.
void expectEqualBuffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}
} // namespace

TEST_F (ProcessorFixture, FirstBlockAfterPrepareAdoptsThePageWithoutTransitions)
{
    // Set before prepare(), so the processor starts on page 2 and has no earlier page to fade
    // from.
    setPlain (processor, "page", 2.0f);
    setPlain (processor, "drive", 40.0f);
    prepare();
    EXPECT_EQ (probe.currentPage(), 2);

    auto audio = signal (512);
    auto expected = audio;
    process (audio);
    EXPECT_EQ (probe.pageFadeRemaining(), 0);
    EXPECT_EQ (probe.duckRemaining(), 0);
    EXPECT_EQ (probe.resumeFadeRemaining(), 0);

    Twin well (2, 512);
    // Exact equality with the bare stage also shows that no dry signal is mixed in at the
    // fixture's blend.
    well.stage.process (expected, driveOf (processor), true);
    expectEqualBuffers (audio, expected, 2, 512);
}

// Hosts set their values after preparing (LV2 ports before the first run,
// CLAP values in the first block, a state loaded after activation): the first
// block plays them as an instance prepared with them would, with no ramp
// from the defaults; so does the first block after a reset.
TEST (FirstBlock, PlaysValuesSetAfterPreparationAsIfPreparedWithThem)
{
    // 0.2 s is 9600 samples, which is 37 blocks of 256 and a last one of 128, so run() also covers
    // a short final block.
    const auto music = testing_signals::programme (rate, 0.2, 3);
    const auto run = [&] (BrandleProcessor& p) {
        auto out = music;
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            // The view refers to the memory of out, so processing it writes the result straight
            // into the buffer that is returned.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (256, out.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        return out;
    };
    const auto setValues = [] (BrandleProcessor& p) {
        setPlain (p, "page", 1.0f);
        setPlain (p, "drive", 70.0f);
        setPlain (p, "blend", 60.0f);
    };
    for (const bool afterReset : { false, true })
    {
        SCOPED_TRACE (afterReset ? "set after a reset" : "set after preparation");
        BrandleProcessor preparedWith, setAfter;
        setValues (preparedWith);
        preparedWith.prepareToPlay (rate, 256);
        setAfter.prepareToPlay (rate, 256);
        if (afterReset)
        {
            // A whole run leaves history in the circuits. reset() has to clear it completely, or
            // the comparison with the fresh instance fails.
            run (setAfter);
            setAfter.reset();
        }
        setValues (setAfter);
        const auto expected = run (preparedWith), played = run (setAfter);
        // Differences are counted rather than asserted one by one, so a failure shows how much of
        // the signal is affected.
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < music.getNumSamples(); ++i)
                differing += played.getSample (c, i) != expected.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (ProcessorFixture, PageChangeCrossfadesFromTheOldStageOverThirtyMilliseconds)
{
    setPlain (processor, "drive", 60.0f);
    prepare();
    const float drive = driveOf (processor);
    // The twins stand for the page being left and the page being entered; the remaining stage is
    // not heard in this test.
    Twin rare (0, 512), well (2, 512);

    // The same history on the twins: Rare heard, Well observing.
    for (int b = 0; b < 3; ++b)
    {
        auto audio = signal (512, b);
        auto copy = audio;
        process (audio);
        rare.stage.process (copy, drive, true);
        // A stage that is not heard still follows the input through observe(). Without this the
        // twin would enter the crossfade with a different state from the processor's stage.
        well.stage.observe (signal (512, b), 2, 512);
    }

    setPlain (processor, "page", 2.0f);
    const auto input = signal (512, 42);
    auto audio = input;
    process (audio);
    EXPECT_EQ (probe.previousPage(), 0);
    EXPECT_EQ (probe.currentPage(), 2);
    // 30 ms at 48 kHz is 1440 samples. The block that brings the change already uses up 512 of
    // them, which leaves 928.
    EXPECT_EQ (probe.pageFadeLength(), 1440);
    EXPECT_EQ (probe.pageFadeRemaining(), 1440 - 512);
    EXPECT_EQ (probe.duckRemaining(), 0);

    // The old stage goes on with the full input, while the input of the new one rises from 0 over
    // 240 samples (5 ms): the factor is 0 at sample 0, 0.5 at 120 and 1 from 240 on.
    auto oldOut = input, newOut = input;
    rare.stage.process (oldOut, drive, true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 240; ++i)
            newOut.setSample (c, i, newOut.getSample (c, i) * (1.0f - float (240 - i) / 240.0f));
    well.stage.process (newOut, drive, true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            // The weight of the new page is 0 at sample 0 and about 0.355 at sample 511, so this
            // block ends with the old page still the louder part of the mix.
            const float a = 1.0f - float (1440 - i) / 1440.0f;
            ASSERT_FLOAT_EQ (audio.getSample (c, i), newOut.getSample (c, i) * a + oldOut.getSample (c, i) * (1.0f - a))
                << c << " " << i;
        }
    // With weight 0 for the new page, the first sample is the old stage's exactly, so the fade
    // starts without a jump.
    EXPECT_EQ (audio.getSample (0, 0), oldOut.getSample (0, 0));

    // The crossfade carries on over the next blocks, then Well alone is heard.
    auto next = signal (512, 43);
    process (next);
    EXPECT_EQ (probe.pageFadeRemaining(), 1440 - 1024);
    // 416 samples of the fade are left for a block of 512, so it ends inside this block and the
    // counter stops at 0.
    process (next);
    EXPECT_EQ (probe.pageFadeRemaining(), 0);
}

// What a listener hears when the page changes: the old circuit is gone within
// 30 ms (after that, the output is the same whichever page it came from), and
// nothing clicks on the way (no step larger than the music's own).
TEST (PageChange, FadesWithinThirtyMillisecondsWithoutAClick)
{
    // The change comes at sample 40 * 256 = 10240 and the fade is over at 11680, which leaves 2656
    // of the 14336 samples to compare.
    constexpr int block = 256, before = 40, after = 16, fadeSamples = int (0.03 * rate);
    const struct
    {
        // otherFrom is the third page: a second run starts there and changes to the same target at
        // the same sample, so what still differs afterwards comes from the page left behind.
        int from, otherFrom, to;
    } cases[] = { { 0, 1, 2 }, { 2, 0, 1 }, { 1, 2, 0 } };

    const auto play = [&] (int from, int to) {
        BrandleProcessor processor;
        processor.setPlain ("drive", 70.0f);
        processor.setPlain ("page", (float) from);
        processor.prepareToPlay (rate, block);
        juce::AudioBuffer<float> out (2, (before + after) * block);
        juce::MidiBuffer midi;
        for (int b = 0; b < before + after; ++b)
        {
            if (b == before)
                processor.setPlain ("page", (float) to);
            juce::AudioBuffer<float> audio (2, block);
            // A sine of about 220 Hz whose phase runs on across blocks, so the input has no step
            // of its own at a block edge. The second channel is shifted by half a radian.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, 0.3f * std::sin (0.0288f * float (b * block + i) + 0.5f * float (c)));
            processor.processBlock (audio, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * block, audio, c, 0, block);
        }
        return out;
    };
    const auto largestStep = [] (const juce::AudioBuffer<float>& x, int start, int end) {
        float most = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = start + 1; i < end; ++i)
                most = std::max (most, std::abs (x.getSample (c, i) - x.getSample (c, i - 1)));
        return most;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to);
        const auto heard = play (c.from, c.to), fromElsewhere = play (c.otherFrom, c.to);
        const int change = before * block, settled = change + fadeSamples;
        // Halfway through the fade the two runs must still differ; otherwise the equality demanded
        // after it would prove nothing.
        EXPECT_NE (heard.getSample (0, settled - fadeSamples / 2), fromElsewhere.getSample (0, settled - fadeSamples / 2));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < heard.getNumSamples(); ++i)
                ASSERT_EQ (heard.getSample (ch, i), fromElsewhere.getSample (ch, i)) << i;

        // The reference is the larger step of two calm stretches, the 8 blocks before the change
        // and everything after the fade, because the two pages may differ in loudness.
        const float steady = std::max (largestStep (heard, change - 8 * block, change), largestStep (heard, settled, heard.getNumSamples()));
        // largestStep compares from start + 1 on, so starting at change - 1 includes the step from
        // the last old sample to the first one after the change.
        EXPECT_LE (largestStep (heard, change - 1, settled), 1.25f * steady);
    }
}

TEST_F (ProcessorFixture, PageChangeDuringACrossfadeRestartsBothFades)
{
    prepare (256);
    auto audio = signal (256);
    process (audio);
    setPlain (processor, "page", 1.0f);
    process (audio);
    EXPECT_EQ (probe.pageFadeRemaining(), 1440 - 256);

    setPlain (processor, "page", 2.0f);
    auto small = signal (100);
    process (small);
    // The new fade runs from page 1, the target of the interrupted one, and page 0 drops out. The
    // duck, which stays at 0 in a plain page change, now runs too, with 140 of its 240 samples
    // left.
    EXPECT_EQ (probe.previousPage(), 1);
    EXPECT_EQ (probe.currentPage(), 2);
    EXPECT_EQ (probe.pageFadeRemaining(), 1440 - 100);
    EXPECT_EQ (probe.duckRemaining(), 240 - 100);
}

TEST_F (ProcessorFixture, OnlyTheThirdStageObservesDuringACrossfade)
{
    prepare();
    auto audio = signal (512);
    process (audio);
    // Page 0 is heard in the first block, so it processes while the other two observe.
    const int observed[3] = { zr::probe (probe.stage (0)).observeCount, zr::probe (probe.stage (1)).observeCount, zr::probe (probe.stage (2)).observeCount };
    EXPECT_EQ (observed[0], 0);
    EXPECT_EQ (observed[1], 1);

    // From here pages 0 and 2 both process for the crossfade, so only the count of stage 1 goes
    // up.
    setPlain (processor, "page", 2.0f);
    process (audio);
    EXPECT_EQ (zr::probe (probe.stage (0)).observeCount, 0);
    EXPECT_EQ (zr::probe (probe.stage (1)).observeCount, 2);
    EXPECT_EQ (zr::probe (probe.stage (2)).observeCount, 1);

    // The fade lasts for three blocks of 512, leaving 928, 416 and then 0, and Rare is still
    // needed in the third.
    process (audio);
    process (audio);
    EXPECT_EQ (zr::probe (probe.stage (0)).observeCount, 0);
    process (audio); // crossfade over: Rare observes again
    EXPECT_EQ (zr::probe (probe.stage (0)).observeCount, 1);
}

TEST_F (ProcessorFixture, DriveRampRunsTheStageEveryThirtyTwoSamples)
{
    prepare (100);
    auto audio = signal (100);
    process (audio);
    // Taken once and read again after later blocks: its fields follow the live stage, so
    // clockAtBlockStart shows where the latest call to the stage began.
    auto loudness = zr::probe (zr::probe (probe.stage (0)).loudness);
    EXPECT_EQ (loudness.clockAtBlockStart, 0u); // steady: one call for the block

    setPlain (processor, "drive", 50.0f);
    process (audio);
    EXPECT_TRUE (probe.driveRamping());
    EXPECT_EQ (loudness.clock, 200u);
    // The second block starts at clock 100, so the last of its four calls begins at 100 + 3 * 32 =
    // 196.
    EXPECT_EQ (loudness.clockAtBlockStart, 196u); // 32, 32, 32 and 4

    // 20 ms is 960 samples: the ramp ends inside the tenth block, which is still cut up.
    for (int b = 0; b < 9; ++b)
        process (audio);
    EXPECT_FALSE (probe.driveRamping());
    // Ten ramped blocks follow the steady one, so the clock stands at 1100 and the last call of 4
    // samples began at 1096. The next block is steady again and starts at 1100 in one call.
    EXPECT_EQ (loudness.clockAtBlockStart, 1096u);
    EXPECT_FLOAT_EQ (zr::probe (probe.stage (0)).driveCurve, std::pow (driveOf (processor), 1.8f));
    process (audio);
    EXPECT_EQ (loudness.clockAtBlockStart, 1100u);
}

TEST_F (ProcessorFixture, DriveTargetWithinToleranceStartsNoRamp)
{
    setPlain (processor, "drive", 50.0f);
    prepare();
    auto audio = signal (512);
    // In float this lands just above 50, at about 50.0000076, so the target does change but by too
    // little to start a ramp. 50.01 is enough.
    setRaw (processor, "drive", 50.0f * (1.0f + 1e-7f));
    process (audio);
    EXPECT_FALSE (probe.driveRamping());
    setRaw (processor, "drive", 50.01f);
    process (audio);
    EXPECT_TRUE (probe.driveRamping());
}

TEST_F (ProcessorFixture, PageValuesAreTruncatedAndClamped)
{
    prepare();
    // The rows run on one processor and their order matters: 1e30 leaves it on page 2, which is
    // the page the NaN then has to keep. 1e30 does not fit an int, so the value must be limited
    // before it is converted.
    const struct
    {
        float raw;
        int page;
    } cases[] = { { 2.7f, 2 }, { 0.99f, 0 }, { 1.0f, 1 }, { 7.0f, 2 }, { -3.0f, 0 }, { 1e30f, 2 },
                  { std::numeric_limits<float>::quiet_NaN(), 2 } /* keeps the page it had */ };
    for (const auto& c : cases)
    {
        setRaw (processor, "page", c.raw);
        auto audio = signal (64);
        process (audio);
        EXPECT_EQ (probe.currentPage(), c.page) << c.raw;
        EXPECT_TRUE (testing_signals::allFiniteAndNormal (audio));
    }
}

TEST_F (ProcessorFixture, RefusedBlocksChangeNothing)
{
    prepare (256);
    ASSERT_EQ (probe.capacity(), 4096);
    // One accepted block gives the counters known values: stage 1 has observed once, and that
    // count must not move below.
    auto warm = signal (256);
    process (warm);
    const int count = processor.blockCount.load();
    const float heat = processor.heat.load();

    for (int n : { 0, 4097 })
    {
        auto audio = signal (n);
        const auto original = audio;
        // A refused block must not take up the new page either, so page 0 stays current although
        // the parameter already says 1.
        setPlain (processor, "page", 1.0f);
        process (audio);
        bypass (audio);
        expectEqualBuffers (audio, original, 2, n);
        EXPECT_EQ (processor.blockCount.load(), count);
        EXPECT_EQ (processor.heat.load(), heat);
        EXPECT_EQ (probe.currentPage(), 0);
        EXPECT_EQ (zr::probe (probe.stage (1)).observeCount, 1);
    }

    // Exactly at capacity the block is accepted, and it is counted once.
    auto full = signal (4096);
    process (full);
    EXPECT_EQ (processor.blockCount.load(), count + 1);
}

// Hosts that hand over their own buffers to work in place (the app under an
// audio server) may have them read while the block is being made: only the
// host's input or finished samples may be there, whatever the factor and
// whether the host bypasses.
TEST_F (ProcessorFixture, TheHostsBufferOnlyEverHoldsItsInputOrFinishedSamples)
{
    constexpr int block = 4096;
    for (const int factor : { 2, 16 })
        for (const bool bypassed : { false, true })
        {
            SCOPED_TRACE (testing::Message() << factor << "x" << (bypassed ? ", bypassed" : ""));
            // The factor is set before prepare(), so the preparation that follows is made for it.
            processor.setOversampling (factor);
            setPlain (processor, "drive", 100.0f);
            setPlain (processor, "page", 2.0f);
            prepare (block);
            juce::AudioBuffer<float> audio (2, block);
            double phase = 0.0;
            // Refills the shared buffer with a sine that continues from the previous block,
            // processes it in place and returns the peak of the finished samples.
            const auto playBlock = [&] (bool bypass) {
                for (int i = 0; i < block; ++i, phase += 2.0 * M_PI * 220.0 / rate)
                    for (int c = 0; c < 2; ++c)
                        audio.setSample (c, i, 0.5f * (float) std::sin (phase));
                if (bypass)
                    processor.processBlockBypassed (audio, midi);
                else
                    process (audio);
                return audio.getMagnitude (0, block);
            };
            // Keeps the peak of the last of these blocks, since its samples are still in the
            // buffer when the reader starts.
            float finished = 0.0f;
            for (int b = 0; b < 8; ++b)
                finished = playBlock (false);

            std::atomic<bool> done { false }, reading { false };
            float seen = 0.0f;
            std::thread reader ([&] {
                reading.store (true);
                // volatile makes each access a real read from memory, so the loop sees the buffer
                // change while a block is being made.
                const volatile float* channels[2] = { audio.getReadPointer (0), audio.getReadPointer (1) };
                while (! done.load (std::memory_order_relaxed))
                    for (const auto* channel : channels)
                        for (int i = 0; i < block; ++i)
                            seen = std::max (seen, std::abs ((float) channel[i]));
            });
            // Without this wait the blocks below could be over before the reader has looked at any
            // of them.
            while (! reading.load())
                std::this_thread::yield();
            // The first two blocks always play, so in the bypassed case the reader also watches
            // the change into bypass.
            for (int b = 0; b < 12; ++b)
                finished = std::max (finished, playBlock (bypassed && b >= 2));
            done.store (true);
            // seen is a plain float; joining the thread first makes its final value visible here.
            reader.join();
            EXPECT_LE (seen, std::max (finished, 0.5f)); // 0.5: the input's own peak
        }
}
