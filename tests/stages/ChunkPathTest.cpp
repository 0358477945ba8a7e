/*
 * Runs audio through whole stages and checks what comes out as well as the internal state that the
 * probe exposes. The sound tests cover steady loudness over drive, level tracking in short chunks,
 * hiss, gain ramps and the path that is not live. The bad-input tests compare a stage fed with
 * broken samples to a twin fed with their cleaned form, and sweep unusual rates and block sizes. A
 * stage must be prepared before it processes, and it works in place, so tests that need the input
 * afterwards keep a copy.
 */
#include "TestSignals.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

using namespace zr;
using namespace testing_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Runs a whole buffer through a stage in host-sized blocks.
void run (Stage& stage, juce::AudioBuffer<float>& audio, float drive, bool live = true)
{
    // The view points into the caller's buffer, so the result replaces the input. The last view
    // holds whatever is left when the length is no multiple of the block.
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (block, audio.getNumSamples() - start));
        stage.process (view, drive, live);
    }
}

// Loudness change in dB after 3 s of learning, measured over the fourth second.
double loudnessChangeDb (int page, float drive)
{
    Stage stage;
    stage.prepare (page, rate, block, 2);
    // That is 144000 frames to learn and 48000 to measure.
    const int learn = int (3 * rate), measure = int (rate);
    const auto input = pinkNoise (2, learn + measure, 0.1259f);
    auto output = input;
    run (stage, output, drive);
    // Input and output are measured over the same stretch, so the noise's own level cancels and
    // what remains is the gain of the stage. Channel 0 stands for both.
    return toDb (kWeightedRms (output, 0, rate, learn, measure) / kWeightedRms (input, 0, rate, learn, measure));
}
} // namespace

TEST (ChunkPathSound, LoudnessHeldAcrossTheDriveSweep)
{
    for (int page = 0; page < 3; ++page)
        for (float drive : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const double change = loudnessChangeDb (page, drive);
            // Puts the measured change into the test report even when it is within tolerance,
            // under keys such as page1_drive25.
            RecordProperty ("page" + std::to_string (page) + "_drive" + std::to_string (int (drive * 100)), std::to_string (change));
            EXPECT_NEAR (change, 0.0, 1.0) << "page " << page << " drive " << drive;
        }
}

TEST (ChunkPathSound, ShortChunksMeasureTheLevelOverTheLatestSixteenSamples)
{
    // Sixteen one-sample chunks end with the moving filters where one
    // sixteen-sample chunk of the same input leaves them.
    const auto input = whiteNoise (2, Stage::levelWindow, 0.5f, 12);
    Stage whole, bySample;
    whole.prepare (1, rate, block, 2);
    bySample.prepare (1, rate, block, 2);
    auto a = input, b = input;
    whole.process (a, 0.3f, true);
    for (int i = 0; i < Stage::levelWindow; ++i)
    {
        // A one-frame window onto the copy, so both stages receive the same samples in the same
        // order.
        juce::AudioBuffer<float> one (b.getArrayOfWritePointers(), 2, i, 1);
        bySample.process (one, 0.3f, true);
    }
    // Exact equality is meant: the coefficients follow from the measured level, so any difference
    // in the level window would show here.
    EXPECT_EQ (probe (bySample).channels[0].inputHighPass.g, probe (whole).channels[0].inputHighPass.g);
    EXPECT_EQ (probe (bySample).channels[1].mid.b0, probe (whole).channels[1].mid.b0);

    // After a reset the window starts from silence again.
    bySample.reset();
    whole.reset();
    auto again = input;
    juce::AudioBuffer<float> first (again.getArrayOfWritePointers(), 2, 0, 1);
    bySample.process (first, 0.3f, true);
    auto silenceThenOne = juce::AudioBuffer<float> (2, Stage::levelWindow);
    silenceThenOne.clear();
    // The sample goes last, behind fifteen frames of zeros. That is what the window of the other
    // stage holds after its reset and a single one-sample chunk.
    silenceThenOne.copyFrom (0, Stage::levelWindow - 1, input, 0, 0, 1);
    silenceThenOne.copyFrom (1, Stage::levelWindow - 1, input, 1, 0, 1);
    whole.process (silenceThenOne, 0.3f, true);
    EXPECT_EQ (probe (bySample).channels[0].inputHighPass.g, probe (whole).channels[0].inputHighPass.g);
}

