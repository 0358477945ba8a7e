// Loads the built Brandle.clap the way a host does and checks what it offers.
#include "InstalledPlugins.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <thread>


using namespace clap_testing;

namespace
{
constexpr double pi = 3.14159265358979323846;

// GoogleTest builds a new fixture object for each test, so each test loads the library afresh.
// Instances made in a test body are locals and die before this member does, so no plug-in outlives
// the library its code lives in.
struct ClapHost : ::testing::Test
{
    PluginLibrary library { installed_plugins::clap (BRANDLE_CLAP_PATH) };

    // A fatal failure here keeps the test body from running, so the tests can use the entry point
    // without checking it again.
    void SetUp() override { ASSERT_NE (library.entry(), nullptr) << library.error; }

    // The caller owns the instance. The check is an EXPECT because an ASSERT returns without a
    // value and cannot be used in a function that returns one. An instance that failed to load is
    // therefore still handed back, with the failure recorded.
    std::unique_ptr<PluginInstance> create()
    {
        auto p = std::make_unique<PluginInstance> (library, BRANDLE_CLAP_ID);
        EXPECT_TRUE (p->valid());
        return p;
    }
};

// Plays a unit impulse through an activated instance in place and returns what the left channel
// became. Frames must be at least 1, since sample 0 is written, and the block no larger than the
// maximum given to activate. With 1024 frames and blocks of 256 it makes four calls; a length that
// does not divide evenly ends with a shorter block.
std::vector<float> runImpulse (PluginInstance& p, int frames, int block)
{
    std::vector<float> left ((size_t) frames, 0.0f), right ((size_t) frames, 0.0f);
    left[0] = right[0] = 1.0f;
    for (int pos = 0; pos < frames; pos += block)
    {
        float* ch[2] = { left.data() + pos, right.data() + pos };
        p.process (ch, ch, 2, (std::uint32_t) std::min (block, frames - pos));
    }
    return left;
}
} // namespace

TEST_F (ClapHost, FactoryOffersOneConsistentDescriptor)
{
    const auto* f = library.factory();
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (library.entry()->get_factory ("clap.other-factory"), nullptr);
    EXPECT_EQ (library.entry()->clap_version.major, 1u);
    EXPECT_EQ (library.entry()->clap_version.minor, 2u);
    EXPECT_EQ (library.entry()->clap_version.revision, 7u);
    ASSERT_EQ (f->get_plugin_count (f), 1u);
    // The count is 1, so index 1 is the first one past the end and must give null.
    EXPECT_EQ (f->get_plugin_descriptor (f, 1), nullptr);

    const auto* d = f->get_plugin_descriptor (f, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, BRANDLE_CLAP_ID);
    EXPECT_STREQ (d->name, "Brandle");
    EXPECT_STREQ (d->vendor, "Quillfen Audio");
    EXPECT_STREQ (d->version, "0.1.1");
    EXPECT_STREQ (d->url, BRANDLE_CLAP_URL);
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->description, "Three obscure preamps, one knob each, in three strengths: rare, medium and well.");
    ASSERT_NE (d->features, nullptr);
    std::vector<std::string> features;
    // The list carries no length; a null pointer ends it. The comparison below covers the order as
    // well as the words.
    for (auto* f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "distortion", "stereo", "mono" }));

    auto p = create();
    // This compares pointers, not contents: an instance must point to the very descriptor the
    // factory hands out.
    EXPECT_EQ (p->plugin->desc, d);
}

TEST_F (ClapHost, CreatesOnlyItsOwnIdForCompatibleHosts)
{
    const auto* f = library.factory();
    TestHost host;
    EXPECT_EQ (f->create_plugin (f, &host.host, "com.example.other"), nullptr);
    EXPECT_EQ (f->create_plugin (f, &host.host, nullptr), nullptr);
    EXPECT_EQ (f->create_plugin (f, nullptr, BRANDLE_CLAP_ID), nullptr);
    // Host and id are both acceptable by now, so the version is the one thing left that can cause
    // the refusal. CLAP counts versions before 1.0 as incompatible.
    host.host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (f->create_plugin (f, &host.host, BRANDLE_CLAP_ID), nullptr);
}

