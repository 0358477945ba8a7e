// Runs the built LV2 plug-in through lilv the way DAWs do: its parameters as
// control ports, projects saved and reopened (by hosts that restore port
// values themselves, and from projects that have none), the latency and bypass
// ports, blocks of any length and one connected channel.
#include "Lv2Fixture.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
class UridMap
{
public:
    LV2_URID_Map map { this, &UridMap::mapUri };
    LV2_URID_Unmap unmap { this, &UridMap::unmapUrid };

    LV2_URID operator() (const char* uri) { return mapUri (this, uri); }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const std::lock_guard<std::mutex> lock (self.mutex);
        auto [it, added] = self.ids.try_emplace (uri, LV2_URID (self.uris.size() + 1));
        if (added)
            self.uris.push_back (uri);
        return it->second;
    }

    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const std::lock_guard<std::mutex> lock (self.mutex);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }

    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

using Channels = std::vector<std::vector<float>>;

// Decorrelated stereo: a different tone and seeded noise per channel.
Channels programme (double rate, double seconds, float level = 0.5f)
{
    const auto n = (std::size_t) (seconds * rate);
    Channels audio (2, std::vector<float> (n));
    std::uint32_t seed = 12345;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = double (seed >> 8) / double (1u << 24) * 2.0 - 1.0;
            const double tone = std::sin (2.0 * M_PI * (c == 0 ? 220.0 : 331.0) * double (i) / rate);
            audio[c][i] = level * float (0.8 * tone + 0.2 * noise);
        }
    return audio;
}

Channels sine (double rate, double seconds, double hz, float level)
{
    const auto n = (std::size_t) (seconds * rate);
    Channels audio (2, std::vector<float> (n));
    for (std::size_t i = 0; i < n; ++i)
        audio[0][i] = audio[1][i] = level * float (std::sin (2.0 * M_PI * hz * double (i) / rate));
    return audio;
}

