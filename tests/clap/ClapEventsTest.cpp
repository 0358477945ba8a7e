// What the built Brandle.clap does with a host's parameter events: each at
// its own sample, modulation around the value, and the controller page.
#include "InstalledPlugins.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace clap_testing;

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t hostBlock = 4096;

// One parameter event as a host schedules it.
struct Timed
{
    std::uint32_t time;
    const char* param;
    double value;
    bool modulation = false;
};

struct ClapEvents : ::testing::Test
{
    PluginLibrary library { installed_plugins::clap (BRANDLE_CLAP_PATH) };

    void SetUp() override { ASSERT_NE (library.entry(), nullptr) << library.error; }

    // An active instance on Medium at drive 0.3, fed decorrelated stereo.
    std::unique_ptr<PluginInstance> start (std::uint32_t maxFrames = hostBlock)
    {
        auto p = std::make_unique<PluginInstance> (library, BRANDLE_CLAP_ID);
        EXPECT_TRUE (p->valid());
        const auto table = paramsOf (*p);
        EventLists set;
        set.addParamValue (table.idOf ("Page"), 1.0);
        set.addParamValue (table.idOf ("Drive"), 0.3);
        p->flush (set);
        EXPECT_TRUE (p->activate (rate, maxFrames));
        return p;
    }

    static std::vector<std::vector<float>> input (std::size_t frames)
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
        std::vector<std::vector<float>> x (2, std::vector<float> (frames));
        for (std::size_t i = 0; i < frames; ++i)
        {
            x[0][i] = 0.5f * (float) std::sin (0.0417 * (double) i) + noise (random);
            x[1][i] = 0.4f * (float) std::sin (0.0731 * (double) i + 1.0) + noise (random);
        }
        return x;
    }

    // Plays the signal in host blocks starting at `cuts` (after 0), each
    // block with the events that fall in it, at their times within it.
    static std::vector<std::vector<float>> play (PluginInstance& p, std::vector<std::vector<float>> audio,
                                                 const std::vector<Timed>& events, std::vector<std::uint32_t> cuts)
    {
        const auto table = paramsOf (p);
        const auto frames = (std::uint32_t) audio[0].size();
        cuts.insert (cuts.begin(), 0);
        cuts.push_back (frames);
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        {
            const std::uint32_t from = cuts[k], to = cuts[k + 1];
            if (to <= from)
                continue;
            EventLists lists;
            for (const auto& e : events)
                if (e.time >= from && (e.time < to || (k + 2 == cuts.size())))
                {
                    if (e.modulation)
                        lists.addParamMod (table.idOf (e.param), e.value, e.time - from);
                    else
                        lists.addParamValue (table.idOf (e.param), e.value, e.time - from);
                }
            float* ch[2] = { audio[0].data() + from, audio[1].data() + from };
            EXPECT_EQ (p.process (ch, ch, 2, to - from, &lists), clapabi::process::continueProcessing);
        }
        return audio;
    }

    // One host block of `hostBlock` samples holding every event.
    std::vector<std::vector<float>> inOneBlock (const std::vector<Timed>& events)
    {
        auto p = start();
        return play (*p, input (hostBlock), events, {});
    }

    // The same block cut where the events fall, each event at the start of its piece.
    std::vector<std::vector<float>> cutAtEvents (const std::vector<Timed>& events)
    {
        std::vector<std::uint32_t> cuts;
        for (const auto& e : events)
            if (e.time > 0 && (cuts.empty() || cuts.back() != e.time))
                cuts.push_back (e.time);
        auto p = start();
        return play (*p, input (hostBlock), events, cuts);
    }
};

// Energy of a - b against the energy of b, in dB.
double differenceDb (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, std::size_t from = 0)
{
    double diff = 0.0, ref = 1e-30;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = from; i < a[c].size(); ++i)
        {
            diff += std::pow (double (a[c][i]) - double (b[c][i]), 2.0);
            ref += std::pow (double (b[c][i]), 2.0);
        }
    return 10.0 * std::log10 (diff / ref + 1e-30);
}

std::size_t firstDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (std::size_t i = 0; i < a[0].size(); ++i)
        if (a[0][i] != b[0][i] || a[1][i] != b[1][i])
            return i;
    return a[0].size();
}
} // namespace