TEST_F (ClapHost, ThreeParametersInLayoutOrderWithStableIds)
{
    auto p = create();
    const auto table = paramsOf (*p);
    ASSERT_EQ (table.infos.size(), 3u);
    const char* names[] = { "Drive", "Blend", "Page" };
    // A set drops duplicates, so it holds three entries at the end only if the three ids differ.
    std::set<clap_id> ids;
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& info = table.infos[i];
        EXPECT_STREQ (info.name, names[i]);
        EXPECT_NE (info.id, clapabi::invalidId);
        EXPECT_TRUE ((info.flags & clapabi::param::isAutomatable) != 0);
        ids.insert (info.id);
    }
    EXPECT_EQ (ids.size(), 3u);

    const auto& drive = table.infos[0];
    EXPECT_EQ (drive.min_value, 0.0);
    EXPECT_EQ (drive.max_value, 1.0);
    EXPECT_EQ (drive.default_value, 0.0);
    EXPECT_EQ (table.infos[1].default_value, 1.0);
    // Drive and Blend take a host's modulation; the page is a list of names.
    for (const auto& info : { drive, table.infos[1] })
        EXPECT_EQ (info.flags & (clapabi::param::isStepped | clapabi::param::isEnum | clapabi::param::isModulatable),
                   clapabi::param::isModulatable);
    const auto& page = table.infos[2];
    // Masking with the three flags tests the ones that are absent too: the page must be stepped
    // and an enum, and must not be modulatable. Other flags, such as the automatable one checked
    // above, do not disturb the comparison.
    EXPECT_EQ (page.flags & (clapabi::param::isStepped | clapabi::param::isEnum | clapabi::param::isModulatable),
               clapabi::param::isStepped | clapabi::param::isEnum);
    EXPECT_EQ (page.min_value, 0.0);
    EXPECT_EQ (page.max_value, 2.0);
    EXPECT_EQ (page.default_value, 0.0);

    // The same ids from another instance and from a fresh load of the library.
    auto second = create();
    // Hosts store automation and modulation by parameter id, so an id that changed between
    // instances or loads would detach them from their parameter.
    EXPECT_EQ (paramsOf (*second).infos[2].id, page.id);
    PluginLibrary again { installed_plugins::clap (BRANDLE_CLAP_PATH) };
    PluginInstance third (again, BRANDLE_CLAP_ID);
    EXPECT_EQ (paramsOf (third).infos[0].id, drive.id);
}

TEST_F (ClapHost, ValuesAndTextsRoundTrip)
{
    auto p = create();
    const auto table = paramsOf (*p);
    const auto* params = p->extension<clap_plugin_params_t> (clapabi::ids::params);
    const struct
    {
        const char* param;
        double value;
        const char* text;
    } cases[] = { { "Drive", 0.425, "42.5 %" }, { "Blend", 1.0, "100.0 %" }, { "Page", 1.0, "Medium" }, { "Page", 2.0, "Well" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        char text[64];
        ASSERT_TRUE (params->value_to_text (p->plugin, table.idOf (c.param), c.value, text, sizeof (text)));
        EXPECT_STREQ (text, c.text);
        double back = -1.0;
        // The text parsed here is the one the plug-in has just written, not the expected one from
        // the table. Drive goes from 0.425 to "42.5 %" and has to come back as 0.425 within the
        // tolerance.
        ASSERT_TRUE (params->text_to_value (p->plugin, table.idOf (c.param), text, &back));
        EXPECT_NEAR (back, c.value, 1e-6);
    }
    // Text that is not a value of the parameter is refused, and so is a value that is not a number.
    const struct
    {
        const char* param;
        const char* text;
        std::optional<double> value; // nothing: refused
    } texts[] = {
        { "Drive", "nan", std::nullopt },  { "Drive", "", std::nullopt },       { "Drive", "abc", std::nullopt },
        { "Blend", "inf", std::nullopt },  { "Blend", "101", std::nullopt },    { "Drive", "-1", std::nullopt },
        { "Drive", "50 % more", std::nullopt }, { "Page", "", std::nullopt },  { "Page", "Rarely", std::nullopt },
        { "Page", "3", std::nullopt },     { "Page", "1.5", std::nullopt },     { "Page", "nan", std::nullopt },
        { "Drive", "50", 0.5 },            { "Drive", " 12.5 % ", 0.125 },      { "Blend", "100%", 1.0 },
        { "Page", "well", 2.0 },           { "Page", "MEDIUM", 1.0 },           { "Page", "0", 0.0 },
        // Malformed UTF-8 from the host: a lead byte at the end, a stray continuation byte.
        { "Drive", "5\xc3", std::nullopt }, { "Page", "\x80", std::nullopt },
    };
    for (const auto& t : texts)
    {
        // The start value lies outside the ranges of the three parameters, so an accepted text
        // that stored nothing would fail the comparison below.
        double back = -7.0;
        const bool accepted = params->text_to_value (p->plugin, table.idOf (t.param), t.text, &back);
        EXPECT_EQ (accepted, t.value.has_value()) << t.param << " '" << t.text << "'";
        // Both conditions are needed: a text accepted against expectation has no value to compare
        // with, and the line above has already recorded that failure.
        if (accepted && t.value)
            EXPECT_NEAR (back, *t.value, 1e-6) << t.param << " '" << t.text << "'";
    }
    // Four bytes are too few for "Medium", which has to be cut to "Med" and its terminating zero.
    // That is why the length below is 3 while the call still succeeds.
    char tiny[4];
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (params->value_to_text (p->plugin, table.idOf ("Drive"), bad, tiny, sizeof (tiny)));
    EXPECT_TRUE (params->value_to_text (p->plugin, table.idOf ("Page"), 1.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 3u);
    double v;
    // 12345 stands for an id the plug-in does not have. Should a parameter ever get that id, this
    // test and the one that sends it as an event need another number.
    EXPECT_FALSE (params->get_value (p->plugin, 12345, &v));
    EXPECT_FALSE (params->value_to_text (p->plugin, 12345, 0.0, tiny, sizeof (tiny)));
}

TEST_F (ClapHost, AudioPortsForStereoAndMono)
{
    auto p = create();
    const auto* ports = p->extension<clap_plugin_audio_ports_t> (clapabi::ids::audioPorts);
    const auto* configs = p->extension<clap_plugin_audio_ports_config_t> (clapabi::ids::audioPortsConfig);
    ASSERT_NE (ports, nullptr);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (p->plugin), 2u);

    // The second configuration comes first so that the loop ends with index 0 selected, and the
    // checks after it run in that configuration. Selecting has to take effect at once, because the
    // port counts and infos are read straight afterwards.
    for (std::uint32_t index : { 1u, 0u })
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (p->plugin, index, &config));
        ASSERT_TRUE (configs->select (p->plugin, config.id));
        for (bool input : { true, false })
        {
            EXPECT_EQ (ports->count (p->plugin, input), 1u);
            clap_audio_port_info_t info {};
            ASSERT_TRUE (ports->get (p->plugin, 0, input, &info));
            EXPECT_STREQ (info.name, input ? "Input" : "Output");
            // The port is compared with the configuration just selected, so one check serves both:
            // one channel must come with the type "mono", otherwise the type must be "stereo".
            EXPECT_EQ (info.channel_count, config.main_output_channel_count);
            EXPECT_STREQ (info.port_type, config.main_output_channel_count == 1 ? "mono" : "stereo");
            EXPECT_TRUE ((info.flags & clapabi::audioPortIsMain) != 0);
        }
    }

    clap_audio_port_info_t info {};
    EXPECT_FALSE (ports->get (p->plugin, 1, true, &info));
    ASSERT_TRUE (p->activate (48000.0, 512));
    EXPECT_FALSE (configs->select (p->plugin, 1)); // only while deactivated
}

