// The LV2 adapter linked in, driven the way a host calls it, with the values
// and saved states a broken or hostile host could hand it.
#include "Plugin.h"
#include "processor/PluginProcessor.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t block = 256;

struct Lv2Adapter : ::testing::Test
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { &ids, [] (LV2_URID_Map_Handle h, const char* uri) {
                          auto& m = *static_cast<std::map<std::string, LV2_URID>*> (h);
                          return m.try_emplace (uri, LV2_URID (m.size() + 1)).first->second;
                      } };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[2] { &mapFeature, nullptr };
    const LV2_Descriptor& descriptor = lv2juce::Plugin::descriptor;
    LV2_Handle handle = descriptor.instantiate (&descriptor, 48000.0, "", features);
    lv2juce::Plugin& plugin = *static_cast<lv2juce::Plugin*> (handle);
    const lv2juce::PortLayout layout = plugin.layout();
    std::vector<float> ports = std::vector<float> (layout.numPorts());
    std::vector<std::vector<float>> audio = std::vector<std::vector<float>> (4, std::vector<float> (block));
    LV2_Atom_Sequence noEvents { { sizeof (LV2_Atom_Sequence_Body), map.map (map.handle, LV2_ATOM__Sequence) }, { 0, 0 } };
    const LV2_State_Interface* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));

    void SetUp() override
    {
        ASSERT_NE (handle, nullptr);
        ASSERT_NE (state, nullptr);
        ports[layout.firstParameter + 1] = 100.0f; // blend
        ports[layout.enabled()] = 1.0f;
        for (std::uint32_t i = 0; i < ports.size(); ++i)
            descriptor.connect_port (handle, i, i < 4 ? audio[i].data() : &ports[i]);
        descriptor.connect_port (handle, layout.transport(), &noEvents);
        descriptor.activate (handle);
    }

    void TearDown() override
    {
        if (handle != nullptr)
        {
            descriptor.deactivate (handle);
            descriptor.cleanup (handle);
        }
    }

    // One block of a loud tone, as a host runs it; false if anything that comes out is not finite.
    bool run()
    {
        for (std::uint32_t c = 0; c < 2; ++c)
            for (std::uint32_t i = 0; i < block; ++i)
                audio[c][i] = 0.8f * std::sin (0.05f * float (i + 7 * c));
        descriptor.run (handle, block);
        for (std::uint32_t c = 2; c < 4; ++c)
            for (float x : audio[c])
                if (! std::isfinite (x))
                    return false;
        return true;
    }

    float plain (int index) const
    {
        const auto& control = plugin.controls()[(size_t) index];
        return control.plainOf (control.parameter->getValue());
    }

    // The plug-in's saved state, as the host would store it.
    struct Stored
    {
        std::string value;
        LV2_URID key = 0, type = 0;
    };

    Stored save()
    {
        Stored stored;
        state->save (handle, [] (LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t) {
            auto& s = *static_cast<Stored*> (h);
            s.value.assign (static_cast<const char*> (value), size);
            s.key = key;
            s.type = type;
            return LV2_STATE_SUCCESS;
        }, &stored, 0, features);
        return stored;
    }

    LV2_State_Status restore (const Stored& stored)
    {
        return state->restore (handle, [] (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
            const auto& s = *static_cast<const Stored*> (h);
            if (key != s.key)
                return nullptr;
            *size = s.value.size();
            *type = s.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.value.data();
        }, const_cast<Stored*> (&stored), 0, features);
    }
};
} // namespace

TEST (Lv2Instantiation, RefusesWhatItCannotRunWith)
{
    const auto& d = lv2juce::Plugin::descriptor;
    const LV2_Feature* none[] { nullptr };
    EXPECT_EQ (d.instantiate (&d, 48000.0, "", none), nullptr) << "without a URID map";
    EXPECT_EQ (d.instantiate (&d, 48000.0, "", nullptr), nullptr) << "without any feature list";
    EXPECT_EQ (d.extension_data ("http://example.org/none"), nullptr);
}

