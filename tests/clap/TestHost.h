#pragma once

// A small CLAP host written from our own ABI declarations, for tests: it
// loads a plug-in entry, offers the host services the adapter uses, and
// records what the plug-in asks of it.
#include "clapjuce/ClapAbi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace clap_testing
{
struct TestHost
{
    TestHost();
    TestHost (const TestHost&) = delete;

    clap_host_t host {};
    clap_host_thread_check_t threadCheck {};
    clap_host_timer_support_t timers {};
    clap_host_posix_fd_support_t fds {};
    clap_host_params_t params {};
    clap_host_latency_t latency {};
    clap_host_gui_t gui {};
    clap_host_log_t log {};
    clap_host_state_t state {};

    std::thread::id mainThread = std::this_thread::get_id();
    // Like the reference host, this one refuses timer and fd registrations
    // until init has returned, and records them as misbehaviour.
    bool initReturned = false;
    bool callbackRequested = false;
    std::vector<std::string> misbehaviour;
    bool inAudioCall = false;
    std::map<clap_id, std::uint32_t> registeredTimers;
    std::set<int> registeredFds;
    clap_id nextTimerId = 1;
    int flushRequests = 0, latencyChanges = 0, restartRequests = 0, valueRescans = 0, dirtyMarks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    std::vector<std::string> logLines;

    static TestHost& of (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
};

// An event as the plug-in pushed it.
struct OutEvent
{
    std::uint16_t type;
    clap_id paramId;
    double value;
};

struct EventLists
{
    EventLists();
    void addParamValue (clap_id id, double value, std::uint32_t time = 0);
    void addParamMod (clap_id id, double amount, std::uint32_t time = 0);

    union InEvent
    {
        clap_event_header_t header;
        clap_event_param_value_t value;
        clap_event_param_mod_t mod;
    };
    std::vector<InEvent> input;
    std::vector<OutEvent> output;
    clap_input_events_t in {};
    clap_output_events_t out {};
};

// The plug-in library: an entry point, initialised for the object's lifetime.
class PluginLibrary
{
public:
    explicit PluginLibrary (const clap_plugin_entry_t* entry);                   // linked in
    explicit PluginLibrary (const std::string& path);                          // loaded with dlopen
    ~PluginLibrary();

    const clap_plugin_entry_t* entry() const { return entryPoint; }
    const clap_plugin_factory_t* factory() const;
    std::string error;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
};

// One created and initialised plug-in with its own host.
class PluginInstance
{
public:
    PluginInstance (const PluginLibrary& library, const char* id);
    ~PluginInstance();

    bool valid() const { return plugin != nullptr; }
    template <typename T>
    const T* extension (const char* id) const
    {
        return static_cast<const T*> (plugin->get_extension (plugin, id));
    }

    bool activate (double rate, std::uint32_t maxFrames);
    void deactivate();

    // One process call with separate (or, when in == out, shared) buffers.
    clap_process_status process (float* const* in, float* const* out, std::uint32_t channels, std::uint32_t frames,
                                 EventLists* events = nullptr, const clap_event_transport_t* transport = nullptr);

    // The host's flush outside processing.
    void flush (EventLists& events);

    // One turn of the host's main loop: the callback the plug-in asked for, then its timers.
    void pumpTimers();
    void serveCallback();

    TestHost host;
    const clap_plugin_t* plugin = nullptr;
    bool active = false, processing = false;
};

// The editor is offered embedded in `api` only, never floating nor in
// `foreignApi`, and can be made in it; its size is then known (GoogleTest
// expectations; false if the editor could not be made).
bool expectEmbeddedEditorIn (const PluginInstance& p, const char* api, const char* foreignApi);

// What differs between platforms, one file of each.
namespace native
{
// Whether the plug-in's message loop registers a timer with the host (Linux)
// or runs from the host's message pump (Windows).
extern const bool pluginRunsOnTheHostsTimer;
// The plug-in's library opened, or nullptr with the reason in `error`.
void* openLibrary (const std::string& path, std::string& error);
const clap_plugin_entry_t* entryOf (void* library);
void closeLibrary (void* library);
// The window system's events for the plug-in: its file descriptors that have
// something to read on Linux, the thread's message queue on Windows.
void serveWindowSystem (const PluginInstance& instance);
// The process's resident memory, and the allocator's free memory given back to the system.
long residentBytes();
void releaseFreedMemory();
} // namespace native

// The plug-in's parameters as a host lists them.
struct ParamTable
{
    std::vector<clap_param_info_t> infos;
    clap_id idOf (const char* name) const;
};
ParamTable paramsOf (const PluginInstance& p);
double valueOf (const PluginInstance& p, clap_id id);

std::vector<std::uint8_t> saveState (const clap_plugin_t* plugin, std::size_t writeChunk = 0);
bool loadState (const clap_plugin_t* plugin, const std::vector<std::uint8_t>& bytes, std::size_t readChunk);
} // namespace clap_testing