bool allFinite (const Channels& audio)
{
    for (const auto& channel : audio)
        for (float x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

::testing::AssertionResult identical (const Channels& a, const Channels& b)
{
    for (std::size_t c = 0; c < b.size(); ++c)
        for (std::size_t i = 0; i < b[c].size(); ++i)
            if (a.at (c).at (i) != b[c][i])
                return ::testing::AssertionFailure() << "first difference at sample " << i << " of channel " << c;
    return ::testing::AssertionSuccess();
}

// Energy of a - b relative to b's, in dB.
double differenceDb (const Channels& a, const Channels& b, std::size_t from = 0)
{
    double diff = 0.0, energy = 0.0;
    for (std::size_t c = 0; c < b.size(); ++c)
        for (std::size_t i = from; i < b[c].size(); ++i)
        {
            diff += double (a[c][i] - b[c][i]) * double (a[c][i] - b[c][i]);
            energy += double (b[c][i]) * double (b[c][i]);
        }
    return 10.0 * std::log10 (std::max (diff, 1e-30) / std::max (energy, 1e-30));
}

struct Settings
{
    float drive, blend, page; // in the parameters' own units, as the ports take them
};

struct HostOptions
{
    double rate = 48000.0;
    int promisedBlock = 1024; // 0: the host gives no options at all
    bool secondChannel = true;
};

// A small LV2 host: one instance, its port buffers, and the way DAWs drive it.
class Lv2Host
{
public:
    static constexpr std::uint32_t capacity = 8192;

    Lv2Host (LilvWorld* w, const LilvPlugin* p, HostOptions o = {}) : world (w), plugin (p), options (o)
    {
        const LV2_URID intType = urids (LV2_ATOM__Int);
        promised = o.promisedBlock;
        optionList[0] = { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (promised), intType, &promised };
        optionList[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        if (o.promisedBlock > 0)
        {
            features[2] = &optionsFeature;
            features[3] = &boundedFeature;
        }
        instance = lilv_plugin_instantiate (plugin, o.rate, features);
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        portValues.resize (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, portValues.data());
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            indexBySymbol[symbol] = i;
            if (std::isnan (portValues[i]))
                portValues[i] = 0.0f;
            if (symbol == "transport")
                lilv_instance_connect_port (instance, i, transportEvents.data());
            else if (symbol.rfind ("audio_", 0) != 0)
                lilv_instance_connect_port (instance, i, &portValues[i]);
        }
        clearTransportEvents();
        lilv_instance_activate (instance);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool loaded() const { return instance != nullptr; }

    // The transport as the next run hears of it: a time:Position at its first
    // sample (a host sends one when it starts, stops or moves).
    void tellPosition (std::int64_t frame, float speed)
    {
        struct Property
        {
            LV2_Atom_Property_Body head;
            std::uint64_t value; // the value's body, padded to 8 bytes
        };
        struct PositionEvent
        {
            LV2_Atom_Sequence sequence;
            LV2_Atom_Event event;
            LV2_Atom_Object_Body object;
            Property frame, speed;
        } e {};
        e.frame = { { urids (LV2_TIME__frame), 0, { sizeof (std::int64_t), urids (LV2_ATOM__Long) } }, 0 };
        std::memcpy (&e.frame.value, &frame, sizeof frame);
        e.speed = { { urids (LV2_TIME__speed), 0, { sizeof (float), urids (LV2_ATOM__Float) } }, 0 };
        std::memcpy (&e.speed.value, &speed, sizeof speed);
        e.object = { 0, urids (LV2_TIME__Position) };
        e.event.time.frames = 0;
        e.event.body = { sizeof (LV2_Atom_Object_Body) + 2 * sizeof (Property), urids (LV2_ATOM__Object) };
        e.sequence.atom = { sizeof (PositionEvent) - sizeof (LV2_Atom), urids (LV2_ATOM__Sequence) };
        static_assert (sizeof (PositionEvent) <= sizeof (std::uint64_t) * 32);
        std::memcpy (transportEvents.data(), &e, sizeof e);
    }

    // The host stops the plug-in and starts it again (a new preparation).
    void restart()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
    }

    float& port (const std::string& symbol) { return portValues.at (indexBySymbol.at (symbol)); }

    // Sets the controls as a host's own controls and automation do.
    void set (Settings s)
    {
        port ("drive") = s.drive;
        port ("blend") = s.blend;
        port ("page") = s.page;
    }

    // Plays `input` from `start` in blocks of the given sizes in turn and
    // appends what comes out; the audio ports are connected anew for each
    // block, at the block's place, as DAWs do.
    void play (const Channels& input, std::size_t start, std::size_t end, const std::vector<std::uint32_t>& sizes, Channels& output)
    {
        output.resize (2);
        for (auto& channel : output)
            channel.resize (std::max (channel.size(), end));
        for (std::size_t at = start, b = 0; at < end; ++b)
        {
            const auto n = (std::uint32_t) std::min<std::size_t> (sizes[b % sizes.size()], end - at);
            for (std::uint32_t c = 0; c < 2; ++c)
            {
                const bool connected = c == 0 || options.secondChannel;
                lilv_instance_connect_port (instance, index ("audio_in_" + std::to_string (c + 1)),
                                            connected ? const_cast<float*> (input[c].data() + at) : nullptr);
                lilv_instance_connect_port (instance, index ("audio_out_" + std::to_string (c + 1)),
                                            connected ? output[c].data() + at : nullptr);
            }
            lilv_instance_run (instance, n);
            clearTransportEvents();
            at += n;
        }
    }

    Channels render (const Channels& input, const std::vector<std::uint32_t>& sizes)
    {
        Channels output;
        play (input, 0, input[0].size(), sizes, output);
        return output;
    }

    // The project as a host saves it: the port values and the plug-in's state.
    std::string save()
    {
        LilvState* state = lilv_state_new_from_instance (plugin, instance, &urids.map, nullptr, nullptr, nullptr, nullptr,
                                                         &Lv2Host::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                         features);
        char* text = lilv_state_to_string (world, &urids.map, &urids.unmap, state, "urn:brandle:test-state", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free (text);
        lilv_state_free (state);
        return result;
    }

    enum class PortValues
    {
        throughLilv,  // the state's port values set by lilv after the plug-in's state
        ownAfterState, // the host sets its own saved values after restoring the state (Ardour)
        none           // a project from a build that had no control ports: defaults stay
    };

    void restore (const std::string& text, PortValues ports, Settings hostSaved = {})
    {
        LilvState* state = lilv_state_new_from_string (world, &urids.map, text.c_str());
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, instance, ports == PortValues::throughLilv ? &Lv2Host::setPortValue : nullptr, this, 0, features);
        lilv_state_free (state);
        if (ports == PortValues::ownAfterState)
            set (hostSaved);
    }

    std::uint32_t index (const std::string& symbol) const { return indexBySymbol.at (symbol); }

private:
    static const void* portValue (const char* symbol, void* handle, std::uint32_t* size, std::uint32_t* type)
    {
        auto& self = *static_cast<Lv2Host*> (handle);
        const auto found = self.indexBySymbol.find (symbol);
        const LilvPort* port = found != self.indexBySymbol.end() ? lilv_plugin_get_port_by_index (self.plugin, found->second) : nullptr;
        LilvNode* input = lilv_new_uri (self.world, LV2_CORE__InputPort);
        LilvNode* control = lilv_new_uri (self.world, LV2_CORE__ControlPort);
        const bool saved = port != nullptr && lilv_port_is_a (self.plugin, port, input) && lilv_port_is_a (self.plugin, port, control);
        lilv_node_free (input);
        lilv_node_free (control);
        if (! saved)
        {
            *size = *type = 0;
            return nullptr;
        }
        *size = sizeof (float);
        *type = self.urids (LV2_ATOM__Float);
        return &self.portValues[found->second];
    }

    static void setPortValue (const char* symbol, void* handle, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& self = *static_cast<Lv2Host*> (handle);
        if (const auto found = self.indexBySymbol.find (symbol);
            found != self.indexBySymbol.end() && size == sizeof (float) && type == self.urids (LV2_ATOM__Float))
            self.portValues[found->second] = *static_cast<const float*> (value);
    }

    LilvWorld* world;
    const LilvPlugin* plugin;
    HostOptions options;
    UridMap urids;
    std::int32_t promised = 0;
    LV2_Options_Option optionList[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, optionList };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, nullptr, nullptr, nullptr };
    LilvInstance* instance = nullptr;
    std::vector<float> portValues;
    std::map<std::string, std::uint32_t> indexBySymbol;
    std::vector<std::uint64_t> transportEvents = std::vector<std::uint64_t> (32); // an atom sequence, 8-byte aligned

    // What a host leaves in the transport's input after each run: no events.
    void clearTransportEvents()
    {
        const LV2_Atom_Sequence empty { { sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence) }, { 0, 0 } };
        std::memcpy (transportEvents.data(), &empty, sizeof empty);
    }
};