TEST_F (ClapHost, ProcessesAtEveryRateAndBlockSizeInAndOutOfPlace)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto p = create();
        const std::uint32_t maxFrames = 2048;
        ASSERT_TRUE (p->activate (rate, maxFrames));
        // The generator starts from the same seed at each rate, so the rates hear the same noise
        // and a failure can be repeated.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // The sizes run from a single sample to the full maximum promised to activate, with 17 and
        // 2027 as lengths that fit no power of two. One instance plays them in turn, so a block
        // also follows one of a very different length.
        for (std::uint32_t block : { 1u, 17u, 64u, 512u, 2027u, maxFrames })
            for (bool inPlace : { true, false })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, block " << block << (inPlace ? " in place" : " out of place"));
                std::vector<float> inL (block), inR (block), outL (block, 9.0f), outR (block, 9.0f);
                for (auto* v : { &inL, &inR })
                    for (auto& x : *v)
                        x = noise (random);
                float* in[2] = { inL.data(), inR.data() };
                float* out[2] = { outL.data(), outR.data() };
                // In place, the same channel pointers serve as input and output, so the plug-in
                // overwrites what it reads. The results below must then be taken from the input
                // vectors.
                EXPECT_EQ (p->process (in, inPlace ? in : out, 2, block), clapabi::process::continueProcessing);
                const std::vector<float>* results[2] = { inPlace ? &inL : &outL, inPlace ? &inR : &outR };
                for (const auto* v : results)
                    for (float x : *v)
                        ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 10.0f);
            }
    }
}