TEST_F (ClapEvents, ADriveStepTakesEffectAtItsOwnSample)
{
    const std::vector<Timed> step { { 300, "Drive", 0.9 } };
    const auto timed = inOneBlock (step);
    EXPECT_EQ (timed, cutAtEvents (step)); // as a host that cut its block there
    // Cut at the same place without the step, it is the same up to the step's sample.
    auto p = start();
    const auto unchanged = play (*p, input (hostBlock), {}, { 300 });
    EXPECT_EQ (firstDifference (timed, unchanged), 300u);
}

// Hosts send lists that need care: several events at one time, events at the
// last sample, times out of order or past the block. Each list sounds exactly
// like the list it means, cut where that one's events fall.
TEST_F (ClapEvents, EventListsSoundLikeWhatTheyMean)
{
    std::vector<Timed> twenty, twentyMeant;
    for (std::uint32_t k = 0; k < 20; ++k)
    {
        const std::uint32_t time = 37 + 211 * (k / 2); // pairs at one time
        const char* param = k % 4 < 2 ? "Drive" : "Blend";
        twenty.push_back ({ time, param, 0.1 + 0.04 * k });
        if (k % 2 == 1) // the second of each pair sets the same parameter at the same time
            twentyMeant.push_back (twenty.back());
    }
    twenty.push_back ({ hostBlock - 1, "Drive", 1.0 });
    twentyMeant.push_back (twenty.back());

    const struct
    {
        const char* name;
        std::vector<Timed> sent, meant;
    } cases[] = {
        { "two values at one time: the later wins", { { 300, "Drive", 0.2 }, { 300, "Drive", 0.9 } }, { { 300, "Drive", 0.9 } } },
        { "twenty events, pairs at one time, the last at the last sample", twenty, twentyMeant },
        { "a time before the previous one: taken at the previous one",
          { { 1000, "Drive", 0.5 }, { 200, "Blend", 0.4 } }, { { 1000, "Drive", 0.5 }, { 1000, "Blend", 0.4 } } },
        { "a time past the block: taken at its last sample", { { 9000, "Drive", 0.9 } }, { { hostBlock - 1, "Drive", 0.9 } } },
        { "closer than 16 samples to the previous cut: joins it", { { 300, "Drive", 0.5 }, { 310, "Blend", 0.6 } },
          { { 300, "Drive", 0.5 }, { 300, "Blend", 0.6 } } },
        { "modulation at the last sample", { { hostBlock - 1, "Drive", 0.5, true } }, { { hostBlock - 1, "Drive", 0.5, true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sent = inOneBlock (c.sent);
        for (const auto& channel : sent)
            for (float x : channel)
                ASSERT_TRUE (std::isfinite (x));
        EXPECT_EQ (sent, cutAtEvents (c.meant));
    }
}

TEST_F (ClapEvents, AutomationValuesEndAsTheLastEventLeftThem)
{
    auto p = start();
    const auto table = paramsOf (*p);
    play (*p, input (hostBlock), { { 10, "Drive", 0.2 }, { 500, "Drive", 0.6 }, { 500, "Blend", 0.25 }, { 4095, "Page", 2.0 } }, {});
    EXPECT_NEAR (valueOf (*p, table.idOf ("Drive")), 0.6, 1e-6);
    EXPECT_NEAR (valueOf (*p, table.idOf ("Blend")), 0.25, 1e-6);
    EXPECT_EQ (valueOf (*p, table.idOf ("Page")), 2.0);
}

// A host's modulator updated every 64 samples inside long blocks moves the
// sound as smoothly as the same ramp written as values into short blocks,
// not in steps at the block rate.
TEST_F (ClapEvents, ModulationInsideLongBlocksHasNoStaircase)
{
    constexpr std::uint32_t frames = 4 * 2048, step = 64;
    std::vector<Timed> modulated, automated, atBlockStarts;
    std::vector<std::uint32_t> shortBlocks;
    for (std::uint32_t t = 0; t < frames; t += step)
    {
        const double amount = 0.004 * (t / step); // whole steps of the parameter (0.1 %), which values snap to
        modulated.push_back ({ t, "Drive", amount, true });
        automated.push_back ({ t, "Drive", 0.3 + amount });
        atBlockStarts.push_back ({ t - t % 2048, "Drive", amount, true });
        if (t > 0)
            shortBlocks.push_back (t);
    }
    auto a = start();
    const auto smooth = play (*a, input (frames), modulated, { 2048, 4096, 6144 });
    auto b = start();
    const auto reference = play (*b, input (frames), automated, shortBlocks);
    EXPECT_LT (differenceDb (smooth, reference), -60.0);

    // The measure tells a staircase apart.
    auto c = start();
    const auto staircase = play (*c, input (frames), atBlockStarts, { 2048, 4096, 6144 });
    EXPECT_GT (differenceDb (staircase, reference), -60.0);
}

TEST_F (ClapEvents, ModulationMovesTheSoundAroundTheValueUntilAReset)
{
    const auto frames = hostBlock;
    auto modulated = start();
    const auto table = paramsOf (*modulated);
    auto moved = play (*modulated, input (frames), { { 0, "Drive", 0.6 }, { 0, "Drive", 0.3, true }, { 0, "Page", 1.0, true } }, {});
    auto valued = start();
    const auto asValue = play (*valued, input (frames), { { 0, "Drive", 0.9 } }, {});
    EXPECT_LT (differenceDb (moved, asValue), -80.0); // value + modulation, through the same smoothing

    // Hosts, the state and a new instance see the value alone.
    EXPECT_NEAR (valueOf (*modulated, table.idOf ("Drive")), 0.6, 1e-6);
    EXPECT_EQ (valueOf (*modulated, table.idOf ("Page")), 1.0); // not modulatable: unchanged
    auto reopened = std::make_unique<PluginInstance> (library, BRANDLE_CLAP_ID);
    ASSERT_TRUE (loadState (reopened->plugin, saveState (modulated->plugin), 4096));
    EXPECT_NEAR (valueOf (*reopened, table.idOf ("Drive")), 0.6, 1e-6);

    // Beyond the range the sound stops at its end.
    auto pushed = start();
    const auto atEnd = play (*pushed, input (frames), { { 0, "Drive", 0.6 }, { 0, "Drive", 5.0, true } }, {});
    auto full = start();
    EXPECT_LT (differenceDb (atEnd, play (*full, input (frames), { { 0, "Drive", 1.0 } }, {})), -80.0);

    // A reset, or a deactivation, clears the modulation.
    for (bool deactivate : { false, true })
    {
        SCOPED_TRACE (deactivate ? "deactivated" : "reset");
        auto again = start();
        play (*again, input (frames), { { 0, "Drive", 0.6 }, { 0, "Drive", 0.3, true } }, {});
        if (deactivate)
        {
            again->deactivate();
            ASSERT_TRUE (again->activate (rate, hostBlock));
        }
        else
        {
            again->plugin->reset (again->plugin);
        }
        auto plain = start();
        play (*plain, input (frames), { { 0, "Drive", 0.6 } }, {});
        plain->plugin->reset (plain->plugin);
        // The learned loudness may differ a little after a deactivation; the drive does not.
        EXPECT_LT (differenceDb (play (*again, input (frames), {}, {}), play (*plain, input (frames), {}, {})), -70.0);
    }
}

// A host that loads a project knows it did: nothing of that load comes back
// to it as an edit (a rescan, a dirty mark or a value event).
TEST_F (ClapEvents, AStateLoadTellsTheHostNothing)
{
    auto source = start();
    const auto table = paramsOf (*source);
    EventLists set;
    set.addParamValue (table.idOf ("Drive"), 0.55);
    set.addParamValue (table.idOf ("Blend"), 0.4);
    set.addParamValue (table.idOf ("Page"), 2.0);
    source->flush (set);
    const auto state = saveState (source->plugin);

    for (bool active : { false, true })
    {
        SCOPED_TRACE (active ? "loaded while active" : "loaded before activation");
        PluginInstance p (library, BRANDLE_CLAP_ID);
        if (active)
            ASSERT_TRUE (p.activate (rate, 512));
        ASSERT_TRUE (loadState (p.plugin, state, 4096));
        EXPECT_NEAR (valueOf (p, table.idOf ("Drive")), 0.55, 1e-6);
        p.pumpTimers();
        EventLists afterwards;
        p.flush (afterwards);
        if (! active)
            ASSERT_TRUE (p.activate (rate, 512));
        std::vector<float> audio (512, 0.1f);
        float* ch[2] = { audio.data(), audio.data() };
        p.process (ch, ch, 2, 512, &afterwards);
        EXPECT_TRUE (afterwards.output.empty());
        EXPECT_EQ (p.host.valueRescans, 0);
        EXPECT_EQ (p.host.dirtyMarks, 0);
        EXPECT_EQ (p.host.flushRequests, 0);
    }
}

TEST_F (ClapEvents, OneControllerPageWithDriveBlendAndPage)
{
    PluginInstance p (library, BRANDLE_CLAP_ID);
    const auto table = paramsOf (p);
    for (const char* id : { clapabi::ids::remoteControls, clapabi::ids::remoteControlsDraft })
    {
        SCOPED_TRACE (id);
        const auto* controls = p.extension<clap_plugin_remote_controls_t> (id);
        ASSERT_NE (controls, nullptr);
        ASSERT_EQ (controls->count (p.plugin), 1u);
        clap_remote_controls_page_t page {};
        ASSERT_TRUE (controls->get (p.plugin, 0, &page));
        EXPECT_STREQ (page.page_name, "Brandle");
        EXPECT_STREQ (page.section_name, "Brandle");
        EXPECT_FALSE (page.is_for_preset);
        const clap_id expected[8] = { table.idOf ("Drive"), table.idOf ("Blend"), table.idOf ("Page"), clapabi::invalidId,
                                      clapabi::invalidId,   clapabi::invalidId,   clapabi::invalidId,  clapabi::invalidId };
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (page.param_ids[i], expected[i]) << i;
        EXPECT_FALSE (controls->get (p.plugin, 1, &page));
    }
}

// A project that opens with the plug-in on a track: the host gives its values
// before activation, after it, or in the first block. The first block plays
// them as an instance activated with them in place would; nothing ramps or
// fades from the defaults.
TEST_F (ClapEvents, AFreshInstanceStartsAtTheValuesItIsGiven)
{
    const auto music = input (4800);
    const std::vector<std::uint32_t> blocks { 512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608 };
    const std::vector<Timed> values { { 0, "Page", 1.0 }, { 0, "Drive", 0.3 } };

    auto preparedAtValues = start(); // Medium at 0.3, then activated again with them in place
    play (*preparedAtValues, music, {}, {});
    preparedAtValues->deactivate();
    ASSERT_TRUE (preparedAtValues->activate (rate, hostBlock));
    const auto expected = play (*preparedAtValues, music, {}, blocks);

    const struct
    {
        const char* how;
        bool flushBefore, flushAfter, inFirstBlock;
    } cases[] = {
        { "flushed before activation", true, false, false },
        { "flushed after activation", false, true, false },
        { "in the first block", false, false, true },
    };
    for (const auto& c : cases)
    {
        PluginInstance p (library, BRANDLE_CLAP_ID);
        const auto table = paramsOf (p);
        EventLists set;
        for (const auto& v : values)
            set.addParamValue (table.idOf (v.param), v.value);
        if (c.flushBefore)
            p.flush (set);
        ASSERT_TRUE (p.activate (rate, hostBlock));
        if (c.flushAfter)
            p.flush (set);
        const auto played = play (p, music, c.inFirstBlock ? values : std::vector<Timed> {}, blocks);
        EXPECT_EQ (firstDifference (played, expected), music[0].size()) << c.how;
    }
}

// A host that keeps its plug-ins running while stopped and never resets them,
// then renders: whatever ran before, playing a stretch of the timeline gives
// the same bits as a fresh instance playing it.
TEST_F (ClapEvents, PlayingAStretchGivesTheSameBitsWhateverRanBefore)
{
    constexpr std::uint32_t block = 512;
    // Blocks with the host's transport: at `from` while stopped, moving on while playing.
    const auto play = [] (PluginInstance& p, std::int64_t from, bool playing, std::vector<std::vector<float>> audio) {
        for (std::uint32_t start = 0; start < audio[0].size(); start += block)
        {
            const std::int64_t at = from + (playing ? start : 0);
            clap_event_transport_t t {};
            t.header.size = sizeof (t);
            t.header.type = clapabi::event::transport;
            t.flags = clapabi::transport::hasSecondsTimeline | (playing ? clapabi::transport::isPlaying : 0u);
            t.song_pos_seconds = std::llround (double (at) / rate * double (clapabi::transport::secondsFactor));
            float* ch[2] = { audio[0].data() + start, audio[1].data() + start };
            EXPECT_EQ (p.process (ch, ch, 2, block, nullptr, &t), clapabi::process::continueProcessing);
        }
        return audio;
    };
    const auto music = input (block * 16);
    const std::vector<std::vector<float>> silence (2, std::vector<float> (block * 200, 0.0f));
    for (const std::int64_t from : { std::int64_t (0), std::int64_t (48000 * 75 + 3) })
    {
        SCOPED_TRACE (from);
        auto fresh = start (block), standing = start (block);
        const auto expected = play (*fresh, from, true, music);
        for (int pass = 0; pass < 2; ++pass)
        {
            play (*standing, from, false, silence);
            EXPECT_EQ (firstDifference (play (*standing, from, true, music), expected), music[0].size()) << "pass " << pass;
        }
    }
}
