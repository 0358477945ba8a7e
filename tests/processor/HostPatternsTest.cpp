// The processor driven the way real hosts drive it: any block sizes, play
// heads that run, stop and jump, resets, and loud overs in the programme.
#include "ProcessorFixture.h"
#include "stages/StageProbe.h"

#include "stages/KWeighting.h"

#include <cstdio>
#include <limits>
#include <map>
#include <vector>

using namespace processor_testing;
using testing_signals::toDb;

namespace
{
struct Setting
{
    double rate = 48000.0;
    int page = 0;
    float drive = 0.0f; // percent
    int factor = 2;
    std::vector<std::pair<int, float>> automation {}; // the drive (percent) from a sample on
};

// Plays `audio` through a freshly prepared processor in blocks whose lengths
// are taken from `sizes` in turn, the way a host would, each cut again where
// a change of the drive falls (as a CLAP host's events cut it).
juce::AudioBuffer<float> render (const Setting& s, juce::AudioBuffer<float> audio, const std::vector<int>& sizes,
                                 int announced, TestPlayHead* head = nullptr)
{
    BrandleProcessor p;
    setPlain (p, "page", float (s.page));
    setPlain (p, "drive", s.drive);
    p.setOversampling (s.factor);
    p.setPlayHead (head);
    p.prepareToPlay (s.rate, announced);
    juce::MidiBuffer midi;
    const int n = audio.getNumSamples();
    size_t next = 0;
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int blockEnd = std::min (start + sizes[(size_t) b % sizes.size()], n);
        while (start < blockEnd)
        {
            while (next < s.automation.size() && s.automation[next].first <= start)
                setPlain (p, "drive", s.automation[next++].second);
            const int end = next < s.automation.size() ? std::min (blockEnd, s.automation[next].first) : blockEnd;
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, end - start);
            if (head != nullptr)
                head->time = start;
            p.processBlock (view, midi);
            start = end;
        }
    }
    return audio;
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

// Energy of (a - reference) relative to the reference's, in dB, from sample `from` on.
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& reference, int from)
{
    double diff = 0.0, energy = 0.0;
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = from; i < reference.getNumSamples(); ++i)
        {
            const double r = reference.getSample (c, i), d = a.getSample (c, i) - r;
            diff += d * d;
            energy += r * r;
        }
    return 10.0 * std::log10 (std::max (diff, 1e-30) / energy);
}

struct Pattern
{
    const char* name;
    std::vector<int> sizes;
};

std::vector<int> randomSizes (int count, int seed)
{
    juce::Random random (seed);
    std::vector<int> sizes ((size_t) count);
    for (auto& s : sizes)
        s = 1 + random.nextInt (4096);
    return sizes;
}

const std::vector<Pattern>& blockPatterns()
{
    static const std::vector<Pattern> patterns {
        { "1", { 1 } },
        { "7", { 7 } },
        { "16", { 16 } },
        { "64", { 64 } },
        { "4096", { 4096 } },
        { "512/200", { 512, 200 } },
        { "4096/7", { 4096, 7 } },
        { "random", randomSizes (500, 99) },
        { "first 3", { 3, 512 } }, // a tiny first block, then ordinary ones
    };
    return patterns;
}

class BlockPatterns : public ::testing::TestWithParam<std::tuple<double, int>>
{
};
} // namespace