// An audio server under load reads a client's buffers when it must, finished
// or not. Whatever it reads then must be audio the plug-in made, never a
// stage half done (the drive before its makeup is far louder).
TEST_F (ClapHost, OutputBuffersOnlyEverReceiveFinishedSamples)
{
    auto p = create();
    const auto table = paramsOf (*p);
    constexpr std::uint32_t block = 4096;
    ASSERT_TRUE (p->activate (48000.0, block));
    std::vector<float> inL (block), inR (block), outL (block, 0.0f), outR (block, 0.0f);
    float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    double phase = 0.0;
    // Refills the input, plays one block and returns its loudest output sample over both channels.
    // The phase lives outside the lambda, so the 220 Hz sine runs on across blocks without a jump
    // that would add a peak of its own.
    const auto playBlock = [&] (EventLists* events) {
        for (std::uint32_t i = 0; i < block; ++i, phase += 2.0 * pi * 220.0 / 48000.0)
            inL[i] = inR[i] = 0.5f * (float) std::sin (phase);
        p->process (in, out, 2, block, events);
        float peak = 0.0f;
        for (std::uint32_t i = 0; i < block; ++i)
            peak = std::max ({ peak, std::abs (outL[i]), std::abs (outR[i]) });
        return peak;
    };
    EventLists events;
    events.addParamValue (table.idOf ("Drive"), 1.0);
    events.addParamValue (table.idOf ("Page"), 2.0);
    playBlock (&events);
    float finished = 0.0f;
    // What remains is the peak of the last settling block. It matters later because that block is
    // still in the output buffers when the reader starts.
    for (int b = 0; b < 8; ++b)
        finished = playBlock (nullptr); // the drive has arrived and the learner settled

    std::atomic<bool> done { false }, reading { false };
    // The reader alone writes this while it runs, and the test looks at it after the join, so it
    // needs no atomic.
    float seen = 0.0f;
    std::thread reader ([&] {
        reading.store (true);
        // The volatile access makes each pass load the samples again. Without it the compiler
        // could assume they do not change and read them once.
        const volatile float* channels[2] = { outL.data(), outR.data() };
        while (! done.load (std::memory_order_relaxed))
            for (const auto* channel : channels)
                for (std::uint32_t i = 0; i < block; ++i)
                    seen = std::max (seen, std::abs ((float) channel[i]));
    });
    // Waits until the reader is running; otherwise the blocks below could be over before it had
    // looked at one.
    while (! reading.load())
        std::this_thread::yield();
    // The maximum starts from the last settling block and takes in these forty, so it covers the
    // finished blocks the reader can have seen. Keeping the latest peak alone would make a louder
    // earlier block look like an unfinished one.
    for (int b = 0; b < 40; ++b)
        finished = std::max (finished, playBlock (nullptr));
    done.store (true);
    reader.join();
    // Silence would satisfy the comparison below without proving anything, so the output has to be
    // audible first.
    EXPECT_GT (finished, 0.05f);
    EXPECT_LE (seen, finished);
}

// A host that reopens a project without a saved state sets the values itself:
// before activating, between activation and the first block, or in the first
// block. Each way the values hold, read back, and play.
TEST_F (ClapHost, ValuesSetAroundActivationWithoutAStateHold)
{
    enum class When { flushedBeforeActivation, flushedBeforeStart, flushedAfterStart, inTheFirstBlock };
    const struct
    {
        const char* name;
        When when;
    } cases[] = {
        { "flushed before activation", When::flushedBeforeActivation },
        { "flushed after activation, before processing starts", When::flushedBeforeStart },
        { "flushed after processing started, before the first block", When::flushedAfterStart },
        { "in the first block", When::inTheFirstBlock },
    };
    constexpr std::uint32_t block = 512;
    // Renders 94 blocks of 512, which is 48128 samples or just over a second at 48 kHz. The
    // events, if there are any, go in with the first block alone.
    const auto render = [&] (PluginInstance& p, EventLists* first) {
        std::vector<float> left (94 * block), right (94 * block);
        // The seed restarts with each call, so the renders get identical noise and a difference
        // between two of them comes from the settings. Shifting out 8 bits leaves 24, a whole
        // number that a float holds exactly; the samples then lie between -0.2 and 0.2.
        std::uint32_t seed = 3;
        for (size_t i = 0; i < left.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[i] = right[i] = 0.4f * (float (seed >> 8) / float (1u << 24) - 0.5f);
        }
        for (std::uint32_t at = 0; at < left.size(); at += block)
        {
            float* ch[2] = { left.data() + at, right.data() + at };
            p.process (ch, ch, 2, block, at == 0 ? first : nullptr);
        }
        return left;
    };
    // This instance is never given a value, so its sound is what the cases below would play if
    // theirs were lost.
    auto untouched = create();
    ASSERT_TRUE (untouched->activate (48000.0, block));
    const auto defaultSound = render (*untouched, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = create();
        const auto table = paramsOf (*p);
        EventLists values;
        values.addParamValue (table.idOf ("Drive"), 0.8);
        values.addParamValue (table.idOf ("Blend"), 0.5);
        values.addParamValue (table.idOf ("Page"), 1.0);
        if (c.when == When::flushedBeforeActivation)
            p->flush (values);
        // Activation and the start of processing are called one by one here, since two of the
        // cases flush between these steps. The flags of the test's instance are set by hand to
        // match.
        ASSERT_TRUE (p->plugin->activate (p->plugin, 48000.0, 1, block));
        p->active = true;
        if (c.when == When::flushedBeforeStart)
            p->flush (values);
        // Marks the calls up to the reset as made on the audio thread, where CLAP wants
        // start_processing. The flush of an active plug-in belongs there too, which is why it sits
        // inside the same bracket.
        p->host.inAudioCall = true;
        p->processing = p->plugin->start_processing (p->plugin);
        if (c.when == When::flushedAfterStart)
        {
            const auto* params = p->extension<clap_plugin_params_t> (clapabi::ids::params);
            params->flush (p->plugin, &values.in, &values.out);
        }
        p->host.inAudioCall = false;
        const auto sound = render (*p, c.when == When::inTheFirstBlock ? &values : nullptr);

        EXPECT_NEAR (valueOf (*p, table.idOf ("Drive")), 0.8, 1e-6);
        EXPECT_NEAR (valueOf (*p, table.idOf ("Blend")), 0.5, 1e-6);
        EXPECT_EQ (valueOf (*p, table.idOf ("Page")), 1.0);
        double difference = 0.0, level = 0.0;
        // The first half is left out, so values that are still gliding to their target at the
        // start do not count. A setting that took effect and then fell back to the default would
        // be caught here.
        for (size_t i = sound.size() / 2; i < sound.size(); ++i)
        {
            difference += double (sound[i] - defaultSound[i]) * double (sound[i] - defaultSound[i]);
            level += double (defaultSound[i]) * double (defaultSound[i]);
        }
        // Both sums are energies, so -20 dB is a ratio of 0.01: the difference must carry more
        // than a hundredth of the default sound's energy. Reading the values back does not show
        // this, as a parameter can report 0.8 while the sound ignores it.
        EXPECT_GT (10.0 * std::log10 (difference / level), -20.0) << "it plays the defaults";
    }
}

