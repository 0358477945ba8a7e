/*
 * Runs whole stages through their life: prepare, process, observe, moveHissTo and reset. Two
 * stages prepared alike are often fed the same audio in different ways, and their outputs compared
 * sample by sample, which works because the hiss is drawn from a repeatable generator. Other tests
 * read counters and measurements through probe before and after a call. Audio is processed in
 * place, so a test that needs the input afterwards keeps a copy.
 */
#include "TestSignals.h"
#include "stages/Maths.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
    // A stage that was never prepared must leave the audio bit for bit as it was, so the
    // comparison is exact.
    Stage unprepared;
    auto buffer = noiseBuffer (2, 64);
    const auto original = buffer;
    unprepared.process (buffer, 0.5f, true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));

    Stage stage;
    stage.prepare (2, 48000.0, 64, 2);
    // 5 is a marker: if an empty block got far enough to restart or add to the count, it would
    // change. The learner's clock staying at 0 shows that no input was measured either.
    probe (stage).slewHits = 5;
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    stage.process (empty, 1.0f, true);
    stage.process (noChannels, 1.0f, true);
    EXPECT_EQ (probe (stage).slewHits, 5);
    EXPECT_EQ (probe (probe (stage).loudness).clock, 0u);
}

TEST (StageLifecycle, PrepareClampsItsArguments)
{
    // Channels are held to 1 or 2 (6 becomes 2, 0 becomes 1) and the block size to at least 16 (4
    // and 1 become 16, 17 stays). Types 7 and -1, outside the table of circuits, both end up as
    // Hard.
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
        EXPECT_EQ (stage.circuit().shaper, c.expectedType);
        EXPECT_EQ (probe (stage).numChannels, c.expectedChannels);
        EXPECT_EQ (probe (stage).maxBlockSize, c.expectedBlock);
        EXPECT_EQ (probe (probe (stage).loudness).numChannels, c.expectedChannels);
        // The ramp holds one gain per sample of the largest block, so it has to follow the clamped
        // size and not the requested one.
        EXPECT_EQ ((int) probe (stage).gainRamp.size(), c.expectedBlock);
        EXPECT_EQ (probe (stage).oversampledRate, 88200.0);
    }
}

TEST (StageLifecycle, HissIsRepeatableAndDecorrelated)
{
    // Silence in gives the hiss alone: the same after every preparation, but
    // different on each channel and for each circuit.
    const auto hissOf = [] (int index) {
        Stage stage;
        stage.prepare (index, 48000.0, 256, 2);
        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        stage.process (audio, 0.5f, true);
        return audio;
    };
    // Normalised correlation: 1 for equal shapes, -1 for inverted ones, near 0 for unrelated
    // noise. A silent channel gives 0 / 0, which is NaN, and NaN is not less than 0.5, so the
    // checks below also fail if a channel has no hiss.
    const auto correlation = [] (const float* a, const float* b, int n) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = 0; i < n; ++i)
        {
            ab += double (a[i]) * b[i];
            aa += double (a[i]) * a[i];
            bb += double (b[i]) * b[i];
        }
        return ab / std::sqrt (aa * bb);
    };
    for (int index = 0; index < numCircuits; ++index)
    {
        SCOPED_TRACE (index);
        const auto hiss = hissOf (index), again = hissOf (index);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (hiss.getSample (1, i), again.getSample (1, i));
        // 256 samples of unrelated noise still correlate a little by chance, so the limit is a
        // loose 0.5 rather than something close to 0.
        EXPECT_LT (std::abs (correlation (hiss.getReadPointer (0), hiss.getReadPointer (1), 256)), 0.5);
        // The modulo compares the last circuit with the first.
        const auto other = hissOf ((index + 1) % numCircuits);
        EXPECT_LT (std::abs (correlation (hiss.getReadPointer (0), other.getReadPointer (0), 256)), 0.5);
    }
}

TEST (StageLifecycle, HissFollowsTheTimeline)
{
    // The seed after n draws, reached without drawing, is the generator's own.
    for (const std::int64_t draws : { 0, 1, 2, 3, 1000, 123457 })
    {
        // Each nextInt moves the seed on by one step, so drawing n times gives the reference for
        // the direct jump. With 0 draws the seed must come back unchanged.
        juce::Random drawn (908556);
        for (std::int64_t i = 0; i < draws; ++i)
            drawn.nextInt();
        EXPECT_EQ (randomSeedAfter (908556, draws), drawn.getSeed()) << draws << " draws";
    }

    // A stage moved to sample 512 of a timeline plays the hiss that a stage
    // playing from sample 0 plays there (once the hiss's own low-pass, which
    // starts cold, has caught up).
    const auto silence = [] {
        juce::AudioBuffer<float> audio (2, 256);
        audio.clear();
        return audio;
    };
    for (int index = 0; index < numCircuits; ++index)
    {
        SCOPED_TRACE (index);
        Stage fromStart, moved;
        fromStart.prepare (index, 48000.0, 256, 2);
        moved.prepare (index, 48000.0, 256, 2);
        auto played = silence();
        for (int block = 0; block < 3; ++block)
        {
            // The buffer is cleared for each block because process writes its output there;
            // otherwise the hiss of one block would be the input of the next. The third block
            // covers samples 512 to 767, which is where the other stage starts.
            played = silence();
            fromStart.process (played, 0.5f, true);
        }
        moved.moveHissTo (512);
        auto jumped = silence();
        moved.process (jumped, 0.5f, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 128; i < 256; ++i)
                ASSERT_NEAR (jumped.getSample (c, i), played.getSample (c, i), 1.0e-9f) << "channel " << c << ", sample " << i;
    }
}