using Lv2Hosting = Lv2Fixture;

// The plug-in's own state inside a saved project, without the port values.
std::string stateProperty (const std::string& project)
{
    const auto at = project.find ("StateString");
    return at == std::string::npos ? "" : project.substr (at, project.find ('\n', at) - at);
}
} // namespace

TEST_F (Lv2Hosting, ControlPortsChangeTheSound)
{
    const auto input = programme (48000.0, 0.5);
    const auto renderWith = [&] (Settings s) {
        Lv2Host host (world, plugin);
        EXPECT_TRUE (host.loaded());
        host.set (s);
        return host.render (input, { 512 });
    };
    const auto clean = renderWith ({ 0.0f, 100.0f, 0.0f });
    ASSERT_TRUE (allFinite (clean));
    for (const Settings s : { Settings { 80.0f, 100.0f, 0.0f }, Settings { 80.0f, 100.0f, 2.0f }, Settings { 80.0f, 50.0f, 1.0f } })
    {
        const auto driven = renderWith (s);
        ASSERT_TRUE (allFinite (driven));
        EXPECT_GT (differenceDb (driven, clean, 4800), -30.0) << s.drive << " / " << s.blend << " / " << s.page;
    }
}

// A host that runs its plug-ins while stopped and never resets them, then
// exports: the transport it sends makes the same stretch of the timeline give
// the same bits whatever ran before, as in a fresh instance.
TEST_F (Lv2Hosting, PlayingAStretchGivesTheSameBitsWhateverRanBefore)
{
    const auto music = programme (48000.0, 0.3);
    const Settings medium { 70.0f, 100.0f, 1.0f };
    const auto playFrom = [&] (Lv2Host& host, std::int64_t frame) {
        host.tellPosition (frame, 1.0f);
        return host.render (music, { 512 });
    };
    for (const std::int64_t from : { std::int64_t (0), std::int64_t (48000 * 60 + 5) })
    {
        SCOPED_TRACE (from);
        Lv2Host fresh (world, plugin), standing (world, plugin);
        fresh.set (medium);
        standing.set (medium);
        const auto expected = playFrom (fresh, from);

        if (from == 0)
        {
            Lv2Host withoutTransport (world, plugin); // a fresh start from 0 keeps the bits it always had
            withoutTransport.set (medium);
            EXPECT_TRUE (identical (withoutTransport.render (music, { 512 }), expected));
        }

        standing.tellPosition (from, 0.0f); // stopped, and left running with silence
        const Channels silence (2, std::vector<float> (512 * 300, 0.0f));
        standing.render (silence, { 512 });
        EXPECT_TRUE (identical (playFrom (standing, from), expected)) << "after standing stopped";
        standing.tellPosition (from, 0.0f);
        standing.render (silence, { 512 });
        EXPECT_TRUE (identical (playFrom (standing, from), expected)) << "played a second time";
    }
}

