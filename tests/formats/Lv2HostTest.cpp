// Runs the built LV2 plug-in through lilv the way a DAW does when a project
// is reopened, and reads the parameter values the plug-in tells the host.
#include "Lv2Fixture.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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

// An atom buffer, 8-byte aligned as the atom extension requires.
struct AtomBuffer
{
    std::vector<std::uint64_t> words = std::vector<std::uint64_t> (8192 / 8);
    void* data() { return words.data(); }
    std::uint32_t capacity() const { return std::uint32_t (words.size() * 8); }
};

struct Settings
{
    float drive, blend, page; // in the parameters' own units
};

// A small LV2 host: one instance of the plug-in, its ports, and what it says.
class Lv2Host
{
public:
    static constexpr std::uint32_t maxBlock = 1024;

    Lv2Host (LilvWorld* world, const LilvPlugin* lv2Plugin) : plugin (lv2Plugin)
    {
        const LV2_URID intType = urids (LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockValue), intType,
                       &maxBlockValue };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        lv2_atom_forge_init (&forge, &urids.map);
        instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        if (instance == nullptr)
            return;
        connect (world, "audio_in_1", audio[0].data());
        connect (world, "audio_in_2", audio[1].data());
        connect (world, "audio_out_1", audio[2].data());
        connect (world, "audio_out_2", audio[3].data());
        connect (world, "in", input.data());
        connect (world, "out", output.data());
        connect (world, "latency", &latency);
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

    // Sets the plug-in's parameters as a host's own controls do.
    void set (Settings s) { pending = { { "drive", s.drive }, { "blend", s.blend }, { "page", s.page } }; }

    // One block of silence; what the plug-in says in it is kept unless dropped.
    void run (bool readOutput = true)
    {
        writeInput();
        auto* out = static_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = urids (LV2_ATOM__Chunk);
        out->atom.size = output.capacity() - std::uint32_t (sizeof (LV2_Atom));
        lilv_instance_run (instance, 256);
        if (readOutput)
            readOutputValues();
    }

    // Runs blocks, as playback does, until the host has heard every value or a second passes.
    void runUntilHeard (std::size_t count)
    {
        for (int i = 0; i < 100 && heard.size() < count; ++i)
        {
            run();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    std::string save (LilvWorld* world)
    {
        LilvState* state = lilv_state_new_from_instance (plugin, instance, &urids.map, nullptr, nullptr, nullptr,
                                                         nullptr, noPortValue, nullptr,
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        char* text = lilv_state_to_string (world, &urids.map, &urids.unmap, state, "urn:brandle:test-state", nullptr);
        std::string result = text != nullptr ? text : "";
        lilv_free (text);
        lilv_state_free (state);
        return result;
    }

    bool restore (LilvWorld* world, const std::string& text)
    {
        LilvState* state = lilv_state_new_from_string (world, &urids.map, text.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);
        return true;
    }

    // What the host's own controls read: the last value the plug-in told it, by symbol.
    std::map<std::string, float> heard;

private:
    static const void* noPortValue (const char*, void*, std::uint32_t* size, std::uint32_t* type)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }

    void connect (LilvWorld* world, const char* symbol, void* buffer)
    {
        LilvNode* name = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, name);
        lilv_node_free (name);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), buffer);
    }

    std::string parameterUri (const std::string& symbol) const { return BRANDLE_LV2_URI ":" + symbol; }

    void writeInput()
    {
        lv2_atom_forge_set_buffer (&forge, static_cast<std::uint8_t*> (input.data()), input.capacity());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [symbol, value] : pending)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urids (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids (parameterUri (symbol).c_str()));
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();
    }

    void readOutputValues()
    {
        const auto* sequence = static_cast<const LV2_Atom_Sequence*> (output.data());
        const LV2_URID objectType = urids (LV2_ATOM__Object), setType = urids (LV2_PATCH__Set);
        const LV2_URID uridType = urids (LV2_ATOM__URID), floatType = urids (LV2_ATOM__Float);
        const std::string prefix = parameterUri ("");
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != objectType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != setType)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids (LV2_PATCH__property), &property, urids (LV2_PATCH__value), &value, 0);
            if (property == nullptr || property->type != uridType || value == nullptr || value->type != floatType)
                continue;
            const std::string uri = urids.unmap.unmap (urids.unmap.handle,
                                                       reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (uri.rfind (prefix, 0) == 0)
                heard[uri.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    const LilvPlugin* plugin;
    UridMap urids;
    std::int32_t maxBlockValue = maxBlock;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    LV2_Atom_Forge forge {};
    LilvInstance* instance = nullptr;
    std::vector<float> audio[4] = { std::vector<float> (maxBlock), std::vector<float> (maxBlock),
                                    std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
    AtomBuffer input, output;
    float latency = 0.0f;
    std::map<std::string, float> pending;
};

struct Lv2Hosting : Lv2Fixture
{
    // A state saved with the given settings, as a project file holds it.
    std::string savedProject (Settings s)
    {
        Lv2Host original (world, plugin);
        EXPECT_TRUE (original.loaded());
        original.set (s);
        original.run();
        original.run();
        return original.save (world);
    }
};

void expectHeard (const Lv2Host& host, Settings s)
{
    const std::map<std::string, float> expected { { "drive", s.drive }, { "blend", s.blend }, { "page", s.page } };
    for (const auto& [symbol, value] : expected)
    {
        const auto it = host.heard.find (symbol);
        if (it == host.heard.end())
            ADD_FAILURE() << "the host never heard " << symbol;
        else
            EXPECT_NEAR (it->second, value, 1.0e-3) << symbol;
    }
}
} // namespace

// The host's own controls and automation lanes start from what the plug-in
// tells it, so after a state restore it must be told the restored values.
TEST_F (Lv2Hosting, HostHearsTheRestoredValues)
{
    struct Case
    {
        const char* name;
        bool playingBeforeTheLoad;
        int droppedBlocks; // blocks the host runs after the restore without reading them
    };
    const Case cases[] = {
        { "reopened project", false, 0 },
        // On reopening, Ardour runs one block to read the latency and drops its output.
        { "reopened project, latency measured first", false, 1 },
        { "state loaded during playback", true, 0 },
    };
    const Settings saved { 80.0f, 50.0f, 1.0f };
    const std::string project = savedProject (saved);
    ASSERT_FALSE (project.empty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Host host (world, plugin);
        ASSERT_TRUE (host.loaded());
        if (c.playingBeforeTheLoad)
            for (int i = 0; i < 4; ++i)
                host.run();
        host.heard.clear();
        ASSERT_TRUE (host.restore (world, project));
        for (int i = 0; i < c.droppedBlocks; ++i)
            host.run (false);
        host.runUntilHeard (3);
        expectHeard (host, saved);
    }
}