// Every block pattern sounds like the 512-sample render: never louder than it
// by more than 1 dB, and tiny blocks no further from it than blocks of 16.
TEST_P (BlockPatterns, SoundLikeTheOrdinaryRender)
{
    const auto [rate, page] = GetParam();
    const auto input = testing_signals::programme (rate, 2.0);
    const int settled = int (0.1 * rate);

    for (float drive : { 0.0f, 50.0f, 100.0f })
    {
        const Setting setting { rate, page, drive };
        const auto reference = render (setting, input, { 512 }, 512);
        const float referencePeak = peakOf (reference);

        std::string figures;
        std::map<std::string, double> differences;
        for (const auto& pattern : blockPatterns())
        {
            const auto out = render (setting, input, pattern.sizes, 4096);
            ASSERT_TRUE (testing_signals::allFiniteAndNormal (out)) << testing_signals::firstBadSample (out);
            const double overDb = toDb (peakOf (out) / referencePeak);
            const double diffDb = differenceDb (out, reference, settled);
            char line[96];
            std::snprintf (line, sizeof line, " %s: %+.1f/%.1f", pattern.name, overDb, diffDb);
            figures += line;

            EXPECT_LE (overDb, 1.0) << "blocks " << pattern.name << ", drive " << drive;
            differences[pattern.name] = diffDb;
        }
        for (const char* tiny : { "1", "7" })
            EXPECT_LE (differences[tiny], differences["16"] + 3.0) << "blocks " << tiny << ", drive " << drive;
        std::printf ("rate %.0f page %d drive %.0f (peak over, dB / difference, dB):%s\n", rate, page, drive,
                     figures.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, BlockPatterns,
                          ::testing::Combine (::testing::Values (44100.0, 96000.0), ::testing::Values (0, 1, 2)));

// Whether a play-head report clears the stages: steady playback in any block
// sizes and a stopped transport never do; moving backwards or skipping ahead does.
TEST_F (ProcessorFixture, PlayHeadJumpsClearTheStagesAndSteadyPlaybackNever)
{
    constexpr auto far = std::numeric_limits<juce::int64>::max();
    struct Step
    {
        int samples;
        std::optional<juce::int64> time;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        bool lastClears;
    } cases[] = {
        { "shrinking blocks", { { 512, 0 }, { 512, 512 }, { 200, 1024 } }, false },
        { "4096 then 7", { { 4096, 0 }, { 7, 4096 } }, false },
        { "7 then 4096", { { 7, 100 }, { 4096, 107 } }, false },
        { "stopped transport", { { 512, 1000 }, { 512, 1000 }, { 512, 1000 } }, false },
        { "first report", { { 512, std::nullopt }, { 512, 5000 } }, false },
        { "a block without a time", { { 512, 1000 }, { 512, std::nullopt }, { 512, 2024 } }, false },
        { "pre-roll", { { 512, -1024 }, { 512, -512 }, { 512, 0 }, { 512, 512 } }, false },
        { "one sample back", { { 512, 1000 }, { 512, 999 } }, true },
        { "loop back to the start", { { 512, 48000 }, { 512, 0 } }, true },
        { "skip ahead", { { 512, 0 }, { 512, 10 * 512 } }, true },
        { "end of the timeline", { { 512, far - 1024 }, { 512, far - 512 }, { 4096, far } }, false },
        { "from the end to zero", { { 512, far - 512 }, { 512, 0 } }, true },
    };

    for (const auto& c : cases)
    {
        BrandleProcessor p;
        BrandleProcessorProbe inside { p };
        TestPlayHead head;
        p.setPlayHead (&head);
        p.prepareToPlay (rate, 4096);
        std::uint32_t total = 0;
        for (const auto& step : c.steps)
        {
            head.time = step.time;
            auto audio = signal (step.samples, 3);
            p.processBlock (audio, midi);
            total += std::uint32_t (step.samples);
        }
        const auto expected = c.lastClears ? std::uint32_t (c.steps.back().samples) : total;
        EXPECT_EQ (zr::probe (zr::probe (inside.stage (0)).loudness).clock, expected) << c.name;
    }
}

TEST (HostPlayHead, SteadyPlaybackSoundsTheSameWithOrWithoutAPlayHead)
{
    const auto input = testing_signals::programme (rate, 1.0);
    const auto sizes = randomSizes (200, 7);
    TestPlayHead head;
    for (int page = 0; page < 3; ++page)
    {
        const Setting setting { rate, page, 60.0f };
        const auto without = render (setting, input, sizes, 4096);
        const auto with = render (setting, input, sizes, 4096, &head);
        EXPECT_LT (differenceDb (with, without, 0), -200.0) << "page " << page;
    }
}

namespace
{
// Short-term loudness (K-weighted, both channels, 400 ms windows every 100 ms), in dB.
std::vector<double> shortTermLoudness (const juce::AudioBuffer<float>& b, double sampleRate)
{
    const auto k = zr::kweighting::designAt (sampleRate);
    const int n = b.getNumSamples();
    std::vector<double> power ((size_t) n, 0.0);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float state[4] {};
        for (int i = 0; i < n; ++i)
        {
            const float z = zr::kweighting::process (k.shelf, k.highPass, b.getSample (c, i), state);
            power[(size_t) i] += double (z) * z;
        }
    }
    const int window = int (0.4 * sampleRate), hop = int (0.1 * sampleRate);
    std::vector<double> loudness;
    for (int start = 0; start + window <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += power[(size_t) i];
        loudness.push_back (10.0 * std::log10 (std::max (sum / window, 1e-30)));
    }
    return loudness;
}
} // namespace

// A 2 ms burst of overs in the middle of the programme: one second after it,
// the loudness is back within 1 dB of the render without it.
TEST (HostOvers, LoudnessRecoversWithinASecondOfABurst)
{
    const double burstAt = 2.0, burstSeconds = 0.002, seconds = 5.0;
    const auto input = testing_signals::programme (rate, seconds);
    const int from = int (burstAt * rate), length = int (burstSeconds * rate);
    const size_t firstCompared = size_t ((burstAt + burstSeconds + 1.0) * 10.0) + 1; // windows starting after that

    for (int page = 0; page < 3; ++page)
        for (float drive : { 0.0f, 50.0f, 100.0f })
        {
            const Setting setting { rate, page, drive };
            const auto clean = shortTermLoudness (render (setting, input, { 512 }, 512), rate);
            for (float level : { 10.0f, 1.0e3f, 1.0e6f })
            {
                auto burst = input;
                juce::Random random (4);
                for (int c = 0; c < 2; ++c)
                    for (int i = from; i < from + length; ++i)
                        burst.setSample (c, i, random.nextBool() ? level : -level);
                const auto out = render (setting, burst, { 512 }, 512);
                ASSERT_TRUE (testing_signals::allFiniteAndNormal (out));
                const auto loud = shortTermLoudness (out, rate);
                double worst = 0.0;
                for (size_t w = firstCompared; w < clean.size(); ++w)
                    worst = std::max (worst, std::abs (loud[w] - clean[w]));
                std::printf ("page %d drive %.0f burst %g: worst short-term loudness change after 1 s %.2f dB\n", page,
                             drive, level, worst);
                EXPECT_LE (worst, 1.0) << "page " << page << " drive " << drive << " burst " << level;
            }
        }
}

// reset() clears everything that carries sound from before it: the stages,
// the dry path, the hiss and any fade; what follows plays bit for bit as
// after a fresh preparation, so one project exported twice gives one file.
TEST (HostReset, ResetPlaysLikeAFreshPreparation)
{
    const auto before = testing_signals::programme (rate, 0.5, 8);
    const auto after = testing_signals::programme (rate, 0.5, 9);
    for (int factor : { 2, 16 })
        for (float blend : { 100.0f, 40.0f })
        {
            BrandleProcessor used, fresh;
            juce::MidiBuffer midi;
            for (auto* p : { &used, &fresh })
            {
                setPlain (*p, "drive", 70.0f);
                setPlain (*p, "blend", blend);
                p->setOversampling (factor);
                p->prepareToPlay (rate, 512);
            }

            // Dirty every memory: programme, a page change mid-way, a drive move
            // and a bypassed block, then the reset in the middle of the fades.
            auto dirty = before;
            for (int start = 0; start + 512 <= dirty.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> view (dirty.getArrayOfWritePointers(), 2, start, 512);
                if (start == 512 * 10)
                    setPlain (used, "page", 2.0f);
                if (start == 512 * 20)
                {
                    used.processBlockBypassed (view, midi);
                    continue;
                }
                used.processBlock (view, midi);
            }
            setPlain (used, "page", 1.0f);
            auto one = before;
            juce::AudioBuffer<float> oddBlock (one.getArrayOfWritePointers(), 2, 0, 301);
            used.processBlock (oddBlock, midi);
            used.reset();

            setPlain (fresh, "page", 1.0f);
            fresh.prepareToPlay (rate, 512);

            auto a = after, b = after;
            for (int start = 0; start < a.getNumSamples(); start += 512)
            {
                const int len = std::min (512, a.getNumSamples() - start);
                juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, start, len), vb (b.getArrayOfWritePointers(), 2, start, len);
                used.processBlock (va, midi);
                fresh.processBlock (vb, midi);
            }
            int differing = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    differing += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
            EXPECT_EQ (differing, 0) << factor << "x, blend " << blend;
        }
}