namespace
{
// The resident memory each of 50 instances adds, created, activated and played
// as in a large mix; the first instance, which brings what every process holds
// once (the framework, the art), is not counted.
double bytesPerInstance (const PluginLibrary& library, int factor, std::uint32_t maxFrames)
{
    native::releaseFreedMemory(); // what earlier measurements freed is not counted as free here
    // The instances stay alive together until the function returns; freeing each one would let the
    // next reuse its memory and hide the cost.
    std::vector<std::unique_ptr<PluginInstance>> instances;
    std::vector<float> left (maxFrames, 0.1f), right (maxFrames, -0.1f);
    long before = 0;
    for (int i = 0; i <= 50; ++i)
    {
        // The loop makes 51 instances. The baseline is taken after the first has been created and
        // played, which leaves 50 to divide by.
        if (i == 1)
            before = native::residentBytes();
        auto& p = *instances.emplace_back (std::make_unique<PluginInstance> (library, BRANDLE_CLAP_ID));
        auto state = saveState (p.plugin);
        std::string text (state.begin(), state.end());
        const std::string playback = R"(id="oversampling" value=")";
        // The factor is changed in the saved text and loaded back. If the setting is not found in
        // it the result is -1, which makes the caller's checks on the 2x and 16x figures fail
        // instead of measuring the wrong factor.
        const auto at = text.find (playback);
        if (at == std::string::npos)
            return -1.0;
        text.replace (at + playback.size(), 1, std::to_string (factor)); // the default is 2
        std::vector<std::uint8_t> edited (text.begin(), text.end());
        // The saved state holds the length of its text as four bytes at offset 4, and nine bytes
        // of the whole do not count towards it. Writing 16 in place of 2 makes the text one
        // character longer, so the old length would no longer fit.
        const auto length = (std::uint32_t) (edited.size() - 9);
        std::memcpy (edited.data() + 4, &length, 4);
        // The state goes in before activation, so the chosen factor is already known when activate
        // prepares for this block length.
        if (! loadState (p.plugin, edited, 4096) || ! p.activate (48000.0, maxFrames))
            return -1.0;
        // Resident memory counts pages once they have been touched. Playing a few blocks brings in
        // the buffers that processing uses, which would otherwise look free of cost.
        for (int b = 0; b < 8; ++b)
        {
            float* ch[2] = { left.data(), right.data() };
            p.process (ch, ch, 2, maxFrames);
        }
    }
    return double (native::residentBytes() - before) / 50.0;
}
} // namespace