TEST (ChunkPathSound, SilenceGivesTheHissAlone)
{
    for (int page = 0; page < 3; ++page)
    {
        Stage stage;
        stage.prepare (page, rate, block, 2);
        juce::AudioBuffer<float> audio (2, block);
        audio.clear();
        stage.process (audio, 0.0f, true);

        // The hiss, at the drive-0 level times the calibrated makeup at drive 0:
        // white noise through the circuit's low-pass, 2 / sqrt(3) of its level in RMS at most.
        const auto& v = circuitAt (page).voicing;
        // The bound converts the sum of both dB figures to a factor: the hiss passes through the
        // makeup, so its calibrated gain at drive 0 counts too.
        const double most = 2.0 / std::sqrt (3.0) * std::pow (10.0, (v.noiseFloorDb + stage.calibratedMakeupDb (0.0f)) / 20.0);
        for (int k = 0; k < 2; ++k)
        {
            double sum = 0.0;
            for (int i = 0; i < block; ++i)
                sum += double (audio.getSample (k, i)) * audio.getSample (k, i);
            const double hissRms = std::sqrt (sum / block);
            EXPECT_LT (hissRms, most) << "page " << page << " channel " << k;
            // The lower bound shows that hiss is really there. A low-pass keeps roughly the share
            // of white noise power below its corner, 2 * corner / rate, and the bound asks for
            // half of that. The square root turns the power share into a level.
            EXPECT_GT (hissRms, most * std::sqrt (v.noiseLowPassHz / rate)) << "page " << page << " channel " << k;
        }
        EXPECT_EQ (probe (probe (stage).loudness).slowCount, 0.0); // nothing learned from silence
        const double rms = kWeightedRms (audio, 0, rate, 0, block);
        EXPECT_LT (toDb (rms), -80.0);
    }
}

TEST (ChunkPathSound, FirstLiveChunkAfterResetStartsAtItsTarget)
{
    Stage stage;
    stage.prepare (2, rate, block, 1);
    auto audio = pinkNoise (1, block, 0.1f);
    stage.process (audio, 0.8f, true);
    // The ramp holds one gain per sample of the latest chunk. After the first live chunk all of
    // them must be equal, because there is no earlier gain to glide from.
    const float first = probe (stage).gainRamp[0];
    for (int i = 1; i < block; ++i)
        ASSERT_EQ (probe (stage).gainRamp[size_t (i)], first); // no fade-in from 0

    // A later chunk at another drive ramps towards its new target.
    auto more = pinkNoise (1, block, 0.1f, 99);
    stage.process (more, 0.1f, true);
    EXPECT_EQ (probe (stage).gainRamp[0] != probe (stage).gainRamp[size_t (block - 1)], true);
}

TEST (ChunkPathSound, CalibrationPathHasNoMakeupHissOrLearning)
{
    Stage dry;
    dry.prepare (1, rate, block, 2);
    juce::AudioBuffer<float> silent (2, block);
    silent.clear();
    dry.process (silent, 0.7f, false);
    // Exactly zero rather than merely small: any hiss added on this path would show.
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (silent.getSample (0, i), 0.0f);
    // The clock counts the frames the learner has seen. At 0 after a block of 512, and with the
    // makeup gain at -1, it shows that this path reached neither of them.
    EXPECT_EQ (probe (probe (dry).loudness).clock, 0u);
    EXPECT_EQ (probe (dry).makeupGain, -1.0f);
}