// The rates the plug-in runs at, as for every format: outside them the host
// gets no instance rather than one that cannot play.
TEST_F (Lv2Adapter, InstantiatesOnlyAtTheRatesItRunsAt)
{
    const struct
    {
        double rate;
        bool accepted;
    } cases[] = {
        { 0.0, false }, { std::numeric_limits<double>::denorm_min(), false }, { 1.0, false }, { 999.0, false },
        { 1000.0, true }, { 48000.0, true }, { 1536000.0, true }, { 1.0e10, false },
        { std::numeric_limits<double>::max(), false }, { std::numeric_limits<double>::infinity(), false },
        { std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& c : cases)
    {
        LV2_Handle h = descriptor.instantiate (&descriptor, c.rate, "", features);
        EXPECT_EQ (h != nullptr, c.accepted) << c.rate << " Hz";
        if (h != nullptr)
            descriptor.cleanup (h);
    }
}

// Whatever a host writes into the control ports, the audio stays finite and
// the parameters stay in their ranges; the switches treat a non-number as off
// for free-wheeling and on for enabled.
TEST_F (Lv2Adapter, HostileControlValuesNeverGiveNonFiniteAudio)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 1.0e30f, -1.0e30f, -5.0f, 1.0e-45f, 100.5f, 2.6f, 0.0f };
    for (std::uint32_t port = layout.firstParameter; port < layout.latency(); ++port)
        for (const float value : values)
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " = " << value);
            ports[port] = value;
            ASSERT_TRUE (run());
            for (int i = 0; i < (int) plugin.controls().size(); ++i)
            {
                const auto& control = plugin.controls()[(size_t) i];
                EXPECT_GE (plain (i), control.minimum);
                EXPECT_LE (plain (i), control.maximum);
            }
        }
    EXPECT_EQ (ports[layout.latency()], (float) plugin.getProcessor().getLatencySamples());
}