// A large mix is a hundred instances: each must cost little memory beside its
// sound. Memory follows the factors the settings choose.
TEST_F (ClapHost, InstancesAllocateForTheirOwnFactorsOnly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the address sanitizer, memory is the sanitizer's";
#else
    const double at2x = bytesPerInstance (library, 2, 4096);
    const double at16x = bytesPerInstance (library, 16, 4096);
    const double longBlocks = bytesPerInstance (library, 2, 16384);
    std::cout << "resident per instance: 2x, 4096-sample blocks " << at2x / 1.0e6 << " MB; 16x " << at16x / 1.0e6
              << " MB; 2x, 16384-sample blocks " << longBlocks / 1.0e6 << " MB\n";
    RecordProperty ("bytesAt2x", std::to_string (at2x));
    RecordProperty ("bytesAt16x", std::to_string (at16x));
    RecordProperty ("bytesAt2xLongBlocks", std::to_string (longBlocks));
    EXPECT_GT (at2x, 0.0);
    // At this limit a mix of a hundred instances takes at most 130 MB.
    EXPECT_LE (at2x, 1.3e6);
    // This also shows that the edited factor arrived: if both runs had used the same one, nothing
    // would make the second reliably larger.
    EXPECT_GT (at16x, at2x);
#endif
}

TEST_F (ClapHost, ReportedLatencyIsTheDelayOfAnImpulseAtBlendZero)
{
    auto p = create();
    const auto table = paramsOf (*p);
    ASSERT_TRUE (p->activate (48000.0, 256));
    const auto latency = p->extension<clap_plugin_latency_t> (clapabi::ids::latency)->get (p->plugin);
    EXPECT_GT (latency, 0u);
    EXPECT_EQ (p->extension<clap_plugin_tail_t> (clapabi::ids::tail)->get (p->plugin), 0u);

    EventLists events;
    events.addParamValue (table.idOf ("Blend"), 0.0);
    std::vector<float> silence (256, 0.0f);
    float* ch[2] = { silence.data(), silence.data() };
    p->process (ch, ch, 2, 256, &events); // blend now ramps to 0
    // Eight blocks of 256 are 2048 samples, about 43 ms at 48 kHz, for the ramp to end before the
    // impulse. The buffer is cleared each time because processing in place leaves the output in
    // it, which would otherwise be fed back in.
    for (int i = 0; i < 8; ++i)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        p->process (ch, ch, 2, 256);
    }

    // The response's centre of mass is its delay at low frequencies.
    const auto response = runImpulse (*p, 1024, 256);
    double moment = 0.0, sum = 0.0;
    for (size_t i = 0; i < response.size(); ++i)
    {
        // Each sample is weighted by its index. A response of 0.5 at sample 40 and 0.5 at 41 gives
        // a moment of 40.5 and a sum of 1, so a delay of 40.5 samples.
        moment += double (i) * response[i];
        sum += response[i];
    }
    // Latency is reported in whole samples while the real delay may fall between two; half a
    // sample is the most that rounding can take away.
    EXPECT_NEAR (moment / sum, double (latency), 0.5);
}

TEST_F (ClapHost, ParameterEventsReachTheProcessor)
{
    auto p = create();
    const auto table = paramsOf (*p);
    ASSERT_TRUE (p->activate (48000.0, 128));
    EventLists events;
    events.addParamValue (table.idOf ("Drive"), 0.8);
    events.addParamValue (table.idOf ("Page"), 2.0);
    events.addParamValue (12345, 0.5); // unknown id: ignored
    std::vector<float> audio (128, 0.1f);
    float* ch[2] = { audio.data(), audio.data() };
    p->process (ch, ch, 2, 128, &events);
    EXPECT_NEAR (valueOf (*p, table.idOf ("Drive")), 0.8, 1e-6);
    EXPECT_EQ (valueOf (*p, table.idOf ("Page")), 2.0);
    EXPECT_TRUE (events.output.empty()); // host changes are not echoed back

    // Values outside the range are limited; non-finite ones are ignored.
    EventLists hostile;
    hostile.addParamValue (table.idOf ("Drive"), 7.0);
    hostile.addParamValue (table.idOf ("Blend"), std::nan (""));
    p->process (ch, ch, 2, 128, &hostile);
    // 7.0 ends up at the maximum of 1.0 and is not dropped: dropping it would have left the 0.8
    // from before.
    EXPECT_EQ (valueOf (*p, table.idOf ("Drive")), 1.0);
    // Blend has not been set in this test, so 1.0 is still its default and shows that the event
    // changed nothing.
    EXPECT_EQ (valueOf (*p, table.idOf ("Blend")), 1.0);

    // flush outside processing applies events too.
    p->deactivate();
    EventLists flushEvents;
    flushEvents.addParamValue (table.idOf ("Drive"), 0.25);
    p->flush (flushEvents);
    EXPECT_NEAR (valueOf (*p, table.idOf ("Drive")), 0.25, 1e-6);
}