// A project that opens with the plug-in on a track: the host writes its ports
// after activating and before the first run. The first block plays those
// values, as an instance activated with them in place would; nothing ramps or
// fades from the defaults.
TEST_F (Lv2Hosting, AFreshInstanceStartsAtTheValuesWrittenBeforeItsFirstRun)
{
    const auto input = programme (48000.0, 0.1);
    for (const Settings s : { Settings { 70.0f, 100.0f, 1.0f }, Settings { 100.0f, 100.0f, 2.0f }, Settings { 30.0f, 40.0f, 0.0f } })
    {
        Lv2Host fresh (world, plugin), preparedAtValues (world, plugin);
        fresh.set (s);
        preparedAtValues.set (s);
        preparedAtValues.render (input, { 64 });
        preparedAtValues.restart();
        EXPECT_TRUE (identical (fresh.render (input, { 512 }), preparedAtValues.render (input, { 512 })))
            << s.drive << " / " << s.blend << " / " << s.page;
    }
}

// What DAWs do when a project is saved and reopened. The controls read the
// saved values and the plug-in plays them, whichever way the host restores
// its port values; a project saved before the parameters were ports (the
// state alone) still plays its values.
TEST_F (Lv2Hosting, ReopenedProjectsRestoreTheirValuesAndSound)
{
    using PortValues = Lv2Host::PortValues;
    struct Case
    {
        const char* name;
        PortValues ports;
        bool playingBeforeTheLoad;
        bool controlsReadTheSavedValues;
    };
    const Case cases[] = {
        { "port values and state through lilv", PortValues::throughLilv, false, true },
        { "state, then the host's own saved control values (Ardour)", PortValues::ownAfterState, false, true },
        { "state loaded between two blocks of playback", PortValues::throughLilv, true, true },
        { "a project with no port values", PortValues::none, false, false },
        { "a project with no port values, loaded during playback", PortValues::none, true, false },
    };
    const Settings saved { 80.0f, 50.0f, 1.0f };
    const auto input = programme (48000.0, 1.0);

    Channels reference;
    std::string project;
    {
        Lv2Host original (world, plugin);
        ASSERT_TRUE (original.loaded());
        original.set (saved);
        reference = original.render (input, { 512 });
        project = original.save();
    }
    ASSERT_FALSE (stateProperty (project).empty()) << project;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Host host (world, plugin);
        ASSERT_TRUE (host.loaded());
        Channels out;
        if (c.playingBeforeTheLoad)
            host.play (input, 0, 4800, { 480 }, out);
        host.restore (project, c.ports, saved);
        if (c.controlsReadTheSavedValues)
        {
            EXPECT_EQ (host.port ("drive"), saved.drive);
            EXPECT_EQ (host.port ("blend"), saved.blend);
            EXPECT_EQ (host.port ("page"), saved.page);
        }

        if (c.playingBeforeTheLoad)
        {
            // Played on from where it was: it settles on the saved sound.
            host.play (input, 4800, input[0].size(), { 480 }, out);
            EXPECT_TRUE (allFinite (out));
            EXPECT_LT (differenceDb (out, reference, 24000), -40.0);
        }
        else
        {
            // From the start, as on reopening: exactly the saved sound.
            EXPECT_TRUE (identical (host.render (input, { 512 }), reference));
        }

        // Saved again, the plug-in's own state carries the values, whatever the ports say.
        Lv2Host check (world, plugin);
        check.restore (host.save(), PortValues::none);
        EXPECT_TRUE (identical (check.render (input, { 512 }), reference));
    }
}