// A host that keeps its plug-ins running while stopped and never resets them
// (Ardour does, then exports): whatever ran before, playing a stretch of the
// timeline gives the same bits as a fresh instance playing it.
TEST (HostTimeline, PlayingAStretchGivesTheSameBitsWhateverRanBefore)
{
    using Head = TestPlayHead;
    const auto music = testing_signals::programme (rate, 0.4, 12);
    constexpr int block = 480;
    // Runs `blocks` blocks stopped at `at`, with silence or with the music as
    // live input.
    const auto idle = [&] (BrandleProcessor& p, Head& head, juce::int64 at, int blocks, bool live) {
        head.playing = false;
        head.time = at;
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> in (2, block);
            in.clear();
            if (live)
                for (int c = 0; c < 2; ++c)
                    in.copyFrom (c, 0, music, c, (b * block) % (music.getNumSamples() - block), block);
            p.processBlock (in, midi);
        }
    };
    const auto play = [&] (BrandleProcessor& p, Head* head, juce::int64 from) {
        auto out = music;
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            if (head != nullptr)
            {
                head->playing = true;
                head->time = from + start;
            }
            const int len = std::min (block, out.getNumSamples() - start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, len);
            p.processBlock (view, midi);
        }
        return out;
    };
    const auto differing = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        int count = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                count += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
        return count;
    };

    for (int factor : { 2, 4 })
        for (juce::int64 from : { juce::int64 (0), juce::int64 (48000 * 90 + 17) })
        {
            SCOPED_TRACE (testing::Message() << factor << "x from sample " << from);
            const auto instance = [&] (BrandleProcessor& p, Head* head) {
                setPlain (p, "page", 1.0f);
                setPlain (p, "drive", 70.0f);
                p.setOversampling (factor);
                p.setPlayHead (head);
                p.prepareToPlay (rate, block);
            };
            BrandleProcessor fresh;
            Head freshHead;
            instance (fresh, &freshHead);
            const auto reference = play (fresh, &freshHead, from);

            if (from == 0)
            {
                BrandleProcessor withoutHead; // as before: a fresh start from 0 keeps its bits
                instance (withoutHead, nullptr);
                EXPECT_EQ (differing (play (withoutHead, nullptr, 0), reference), 0) << "a fresh start without a play head";
            }

            BrandleProcessor stopped; // the session opened and stood a while
            Head head;
            instance (stopped, &head);
            idle (stopped, head, from, 301, false);
            EXPECT_EQ (differing (play (stopped, &head, from), reference), 0) << "after standing stopped";

            // The same stretch again: stop, go back while stopped, stand, play.
            idle (stopped, head, 1000, 5, false);
            idle (stopped, head, from, 77, false);
            EXPECT_EQ (differing (play (stopped, &head, from), reference), 0) << "played a second time";

            // Stopped where it ended, the host's last block still sounding (its
            // declick), then a moment of silence: playing on from there gives
            // what a fresh instance gives from there.
            const juce::int64 end = from + music.getNumSamples();
            BrandleProcessor freshAtEnd;
            Head freshAtEndHead;
            instance (freshAtEnd, &freshAtEndHead);
            idle (stopped, head, end, 1, true);
            idle (stopped, head, end, 12, false);
            EXPECT_EQ (differing (play (stopped, &head, end), play (freshAtEnd, &freshAtEndHead, end)), 0) << "played on after a pause";

            // Monitoring live input while stopped, then playing: the memories it
            // built carry on (no restart under the music); only the hiss moves.
            BrandleProcessor monitored, onwards;
            Head monitoredHead, onwardsHead;
            instance (monitored, &monitoredHead);
            instance (onwards, &onwardsHead);
            idle (monitored, monitoredHead, from, 60, true);
            idle (onwards, onwardsHead, from, 60, true);
            const auto started = play (monitored, &monitoredHead, from);
            onwardsHead.playing = false; // never told it plays: the hiss runs on
            auto ranOn = music;
            for (int start = 0; start < ranOn.getNumSamples(); start += block)
            {
                juce::AudioBuffer<float> view (ranOn.getArrayOfWritePointers(), 2, start, std::min (block, ranOn.getNumSamples() - start));
                juce::MidiBuffer midi;
                onwards.processBlock (view, midi);
            }
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < started.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (started.getSample (c, i) - ranOn.getSample (c, i)));
            EXPECT_LT (toDb (largest), -60.0) << "playing after live input restarted the circuit";
        }
}