TEST_F (ClapHost, StateSavesIdenticallyAndLoadsThroughShortReads)
{
    auto p = create();
    const auto table = paramsOf (*p);
    EventLists events;
    events.addParamValue (table.idOf ("Drive"), 0.5);
    events.addParamValue (table.idOf ("Page"), 1.0);
    // The instance is not active here; the values have to reach the saved state without any audio
    // being played.
    p->flush (events);

    const auto first = saveState (p->plugin);
    ASSERT_FALSE (first.empty());
    // Saving must not alter the state or write anything that varies, so that two saves of the same
    // settings are equal byte for byte.
    EXPECT_EQ (saveState (p->plugin), first);
    EXPECT_EQ (saveState (p->plugin, 5), first); // a stream that takes 5 bytes at a time

    for (std::size_t chunk : { (std::size_t) 1, (std::size_t) 7, (std::size_t) 4096 })
    {
        auto fresh = create();
        ASSERT_TRUE (loadState (fresh->plugin, first, chunk)) << chunk;
        EXPECT_NEAR (valueOf (*fresh, table.idOf ("Drive")), 0.5, 1e-6);
        EXPECT_EQ (valueOf (*fresh, table.idOf ("Page")), 1.0);
        EXPECT_EQ (fresh->host.valueRescans, 0); // the host knows it loaded a state
    }

    std::mt19937 random (3);
    std::vector<std::uint8_t> noise (500);
    for (auto& b : noise)
        b = (std::uint8_t) random();
    // Unlike the noise, this begins as a genuine state and breaks off halfway, so a loader that
    // looks only at the beginning would accept it.
    auto truncated = first;
    truncated.resize (first.size() / 2);
    for (const auto* bad : { &noise, &truncated })
    {
        auto target = create();
        EventLists set;
        // 0.9 differs from the default 0.0 and from the 0.5 in the saved state. A failed load that
        // had reset the values or applied part of them would show up in the check below.
        set.addParamValue (table.idOf ("Drive"), 0.9);
        target->flush (set);
        EXPECT_FALSE (loadState (target->plugin, *bad, 64));
        EXPECT_NEAR (valueOf (*target, table.idOf ("Drive")), 0.9, 1e-6);
    }
    auto empty = create();
    EXPECT_FALSE (loadState (empty->plugin, {}, 64));
}

// A host's stream is not trusted either: one that claims more bytes than it
// was asked for, a negative count, or no end at all fails the load cleanly.
TEST_F (ClapHost, StreamsThatMisreportAreRefused)
{
    using Read = std::int64_t (*) (const clap_istream_t*, void*, std::uint64_t);
    // The lambdas capture nothing, so they convert to the plain function pointer the stream needs.
    // They ignore the stream argument, which lets its context stay null.
    const struct
    {
        const char* name;
        Read read;
    } streams[] = {
        { "one byte more than asked", [] (const clap_istream_t*, void* buffer, std::uint64_t size) -> std::int64_t {
             // Only the bytes asked for are written. The lie is in the returned count, so a loader
             // that believes it would go past what it received.
             std::memset (buffer, '<', size);
             return (std::int64_t) size + 1;
         } },
        { "the largest count", [] (const clap_istream_t*, void*, std::uint64_t) -> std::int64_t {
             return std::numeric_limits<std::int64_t>::max();
         } },
        { "a negative count", [] (const clap_istream_t*, void*, std::uint64_t) -> std::int64_t { return -7; } },
        { "endless", [] (const clap_istream_t*, void* buffer, std::uint64_t size) -> std::int64_t {
             // A stream reports its end by returning 0, and this one never does. The load has to
             // stop at a limit of its own, or the test would not finish.
             std::memset (buffer, ' ', size);
             return (std::int64_t) size;
         } },
    };
    for (const auto& s : streams)
    {
        SCOPED_TRACE (s.name);
        auto p = create();
        const auto table = paramsOf (*p);
        EventLists set;
        set.addParamValue (table.idOf ("Drive"), 0.9);
        p->flush (set);
        const clap_istream_t stream { nullptr, s.read };
        const auto* state = p->extension<clap_plugin_state_t> (clapabi::ids::state);
        EXPECT_FALSE (state->load (p->plugin, &stream));
        EXPECT_NEAR (valueOf (*p, table.idOf ("Drive")), 0.9, 1e-6);
    }
}