// A project saved before playback (opened and saved again, as hosts do)
// holds the values the plug-in will play, not those it was created with.
TEST_F (Lv2Hosting, AStateSavedBeforeAnyRunCarriesTheValuesItWillPlay)
{
    const Settings hostValues { 80.0f, 50.0f, 1.0f }, older { 30.0f, 70.0f, 2.0f };
    const auto input = programme (48000.0, 0.5);
    const auto renderWith = [&] (Settings settings) {
        Lv2Host host (world, plugin);
        host.set (settings);
        return std::pair { host.render (input, { 512 }), host.save() };
    };
    const auto [hostSound, hostProject] = renderWith (hostValues);
    const auto [olderSound, olderProject] = renderWith (older);

    const struct
    {
        const char* name;
        std::function<void (Lv2Host&)> open;
        const Channels& plays;
    } cases[] = {
        { "the host's port values", [&] (Lv2Host& h) { h.set (hostValues); }, hostSound },
        { "a state, then the host's own values (Ardour)",
          [&] (Lv2Host& h) { h.restore (olderProject, Lv2Host::PortValues::ownAfterState, hostValues); }, hostSound },
        { "a state with its port values through lilv",
          [&] (Lv2Host& h) { h.restore (olderProject, Lv2Host::PortValues::throughLilv); }, olderSound },
        { "a state without port values", [&] (Lv2Host& h) { h.restore (olderProject, Lv2Host::PortValues::none); },
          olderSound },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Host host (world, plugin);
        c.open (host);
        const auto saved = host.save();
        Lv2Host check (world, plugin);
        check.restore (saved, Lv2Host::PortValues::none);
        EXPECT_TRUE (identical (check.render (input, { 512 }), c.plays));
        EXPECT_TRUE (identical (host.render (input, { 512 }), c.plays)); // and it plays what it saved
    }
}

// A host that writes its controls after loading a state (the framework's own
// host, moving a parameter between the load and the next block) is obeyed:
// every port whose value moved since the load takes its new value.
TEST_F (Lv2Hosting, ValuesTheHostWritesAfterALoadApply)
{
    const auto input = programme (48000.0, 0.5);
    std::string project;
    {
        Lv2Host original (world, plugin);
        original.set ({ 80.0f, 50.0f, 1.0f });
        original.render (input, { 512 });
        project = original.save();
    }
    const Settings later { 30.0f, 70.0f, 2.0f };
    Lv2Host host (world, plugin), reference (world, plugin);
    ASSERT_TRUE (host.loaded());
    host.restore (project, Lv2Host::PortValues::none);
    host.set (later);
    reference.set (later);
    EXPECT_TRUE (identical (host.render (input, { 512 }), reference.render (input, { 512 })));
}