// The transport's events as a broken or hostile host could write them: an
// event or a value whose size runs past the sequence that holds it, values of
// the wrong type or not finite. Nothing is read beyond the sequence's own
// size (the one thing a plug-in must take from its host), and the audio
// stays finite.
TEST_F (Lv2Adapter, DamagedTransportEventsAreNotReadPastTheirEnd)
{
    const auto id = [this] (const char* uri) { return map.map (map.handle, uri); };
    // A sequence of one position event whose frame and speed are given as
    // (type, value), and whose sizes can be made to lie.
    struct Event
    {
        LV2_Atom_Sequence sequence;
        LV2_Atom_Event event;
        LV2_Atom_Object_Body object;
        LV2_Atom_Property_Body frameKey;
        std::int64_t frame;
        LV2_Atom_Property_Body speedKey;
        double speed;
    };
    const struct
    {
        const char* what;
        const char *frameType, *speedType;
        double frame, speed;
        std::uint32_t sequenceSize, eventSize, frameSize;
    } cases[] = {
        { "well formed", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, 1.0, 0, 0, 8 },
        { "an event past the sequence", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, 1.0, 0, 1u << 30, 8 },
        { "a value past the object", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, 1.0, 0, 0, 0xFFFFFFF0u },
        { "a short value", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, 1.0, 0, 0, 2 },
        { "speed not a number", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 8 },
        { "frame of the wrong type", LV2_ATOM__String, LV2_ATOM__Double, 1000.0, 1.0, 0, 0, 8 },
        { "a negative frame", LV2_ATOM__Long, LV2_ATOM__Double, -48000.0, 1.0, 0, 0, 8 },
        { "a huge speed", LV2_ATOM__Long, LV2_ATOM__Double, 1000.0, 1.0e300, 0, 0, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Event e {};
        e.frameKey = { id ("http://lv2plug.in/ns/ext/time#frame"), 0, { c.frameSize, id (c.frameType) } };
        e.frame = (std::int64_t) c.frame;
        e.speedKey = { id ("http://lv2plug.in/ns/ext/time#speed"), 0, { sizeof (double), id (c.speedType) } };
        e.speed = c.speed;
        e.object = { 0, id ("http://lv2plug.in/ns/ext/time#Position") };
        const auto objectSize = (std::uint32_t) (sizeof (Event) - offsetof (Event, object));
        e.event.body = { c.eventSize != 0 ? c.eventSize : objectSize, id (LV2_ATOM__Object) };
        e.sequence.atom = { c.sequenceSize != 0 ? c.sequenceSize : (std::uint32_t) (sizeof (Event) - sizeof (LV2_Atom)),
                            id (LV2_ATOM__Sequence) };
        descriptor.connect_port (handle, layout.transport(), &e);
        ASSERT_TRUE (run());
        descriptor.connect_port (handle, layout.transport(), &noEvents);
        ASSERT_TRUE (run());
    }
}

// Plain values in, normalised values out, and back: a choice rounds to a whole index.
TEST_F (Lv2Adapter, PortValuesMapToTheParameters)
{
    struct Case
    {
        int index;
        float written, heard;
    };
    const Case cases[] = { { 0, 80.0f, 80.0f }, { 1, 50.0f, 50.0f }, { 2, 1.4f, 1.0f }, { 2, 1.6f, 2.0f }, { 0, 250.0f, 100.0f }, { 1, -3.0f, 0.0f } };
    for (const auto& c : cases)
    {
        ports[layout.firstParameter + (std::uint32_t) c.index] = c.written;
        ASSERT_TRUE (run());
        EXPECT_NEAR (plain (c.index), c.heard, 1.0e-4f) << c.index << " written as " << c.written;
    }
}

// A value the editor sets holds until the host moves that control.
TEST_F (Lv2Adapter, EditorValuesHoldUntilTheHostMovesTheControl)
{
    ASSERT_TRUE (run());
    auto* drive = plugin.controls()[0].parameter;
    drive->setValueNotifyingHost (0.6f);
    ASSERT_TRUE (run());
    EXPECT_NEAR (plain (0), 60.0f, 1.0e-3f);
    ports[layout.firstParameter] = 20.0f;
    ASSERT_TRUE (run());
    EXPECT_NEAR (plain (0), 20.0f, 1.0e-3f);
}

// A state that is not ours, or is damaged on its way, is refused and changes nothing.
TEST_F (Lv2Adapter, DamagedStatesAreRefusedAndChangeNothing)
{
    ports[layout.firstParameter] = 70.0f;
    ASSERT_TRUE (run());
    const auto good = save();
    ASSERT_NE (good.key, 0u);
    ASSERT_EQ (good.type, map.map (map.handle, LV2_ATOM__String));
    ports[layout.firstParameter] = 10.0f;
    ASSERT_TRUE (run());

    const auto damaged = [&] (std::string value, LV2_URID type) {
        Stored s = good;
        s.value = std::move (value);
        s.type = type;
        return s;
    };
    const LV2_URID stringType = good.type, intType = map.map (map.handle, LV2_ATOM__Int);
    const std::string text = good.value.substr (0, good.value.size() - 1);
    const struct
    {
        const char* name;
        Stored stored;
    } cases[] = {
        { "another type", damaged (good.value, intType) },
        { "empty", damaged (std::string (1, '\0'), stringType) },
        { "not base64", damaged ("!!!!", stringType) },
        { "cut short", damaged (text.substr (0, text.size() / 2), stringType) },
        { "bytes beyond ASCII", damaged (text + "\xC3\xA9", stringType) },
        { "a number only", damaged ("1234.", stringType) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto status = restore (c.stored);
        ASSERT_TRUE (run());
        EXPECT_NE (status, LV2_STATE_SUCCESS);
        EXPECT_NEAR (plain (0), 10.0f, 1.0e-3f);
    }

    // The stored size bounds the text: a host that drops the terminator loses nothing.
    EXPECT_EQ (restore (damaged (text, stringType)), LV2_STATE_SUCCESS);
    ASSERT_TRUE (run());
    EXPECT_NEAR (plain (0), 70.0f, 1.0e-3f) << "the port has not moved since the load: the state's value holds";
    ports[layout.firstParameter] = 15.0f;
    ASSERT_TRUE (run());
    EXPECT_NEAR (plain (0), 15.0f, 1.0e-3f) << "the host moved it";

    EXPECT_EQ (restore (good), LV2_STATE_SUCCESS);
    ASSERT_TRUE (run());
    EXPECT_NEAR (plain (0), 70.0f, 1.0e-3f);
    Stored missing = good;
    missing.key = good.key + 1000;
    EXPECT_EQ (restore (missing), LV2_STATE_ERR_NO_PROPERTY);
}

// The product's oversampling settings, reached as its editor does: the
// free-wheeling port runs the render factor, and the latency port reports
// the latency of the settings.
TEST_F (Lv2Adapter, FreeWheelingRunsTheRenderFactorAndTheLatencyPortFollowsTheSettings)
{
    auto* brandle = dynamic_cast<BrandleProcessor*> (&plugin.getProcessor());
    ASSERT_NE (brandle, nullptr);
    const auto latencyPort = [&] { return ports[layout.latency()]; };
    for (int factor : zr::Oversampler::factors)
    {
        brandle->setOversampling (factor);
        for (int b = 0; b < 12; ++b)
            ASSERT_TRUE (run());
        EXPECT_EQ (brandle->activeOversampling(), factor);
        EXPECT_EQ (latencyPort(), float (zr::Stage::latencySamples (factor))) << factor << "x";
    }

    brandle->setOversampling (2);
    brandle->setRenderOversampling (16);
    for (int b = 0; b < 12; ++b)
        ASSERT_TRUE (run());
    const float latency = latencyPort();
    EXPECT_EQ (latency, float (BrandleProcessor::latencyFor (2, 16)));
    ports[layout.freeWheeling()] = 1.0f;
    for (int b = 0; b < 12; ++b)
        ASSERT_TRUE (run());
    EXPECT_EQ (brandle->activeOversampling(), 16);
    EXPECT_EQ (latencyPort(), latency);
    ports[layout.freeWheeling()] = 0.0f;
    for (int b = 0; b < 12; ++b)
        ASSERT_TRUE (run());
    EXPECT_EQ (brandle->activeOversampling(), 2);
}
