// The CLAP adapter's process call as a host makes it: one block with no
// parameter events, or with events spread over it, each taking effect at its
// own sample (the block is played in pieces that end where they fall).
#include "BenchSignals.h"
#include "clapjuce/ClapAbi.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace
{

// A host that offers no services: the adapter needs none to process.
struct BareHost
{
    clap_host_t host {};
    BareHost()
    {
        host.clap_version = clapabi::version;
        host.name = host.vendor = host.url = host.version = "bench";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
    }
};

struct Events
{
    std::vector<clap_event_param_mod_t> list; // a value event has the same layout, its value where the amount is
    clap_input_events_t in { this,
                             [] (const clap_input_events_t* l) { return (std::uint32_t) static_cast<Events*> (l->ctx)->list.size(); },
                             [] (const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
                                 return &static_cast<Events*> (l->ctx)->list[i].header;
                             } };
    clap_output_events_t out { this, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };
};

clap_id parameterId (const clap_plugin_t* plugin, const char* name)
{
    const auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, clapabi::ids::params));
    for (std::uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (plugin, i, &info) && std::strcmp (info.name, name) == 0)
            return info.id;
    }
    return clapabi::invalidId;
}
} // namespace

// Arguments: the host's block, events per block (spread evenly, the drive
// moving a little at each), and whether they are values (0) or modulation (1).
static void ClapProcess (benchmark::State& state)
{
    const auto block = (std::uint32_t) state.range (0);
    const int perBlock = (int) state.range (1);
    const bool modulation = state.range (2) != 0;
    BareHost host;
    clap_entry.init ("bench");
    const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (clapabi::ids::pluginFactory));
    const auto* plugin = factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id);
    plugin->init (plugin);
    const clap_id drive = parameterId (plugin, "Drive"), page = parameterId (plugin, "Page");
    plugin->activate (plugin, bench::sampleRate, 1, block);
    plugin->start_processing (plugin);

    const auto programme = bench::programme (2, bench::programmeLength);
    std::vector<float> left (block), right (block);
    float* channels[2] = { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    Events events;
    const auto add = [&] (std::uint32_t time, clap_id id, std::uint16_t type, double value) {
        clap_event_param_mod_t e {};
        e.header = { sizeof (e), time, clapabi::coreEventSpace, type, 0 };
        e.param_id = id;
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.amount = value;
        events.list.push_back (e);
    };
    clap_process_t process {};
    process.steady_time = -1;
    process.frames_count = block;
    process.audio_inputs = process.audio_outputs = &buffer;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &events.in;
    process.out_events = &events.out;

    // Medium at drive 50 %, as the processor's own benchmarks play it.
    add (0, page, clapabi::event::paramValue, 1.0);
    add (0, drive, clapabi::event::paramValue, 0.5);
    plugin->process (plugin, &process);

    int offset = 0, blocks = 0;
    for (auto _ : state)
    {
        events.list.clear();
        for (int k = 0; k < perBlock; ++k)
        {
            const double wobble = 0.02 * std::sin (0.37 * (blocks * perBlock + k));
            add ((std::uint32_t) (k * (int) block / perBlock), drive, modulation ? clapabi::event::paramMod : clapabi::event::paramValue,
                 modulation ? wobble : 0.5 + wobble);
        }
        std::memcpy (left.data(), programme.getReadPointer (0, offset), block * sizeof (float));
        std::memcpy (right.data(), programme.getReadPointer (1, offset), block * sizeof (float));
        plugin->process (plugin, &process);
        benchmark::DoNotOptimize (left.data());
        offset = (offset + (int) block) % (bench::programmeLength - (int) block);
        ++blocks;
    }
    bench::reportRealTimeFactor (state, (int) block);

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    clap_entry.deinit();
}
BENCHMARK (ClapProcess)->ArgsProduct ({ { 512, 2048 }, { 0, 1, 16 }, { 0, 1 } })->ArgNames ({ "block", "events", "modulation" });

// What a host's scan pays for the built plug-in, warm: dlopen, the entry's
// init, the factory's descriptor, then deinit and dlclose. The bench is a C++
// program, as hosts are, so the C++ runtime is loaded already.
static void ClapScan (benchmark::State& state)
{
    for (auto _ : state)
    {
        void* library = dlopen (BRANDLE_CLAP_FILE, RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
        {
            state.SkipWithError (dlerror());
            return;
        }
        const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
        entry->init (BRANDLE_CLAP_FILE);
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (clapabi::ids::pluginFactory));
        benchmark::DoNotOptimize (factory->get_plugin_descriptor (factory, 0));
        entry->deinit();
        dlclose (library);
    }
}
BENCHMARK (ClapScan)->Unit (benchmark::kMillisecond)->UseRealTime();