// A damaged state is refused and changes nothing.
TEST_F (Lv2Hosting, DamagedStatesAreIgnored)
{
    Lv2Host host (world, plugin);
    ASSERT_TRUE (host.loaded());
    host.set ({ 30.0f, 100.0f, 2.0f });
    const auto input = programme (48000.0, 0.25);
    Channels before;
    host.play (input, 0, 4800, { 256 }, before);
    const std::string good = host.save();
    const auto at = good.find ("StateString");
    ASSERT_NE (at, std::string::npos);
    const auto valueStart = good.find ('"', at) + 1;

    for (const std::string& damage : { std::string ("!!!!"), std::string ("12.AAAA"), std::string (400, 'z') })
    {
        std::string bad = good;
        bad.replace (valueStart, good.find ('"', valueStart) - valueStart, damage);
        host.restore (bad, Lv2Host::PortValues::none);
        EXPECT_EQ (stateProperty (host.save()), stateProperty (good)) << damage;
    }
}

TEST_F (Lv2Hosting, LatencyPortEqualsTheMeasuredDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Lv2Host host (world, plugin, { rate });
        ASSERT_TRUE (host.loaded());
        host.set ({ 50.0f, 0.0f, 0.0f }); // the dry path alone
        Channels input (2, std::vector<float> ((std::size_t) rate / 2 + 512));
        const std::size_t at = (std::size_t) rate / 2;
        input[0][at] = input[1][at] = 1.0f;
        const float beforeAnyRun = host.port ("latency"); // what a host sets its compensation up with
        const auto out = host.render (input, { 256 });
        const float latency = host.port ("latency");
        EXPECT_GT (latency, 0.0f);
        EXPECT_EQ (beforeAnyRun, latency);

        // The response's centre of mass is its delay at low frequencies.
        double moment = 0.0, sum = 0.0;
        for (std::size_t i = at; i < out[0].size(); ++i)
        {
            moment += double (i - at) * out[0][i];
            sum += out[0][i];
        }
        EXPECT_NEAR (moment / sum, latency, 0.5);
    }
}

// A host that reads its output buffers while a block is being made (an
// audio server under load) finds only finished samples there.
TEST_F (Lv2Hosting, OutputBuffersOnlyEverReceiveFinishedSamples)
{
    const double rate = 48000.0;
    const auto input = sine (rate, 4.0, 220.0, 0.5f);
    Lv2Host host (world, plugin, { rate, 4096 });
    ASSERT_TRUE (host.loaded());
    host.set ({ 100.0f, 100.0f, 2.0f });
    Channels output (2, std::vector<float> (input[0].size(), 0.0f));
    const std::size_t settled = 8 * 4096;
    host.play (input, 0, settled, { 4096 }, output);

    std::atomic<bool> done { false }, reading { false };
    float seen = 0.0f;
    std::thread reader ([&] {
        reading.store (true);
        const volatile float* channels[2] = { output[0].data(), output[1].data() };
        while (! done.load (std::memory_order_relaxed))
            for (const auto* channel : channels)
                for (std::size_t i = settled - 4096; i < output[0].size(); ++i)
                    seen = std::max (seen, std::abs ((float) channel[i]));
    });
    while (! reading.load())
        std::this_thread::yield();
    host.play (input, settled, input[0].size(), { 4096 }, output);
    done.store (true);
    reader.join();

    float finished = 0.0f;
    for (const auto& channel : output)
        for (std::size_t i = settled - 4096; i < channel.size(); ++i)
            finished = std::max (finished, std::abs (channel[i]));
    EXPECT_GT (finished, 0.05f);
    EXPECT_LE (seen, finished);
}