TEST_F (ClapHost, ResetAndReactivationAtANewRate)
{
    auto p = create();
    ASSERT_TRUE (p->activate (48000.0, 256));
    auto before = runImpulse (*p, 512, 256);
    p->plugin->reset (p->plugin);
    p->deactivate();
    // Deactivating an instance that is still processing has to end the processing first, as CLAP
    // asks for stop_processing before deactivate.
    EXPECT_FALSE (p->processing);
    // Rate and maximum block length are fixed while active, so changing them takes the
    // deactivation above. The blocks of 1024 below would exceed the earlier maximum of 256.
    ASSERT_TRUE (p->activate (96000.0, 1024));
    auto after = runImpulse (*p, 2048, 1024);
    for (float x : after)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_FALSE (p->plugin->activate (p->plugin, 44100.0, 1, 64)); // already active
}

TEST_F (ClapHost, OutputsAreClearedWhileNotProcessing)
{
    auto p = create();
    // Calling the plug-in directly leaves it active with start_processing not yet called, the
    // state this test is about.
    ASSERT_TRUE (p->plugin->activate (p->plugin, 48000.0, 1, 64));
    p->active = true;
    // The buffer is input and output at once and starts at 0.5, so a plug-in that returned without
    // writing would leave that value and fail.
    std::vector<float> audio (64, 0.5f);
    float* ch[2] = { audio.data(), audio.data() };
    p->process (ch, ch, 2, 64);
    for (float x : audio)
        EXPECT_EQ (x, 0.0f);
}

TEST_F (ClapHost, MainThreadCallsAreRefusedOnTheAudioThread)
{
    auto p = create();
    // The call is the same as an ordinary activation except that the host now counts this thread
    // as the audio thread, so the refusal comes from the thread check.
    p->host.inAudioCall = true;
    EXPECT_FALSE (p->plugin->activate (p->plugin, 48000.0, 1, 64));
    p->host.inAudioCall = false;
    EXPECT_FALSE (p->host.logLines.empty());
    // The refused call must leave nothing half activated: the same instance activates normally
    // once the thread is right.
    EXPECT_TRUE (p->activate (48000.0, 64));
}

TEST_F (ClapHost, DrivesJuceFromTheHostsTimer)
{
    // Nothing is registered inside init (a strict host refuses that); the
    // first main-thread callback after it registers the timer and the fds.
    if (! native::pluginRunsOnTheHostsTimer)
        GTEST_SKIP() << "on this platform the host's message pump runs the plug-in's loop";
    auto p = create();
    // GoogleTest evaluates the streamed message on failure alone, so front() is not called on an
    // empty list.
    EXPECT_TRUE (p->host.misbehaviour.empty()) << p->host.misbehaviour.front();
    EXPECT_EQ (p->host.registeredTimers.size(), 1u);
    EXPECT_FALSE (p->host.registeredFds.empty());
    p->pumpTimers();
    p.reset();
    // Destroying the plug-in gives its services back.
}

TEST_F (ClapHost, WorksWithAHostThatOffersNoServices)
{
    // A bare host: no timers, no file descriptors, no thread check, no log.
    PluginInstance p (library, BRANDLE_CLAP_ID);
    ASSERT_TRUE (p.valid());
    EXPECT_EQ (p.host.registeredTimers.size(), native::pluginRunsOnTheHostsTimer ? 1u : 0u);

    TestHost bare;
    // The host answers null for each extension, so the plug-in has to do without the services it
    // would otherwise ask for.
    bare.host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
    const auto* f = library.factory();
    // This is a raw plug-in with no wrapper around it, so each lifecycle step, up to destroy, is
    // the test's to call. The host is declared earlier and must outlive it, since the plug-in was
    // given a pointer to it.
    const auto* plugin = f->create_plugin (f, &bare.host, BRANDLE_CLAP_ID);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));
    // This is the callback in which the timer would be registered; with no timer service offered,
    // it has to return without having registered one.
    plugin->on_main_thread (plugin);
    EXPECT_TRUE (bare.registeredTimers.empty());
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, 256));
    ASSERT_TRUE (plugin->start_processing (plugin));
    std::vector<float> audio (256, 0.25f);
    float* ch[2] = { audio.data(), audio.data() };
    // One buffer description serves as input and output, so this plays in place. The second
    // pointer is for 64-bit samples and stays null, which leaves the 32-bit channels as the ones
    // to use.
    clap_audio_buffer_t buffer { ch, nullptr, 2, 0, 0 };
    clap_process_t process {};
    process.frames_count = 256;
    process.audio_inputs = &buffer;
    process.audio_outputs = &buffer;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    EXPECT_EQ (plugin->process (plugin, &process), clapabi::process::continueProcessing);
    for (float x : audio)
        ASSERT_TRUE (std::isfinite (x));
    // The steps undo the setup in reverse order. CLAP requires processing to be stopped before
    // deactivation, and deactivation before destroy, after which the pointer is no longer valid.
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