// Above 2x the circuit's controls run on a clock of their own, so any host
// blocks give the sound of 512-sample blocks: the same samples but for
// rounding, with automation at the same samples (cut where it falls, as a
// CLAP host's events are).
TEST (ClockedBlocks, AnyBlocksGiveTheOrdinaryRenderAboveTwoTimes)
{
    const auto input = testing_signals::programme (rate, 1.5, 12);
    const std::vector<std::pair<int, float>> automation { { 22050, 35.0f }, { 41000, 90.0f }, { 57345, 70.0f } };
    const int settled = int (0.1 * rate);
    const std::vector<Pattern> patterns { { "1", { 1 } }, { "7", { 7 } }, { "100/924", { 100, 924 } },
                                          { "4096", { 4096 } }, { "random", randomSizes (200, 7) } };
    for (int factor : { 4, 16 })
        for (int page = 0; page < zr::numCircuits; ++page)
        {
            const Setting setting { rate, page, 70.0f, factor, automation };
            const auto reference = render (setting, input, { 512 }, 4096);
            const float peak = peakOf (reference);
            for (const auto& pattern : patterns)
            {
                const auto out = render (setting, input, pattern.sizes, 4096);
                float worst = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = settled; i < out.getNumSamples(); ++i)
                        worst = std::max (worst, std::abs (out.getSample (c, i) - reference.getSample (c, i)));
                EXPECT_LE (differenceDb (out, reference, settled), -100.0) << factor << "x page " << page << " blocks " << pattern.name;
                EXPECT_LE (toDb (worst / peak), -90.0) << factor << "x page " << page << " blocks " << pattern.name;
            }
        }
}