// Switching the host's bypass (the enabled port) either way fades between the
// circuit and the delayed input: no step larger than the signals' own.
TEST_F (Lv2Hosting, BypassFadesBothWaysAndPlaysTheDelayedInput)
{
    const double rate = 48000.0;
    const auto input = sine (rate, 0.9, 110.0, 0.5f);
    const std::size_t off = 14400, on = 28800; // 0.3 s and 0.6 s
    const auto largestStep = [] (const Channels& x, std::size_t from, std::size_t to) {
        float step = 0.0f;
        for (std::size_t i = std::max<std::size_t> (from, 1); i < to; ++i)
            step = std::max (step, std::abs (x[0][i] - x[0][i - 1]));
        return step;
    };

    for (const std::uint32_t block : { 1u, 64u, 480u, 4096u })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        Lv2Host host (world, plugin);
        ASSERT_TRUE (host.loaded());
        host.set ({ 30.0f, 100.0f, 0.0f }); // a smooth waveform, so a jump stands out
        Channels out;
        host.play (input, 0, off, { block }, out);
        host.port ("enabled") = 0.0f;
        host.play (input, off, on, { block }, out);
        host.port ("enabled") = 1.0f;
        host.play (input, on, input[0].size(), { block }, out);
        ASSERT_TRUE (allFinite (out));

        // The settled signals either side of each switch set the scale.
        const auto window = std::size_t (0.06 * rate) + block;
        const float wetStep = largestStep (out, off - 2 * window, off - window);
        const float dryStep = largestStep (out, on - 2 * window, on - window);
        const float ownStep = std::max (wetStep, dryStep);
        EXPECT_LE (largestStep (out, off - window, off + window), 1.25f * ownStep) << "into bypass";
        EXPECT_LE (largestStep (out, on - window, on + window), 1.25f * ownStep) << "out of bypass";

        // Bypassed and settled, it plays the input delayed by the reported latency.
        const auto latency = (std::size_t) host.port ("latency");
        for (std::size_t i = on - 2400; i < on - block; ++i)
            ASSERT_EQ (out[0][i], input[0][i - latency]) << i;
    }
}

// Blocks longer than the host promised are played in pieces of the promised
// length, and a host that promises nothing gets a safe length: either way the
// sound is exactly that of the same host playing blocks of that length.
TEST_F (Lv2Hosting, BlocksOfAnyLengthPlayLikeBlocksOfThePromisedLength)
{
    struct Case
    {
        const char* name;
        int promised;
        std::vector<std::uint32_t> sizes;
        std::uint32_t equivalent; // the block length the same sound comes from
    };
    const Case cases[] = {
        { "longer than promised", 1024, { 8192 }, 1024 },
        { "no options from the host", 0, { 8192 }, 4096 },
    };
    const auto input = programme (48000.0, 1.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostOptions options;
        options.promisedBlock = c.promised;
        Lv2Host host (world, plugin, options), twin (world, plugin, options);
        ASSERT_TRUE (host.loaded());
        host.set ({ 60.0f, 70.0f, 1.0f });
        twin.set ({ 60.0f, 70.0f, 1.0f });
        EXPECT_TRUE (identical (host.render (input, c.sizes), twin.render (input, { c.equivalent })));
    }

    // And blocks of 1 to 8192 in turn play without a non-finite sample.
    Lv2Host host (world, plugin);
    host.set ({ 100.0f, 100.0f, 2.0f });
    EXPECT_TRUE (allFinite (host.render (input, { 1, 8192, 2, 511, 64, 3, 1024, 17, 4095, 1 })));
}

// A host that connects one channel only hears it processed as dual mono.
TEST_F (Lv2Hosting, OneConnectedChannelPlaysAsDualMono)
{
    auto input = programme (48000.0, 0.5);
    input[1] = input[0];
    HostOptions mono;
    mono.secondChannel = false;
    Lv2Host one (world, plugin, mono), both (world, plugin);
    ASSERT_TRUE (one.loaded());
    one.set ({ 70.0f, 80.0f, 2.0f });
    both.set ({ 70.0f, 80.0f, 2.0f });
    const auto heard = one.render (input, { 333 });
    const auto stereo = both.render (input, { 333 });
    EXPECT_EQ (heard[0], stereo[0]);
}