TEST (StageLifecycle, LongBlocksSoundLikeTheirChunks)
{
    // A block longer than the stage was prepared for is run in chunks of its
    // size, so it sounds exactly as if the host had sent the chunks.
    const struct
    {
        // A size of 4 is raised to 16 by prepare, so 40 samples run as 16, 16 and a remainder of
        // 8. Only the last chunk may be shorter than the prepared size.
        int prepared, channels, length;
        std::vector<int> chunks;
    } cases[] = {
        { 512, 2, 1000, { 512, 488 } },
        { 4, 1, 40, { 16, 16, 8 } }, // never chunks shorter than the minimum
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        Stage whole, chunked;
        whole.prepare (1, 48000.0, c.prepared, c.channels);
        chunked.prepare (1, 48000.0, c.prepared, c.channels);
        auto once = noiseBuffer (c.channels, c.length);
        auto inChunks = once;
        whole.process (once, 0.5f, true);
        int start = 0;
        for (int n : c.chunks)
        {
            // The view refers to the memory of inChunks from start onwards and copies nothing, so
            // processing it writes the result straight into inChunks.
            juce::AudioBuffer<float> view (inChunks.getArrayOfWritePointers(), c.channels, start, n);
            chunked.process (view, 0.5f, true);
            start += n;
        }
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.length; ++i)
                ASSERT_EQ (once.getSample (ch, i), inChunks.getSample (ch, i)) << i;
    }
}

TEST (StageLifecycle, IdleStagesObserveEveryFourthCall)
{
    Stage stage;
    stage.prepare (0, 48000.0, 256, 2);
    const auto input = noiseBuffer (2, 256);
    // Calls 1, 5 and 9 measure and move the clock on by the 256 samples of the block; the three
    // calls between them leave it alone.
    const std::uint32_t expectedClock[] = { 256, 256, 256, 256, 512, 512, 512, 512, 768 };
    for (auto expected : expectedClock)
    {
        stage.observe (input, 2, 256);
        EXPECT_EQ (probe (probe (stage).loudness).clock, expected);
    }
    EXPECT_GT (probe (probe (stage).loudness).inputPower, 0.0f);
    EXPECT_EQ (probe (probe (stage).loudness).fastCount, 0.0); // idle stages never learn the correction
}

TEST (StageLifecycle, ResetClearsRunningStateButKeepsCoefficients)
{
    Stage stage;
    stage.prepare (0, 48000.0, 256, 2);
    auto buffer = noiseBuffer (2, 256, 0.5f);
    for (int i = 0; i < 20; ++i)
        stage.process (buffer, 1.0f, true);
    // These checks make sure there is something to clear. Had the state been zero already, the
    // zeros after reset would prove nothing.
    ASSERT_GT (probe (stage).thermal, 0.0f);
    ASSERT_GT (probe (probe (stage).loudness).slowCount, 0.0);

    // Copied by value: a reference from the probe would show the value after reset and compare it
    // with itself.
    const float g = probe (stage).channels[1].interStageHighPass.g;
    const float table5 = probe (stage).makeupTableDb[5];
    stage.reset();
    EXPECT_EQ (probe (stage).thermal, 0.0f);
    EXPECT_EQ (probe (stage).channels[0].envelope, 0.0f);
    EXPECT_EQ (probe (stage).channels[1].lowPass.s, 0.0f);
    EXPECT_EQ (probe (stage).channels[0].secondPrevIntegral, 0.0f);
    EXPECT_EQ (probe (probe (stage).loudness).slowCount, 0.0);
    EXPECT_EQ (probe (probe (stage).loudness).inputPower, 0.0f);
    // The makeup gain goes back to -1, not to 0 like the running values above.
    EXPECT_EQ (probe (stage).makeupGain, -1.0f);
    EXPECT_EQ (probe (stage).channels[1].interStageHighPass.g, g);
    EXPECT_EQ (probe (stage).makeupTableDb[5], table5);
}