TEST (ChunkPathSound, DriveMappingAtTheEnds)
{
    // Drive is limited to 0..1 before it is mapped, so 1.5 acts as 1 and -1 as 0. In these rows
    // blocking depth rises on page 1 alone, up to 0.9, and the slew limit is used on page 2 alone,
    // where it falls from 4.62 to 0.22 as drive goes up. A 0 means that the page does not use it.
    const struct
    {
        int page;
        float drive;
        float driveCurve, blockingDepth, slewLimit;
    } cases[] = {
        { 2, 0.0f, 0.0f, 0.0f, 4.62f },
        { 2, 1.0f, 1.0f, 0.0f, 0.22f },
        { 1, 1.0f, 1.0f, 0.9f, 0.0f },
        { 0, 1.5f, 1.0f, 0.0f, 0.0f },
        { 1, -1.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Stage stage;
        stage.prepare (c.page, rate, block, 1);
        auto audio = pinkNoise (1, 64, 0.1f);
        stage.process (audio, c.drive, true);
        EXPECT_FLOAT_EQ (probe (stage).driveCurve, c.driveCurve) << c.page << " " << c.drive;
        EXPECT_FLOAT_EQ (probe (stage).blockingDepth, c.blockingDepth) << c.page << " " << c.drive;
        EXPECT_NEAR (probe (stage).slewLimit, c.slewLimit, 1e-5f) << c.page << " " << c.drive;
        EXPECT_TRUE (allFiniteAndNormal (audio));
    }
}

TEST (ChunkPathBadInput, NonFiniteSamplesDoNotPoisonTheStage)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (int page = 0; page < 3; ++page)
        for (float value : bad)
        {
            SCOPED_TRACE (testing::Message() << "page " << page << " value " << value);
            // Both stages hear the same first block, so they hold equal state when the bad samples
            // arrive and any later difference comes from those samples.
            Stage hit, twin;
            hit.prepare (page, rate, block, 2);
            twin.prepare (page, rate, block, 2);
            auto warm = pinkNoise (2, block, 0.1f, 5);
            auto warmTwin = warm;
            hit.process (warm, 0.6f, true);
            twin.process (warmTwin, 0.6f, true);

            auto poisoned = pinkNoise (2, block, 0.1f, 6);
            auto scrubbed = poisoned;
            // The bad stretch lies inside the block, with good samples on both sides of it.
            for (int i = 100; i < 140; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    poisoned.setSample (c, i, value);
                    // What the stage makes of such input.
                    scrubbed.setSample (c, i, std::isfinite (value) ? 1.0e6f : 0.0f);
                }
            hit.process (poisoned, 0.6f, true);
            // The twin gets zeros in place of NaN and both infinities, and 1e6 in place of 1e30.
            twin.process (scrubbed, 0.6f, true);
            EXPECT_TRUE (allFiniteAndNormal (poisoned));

            // The next clean block is finite, and exactly what the twin makes of it.
            auto clean = pinkNoise (2, block, 0.1f, 7);
            auto cleanTwin = clean;
            hit.process (clean, 0.6f, true);
            twin.process (cleanTwin, 0.6f, true);
            EXPECT_TRUE (allFiniteAndNormal (clean));
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (clean.getSample (1, i), cleanTwin.getSample (1, i));
            // The averages need a check of their own: a NaN that got into a running average would
            // stay there, since mixing new values into NaN gives NaN again.
            const auto learned = probe (probe (hit).loudness);
            EXPECT_TRUE (std::isfinite (learned.inputPower) && std::isfinite (learned.outputPower)
                         && std::isfinite (learned.shadowAtDrive) && std::isfinite (probe (hit).makeupGain));
        }
}

TEST (ChunkPathBadInput, AnyRateAndBlockSizeStaysFinite)
{
    const struct
    {
        double rate;
        int block;
    } cases[] = { { 8000.0, 1 }, { 11025.0, 7 }, { 22050.0, 64 }, { 44100.0, 8192 }, { 96000.0, 333 },
                  { 192000.0, 2048 }, { 384000.0, 8192 }, { 384000.0, 1 } };
    for (const auto& c : cases)
        for (int page = 0; page < 3; ++page)
        {
            SCOPED_TRACE (testing::Message() << "rate " << c.rate << " block " << c.block << " page " << page);
            Stage stage;
            stage.prepare (page, c.rate, c.block, 2);
            // The table is filled while preparing, so a bad entry is reported here before it can
            // reach the audio as gain.
            for (float entry : probe (stage).makeupTableDb)
                ASSERT_TRUE (std::isfinite (entry));
            // At least 4096 frames, so a one-sample block size gives 4096 calls. Blocks of 333 end
            // with a short one of 100.
            auto audio = pinkNoise (2, std::max (c.block, 4096), 0.3f);
            for (int start = 0; start < audio.getNumSamples(); start += c.block)
            {
                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start,
                                               std::min (c.block, audio.getNumSamples() - start));
                stage.process (view, 1.0f, true);
            }
            ASSERT_TRUE (allFiniteAndNormal (audio));
        }
}
