/*
 * Tests drive a plug-in through this in-process CLAP host. PluginLibrary initialises the entry
 * point, PluginInstance creates a plug-in from its factory and forwards calls to it, and
 * EventLists carries parameter events in and out. What the plug-in asks in return lands in the
 * TestHost's counters, lists and flags, where a test can read it. One thread plays both roles:
 * inAudioCall is raised around the audio calls, and the thread check answers from it. The library
 * must outlive its instances, since their code lives in it.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace clap_testing
{
// The tables hold plain C function pointers, so the lambdas capture nothing and find their object
// through host_data. That is this object's address, so it must not move while a plug-in holds the
// host.
TestHost::TestHost()
{
    host.clap_version = clapabi::version;
    host.host_data = this;
    host.name = "Brandle test host";
    host.vendor = "Quillfen Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
        auto& self = of (h);
        const std::string name (id);
        if (name == clapabi::ids::threadCheck) return &self.threadCheck;
        if (name == clapabi::ids::timerSupport) return &self.timers;
        if (name == clapabi::ids::posixFdSupport) return &self.fds;
        if (name == clapabi::ids::params) return &self.params;
        if (name == clapabi::ids::latency) return &self.latency;
        if (name == clapabi::ids::gui) return &self.gui;
        if (name == clapabi::ids::log) return &self.log;
        if (name == clapabi::ids::state) return &self.state;
        // An id not listed tells the plug-in that the host lacks the service. The pointers
        // returned above lead into this object's members.
        return nullptr;
    };
    host.request_restart = [] (const clap_host_t* h) { ++of (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    // Just notes the wish. serveCallback() makes the call later, so the plug-in is not re-entered
    // from inside its own request.
    host.request_callback = [] (const clap_host_t* h) { of (h).callbackRequested = true; };

    // The thread id alone can't tell the roles apart, because process() runs on the thread that
    // made the host. During an audio call this answers false there and is_audio_thread true.
    threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread && ! of (h).inAudioCall; };
    threadCheck.is_audio_thread = [] (const clap_host_t* h) { return of (h).inAudioCall; };
    timers.register_timer = [] (const clap_host_t* h, std::uint32_t period, clap_id* id) {
        auto& self = of (h);
        if (! self.initReturned)
        {
            self.misbehaviour.emplace_back ("register_timer() before init returned");
            return false;
        }
        *id = self.nextTimerId++;
        self.registeredTimers[*id] = period;
        return true;
    };
    // erase() returns how many entries went, so an unknown or already removed id gives false.
    timers.unregister_timer = [] (const clap_host_t* h, clap_id id) { return of (h).registeredTimers.erase (id) == 1; };
    fds.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
        auto& self = of (h);
        if (! self.initReturned)
        {
            self.misbehaviour.emplace_back ("register_fd() before init returned");
            return false;
        }
        // False when the descriptor is already in the set, so a second registration is refused.
        return self.registeredFds.insert (fd).second;
    };
    fds.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) { return of (h).registeredFds.count (fd) == 1; };
    fds.unregister_fd = [] (const clap_host_t* h, int fd) { return of (h).registeredFds.erase (fd) == 1; };
    params.rescan = [] (const clap_host_t* h, std::uint32_t flags) {
        // The flags are a bit set; a rescan without the values bit is accepted but not counted.
        if ((flags & clapabi::param::rescanValues) != 0)
            ++of (h).valueRescans;
    };
    params.clear = [] (const clap_host_t*, clap_id, std::uint32_t) {};
    params.request_flush = [] (const clap_host_t* h) { ++of (h).flushRequests; };
    latency.changed = [] (const clap_host_t* h) { ++of (h).latencyChanges; };
    state.mark_dirty = [] (const clap_host_t* h) { ++of (h).dirtyMarks; };
    gui.resize_hints_changed = [] (const clap_host_t*) {};
    gui.request_resize = [] (const clap_host_t* h, std::uint32_t w, std::uint32_t hh) {
        // The request is granted but merely recorded. No set_size() follows from here, so a test
        // that wants the new size has to apply it.
        of (h).resizeRequests.emplace_back (w, hh);
        return true;
    };
    gui.request_show = [] (const clap_host_t*) { return true; };
    gui.request_hide = [] (const clap_host_t*) { return true; };
    gui.closed = [] (const clap_host_t*, bool) {};
    log.log = [] (const clap_host_t* h, clap_log_severity, const char* msg) { of (h).logLines.emplace_back (msg); };
}

// Both tables keep this object's address in ctx, so hand the lists around by reference.
EventLists::EventLists()
{
    in.ctx = this;
    in.size = [] (const clap_input_events_t* l) { return (std::uint32_t) static_cast<EventLists*> (l->ctx)->input.size(); };
    in.get = [] (const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
        auto& self = *static_cast<EventLists*> (l->ctx);
        // The pointer leads into the vector, so input must not grow while the plug-in reads it. An
        // index past the end gives nullptr.
        return i < self.input.size() ? &self.input[i].header : nullptr;
    };
    out.ctx = this;
    out.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e) {
        auto& self = *static_cast<EventLists*> (l->ctx);
        if (e->type == clapabi::event::paramValue)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
            // Copies the fields out, so the plug-in's event need not outlive the call.
            self.output.push_back ({ e->type, v->param_id, v->value });
        }
        else
        {
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*> (e);
            // A gesture's start or end has no value, hence the 0.0.
            self.output.push_back ({ e->type, g->param_id, 0.0 });
        }
        return true;
    };
}

namespace
{
// A value or a modulation event for every note, port and channel.
template <typename Event>
EventLists::InEvent paramEvent (std::uint16_t type, clap_id id, std::uint32_t time, double Event::*field, double v)
{
    Event e {};
    // The size is that of the real event type, not of the union it is stored in. The member
    // pointer `field` lets one template fill either `value` or `amount`.
    e.header = { sizeof (e), time, clapabi::coreEventSpace, type, 0 };
    e.param_id = id;
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.*field = v;
    EventLists::InEvent any {};
    std::memcpy (&any, &e, sizeof (e));
    return any;
}
} // namespace

// Events stay in the order they were added and CLAP expects them sorted by time, so add them with
// rising times: one at 0, then one at 64.
void EventLists::addParamValue (clap_id id, double value, std::uint32_t time)
{
    input.push_back (paramEvent (clapabi::event::paramValue, id, time, &clap_event_param_value_t::value, value));
}

void EventLists::addParamMod (clap_id id, double amount, std::uint32_t time)
{
    input.push_back (paramEvent (clapabi::event::paramMod, id, time, &clap_event_param_mod_t::amount, amount));
}

PluginLibrary::PluginLibrary (const clap_plugin_entry_t* e) : entryPoint (e)
{
    if (! entryPoint->init ("(linked)"))
        entryPoint = nullptr;
}

PluginLibrary::PluginLibrary (const std::string& path)
{
    handle = native::openLibrary (path, error);
    if (handle == nullptr)
        return;
    entryPoint = native::entryOf (handle);
    // init() is given the library's own path, from which a plug-in can find files beside it. On
    // failure the handle is kept, so the destructor still closes the library.
    if (entryPoint == nullptr || ! entryPoint->init (path.c_str()))
    {
        error = "no usable clap_entry";
        entryPoint = nullptr;
    }
}

PluginLibrary::~PluginLibrary()
{
    // deinit() is code inside the library, so it has to run before the library is closed.
    if (entryPoint != nullptr)
        entryPoint->deinit();
    if (handle != nullptr)
        native::closeLibrary (handle);
}

const clap_plugin_factory_t* PluginLibrary::factory() const
{
    return entryPoint != nullptr ? static_cast<const clap_plugin_factory_t*> (entryPoint->get_factory (clapabi::ids::pluginFactory))
                                 : nullptr;
}

// Whatever step fails, plugin ends up null and valid() false. A plug-in whose init() fails is
// destroyed at once, so the destructor has nothing left to do.
PluginInstance::PluginInstance (const PluginLibrary& library, const char* id)
{
    const auto* f = library.factory();
    if (f == nullptr)
        return;
    plugin = f->create_plugin (f, &host.host, id);
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
        return;
    }
    // From here on timers and descriptors are accepted. The callback served next gives a plug-in
    // that asked for one during init its first chance to register them.
    host.initReturned = true;
    serveCallback();
}

void PluginInstance::serveCallback()
{
    if (plugin == nullptr || ! host.callbackRequested)
        return;
    // Cleared before the call, so that a request made inside on_main_thread() survives for the
    // next turn.
    host.callbackRequested = false;
    plugin->on_main_thread (plugin);
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;
    // CLAP wants a plug-in deactivated before it is destroyed. The host member is still alive
    // here, so the plug-in may call it while shutting down.
    deactivate();
    plugin->destroy (plugin);
}

bool PluginInstance::activate (double rate, std::uint32_t maxFrames)
{
    active = plugin->activate (plugin, rate, 1, maxFrames);
    if (active)
    {
        // start_processing() belongs to the audio thread, so the flag is up for just this call;
        // activate() before it is a main-thread call.
        host.inAudioCall = true;
        processing = plugin->start_processing (plugin);
        host.inAudioCall = false;
    }
    // If start_processing() refuses, the result is false but active stays true, and deactivate()
    // still undoes the activation.
    return active && processing;
}

// Undoes activate() in reverse order. Both flags are down afterwards, so a second call does
// nothing.
void PluginInstance::deactivate()
{
    if (processing)
    {
        host.inAudioCall = true;
        plugin->stop_processing (plugin);
        host.inAudioCall = false;
        processing = false;
    }
    if (active)
        plugin->deactivate (plugin);
    active = false;
}

clap_process_status PluginInstance::process (float* const* in, float* const* out, std::uint32_t channels, std::uint32_t frames,
                                             EventLists* events, const clap_event_transport_t* transport)
{
    // One input and one output port with the same channel count; the null is the 64-bit sample
    // pointer, unused here.
    clap_audio_buffer_t inBuffer { const_cast<float**> (in), nullptr, channels, 0, 0 };
    clap_audio_buffer_t outBuffer { const_cast<float**> (out), nullptr, channels, 0, 0 };
    // Stands in when the caller passes no events: the plug-in sees an empty input, and what it
    // pushes is dropped on return.
    EventLists none;
    auto& lists = events != nullptr ? *events : none;
    clap_process_t p {};
    // In CLAP, -1 says that the host has no steady sample clock.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_inputs = &inBuffer;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = p.audio_outputs_count = 1;
    p.in_events = &lists.in;
    p.out_events = &lists.out;
    host.inAudioCall = true;
    const auto status = plugin->process (plugin, &p);
    host.inAudioCall = false;
    return status;
}

void PluginInstance::flush (EventLists& events)
{
    // inAudioCall stays down, so the plug-in sees a flush from the main thread.
    if (const auto* params = extension<clap_plugin_params_t> (clapabi::ids::params))
        params->flush (plugin, &events.in, &events.out);
}

void PluginInstance::pumpTimers()
{
    // Comes first because the callback may register timers, which the loop below then serves in
    // the same turn.
    serveCallback();
    native::serveWindowSystem (*this);
    const auto* support = extension<clap_plugin_timer_support_t> (clapabi::ids::timerSupport);
    // The period is ignored: a registered timer fires once per turn, however fast the test turns
    // the loop.
    for (const auto& [id, period] : host.registeredTimers)
        support->on_timer (plugin, id);
}

// On true the editor still exists, and the caller has to destroy it. The expectations are
// non-fatal, so a failed one is reported and the checks go on.
bool expectEmbeddedEditorIn (const PluginInstance& p, const char* api, const char* foreignApi)
{
    const auto* gui = p.extension<clap_plugin_gui_t> (clapabi::ids::gui);
    if (gui == nullptr)
        return false;
    const char* preferred = nullptr;
    // Starts as true so that a plug-in that leaves it unwritten fails the check below.
    bool floating = true;
    EXPECT_TRUE (gui->get_preferred_api (p.plugin, &preferred, &floating));
    EXPECT_STREQ (preferred, api);
    EXPECT_FALSE (floating);
    EXPECT_TRUE (gui->is_api_supported (p.plugin, api, false));
    EXPECT_FALSE (gui->is_api_supported (p.plugin, api, true));
    EXPECT_FALSE (gui->is_api_supported (p.plugin, foreignApi, false));
    EXPECT_FALSE (gui->create (p.plugin, foreignApi, false));
    if (! gui->create (p.plugin, api, false))
        return false;
    EXPECT_FALSE (gui->create (p.plugin, api, false)); // one editor at a time
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE (gui->get_size (p.plugin, &w, &h));
    EXPECT_GT (w, 0u);
    EXPECT_GT (h, 0u);
    return true;
}

clap_id ParamTable::idOf (const char* name) const
{
    for (const auto& i : infos)
        if (std::strcmp (i.name, name) == 0)
            return i.id;
    // No parameter has exactly this name; where two share it, the first listed wins.
    return clapabi::invalidId;
}

ParamTable paramsOf (const PluginInstance& p)
{
    ParamTable t;
    const auto* params = p.extension<clap_plugin_params_t> (clapabi::ids::params);
    for (std::uint32_t i = 0; params != nullptr && i < params->count (p.plugin); ++i)
    {
        clap_param_info_t info {};
        // A parameter whose info can't be read is skipped, so a position in infos may differ from
        // the plug-in's index.
        if (params->get_info (p.plugin, i, &info))
            t.infos.push_back (info);
    }
    return t;
}

double valueOf (const PluginInstance& p, clap_id id)
{
    double v = -1.0;
    const auto* params = p.extension<clap_plugin_params_t> (clapabi::ids::params);
    // NaN equals nothing, itself included, so an equality check on a failed read can't pass by
    // accident.
    return params != nullptr && params->get_value (p.plugin, id, &v) ? v : std::nan ("");
}

std::vector<std::uint8_t> saveState (const clap_plugin_t* plugin, std::size_t writeChunk)
{
    struct Sink
    {
        std::vector<std::uint8_t> bytes;
        std::size_t chunk;
    } sink { {}, writeChunk };
    clap_ostream_t stream { &sink, [] (const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
                               auto& self = *static_cast<Sink*> (s->ctx);
                               // A chunk of 0 takes everything offered. With a chunk of 3, a
                               // plug-in writing 8 bytes gets 3, 3 and 2 accepted, and so has to
                               // loop over short writes.
                               const auto n = self.chunk > 0 ? std::min<std::uint64_t> (size, self.chunk) : size;
                               const auto* b = static_cast<const std::uint8_t*> (data);
                               self.bytes.insert (self.bytes.end(), b, b + n);
                               return (std::int64_t) n;
                           } };
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, clapabi::ids::state));
    // A failed save gives an empty vector, the same as a state of no bytes.
    if (state == nullptr || ! state->save (plugin, &stream))
        return {};
    return sink.bytes;
}

bool loadState (const clap_plugin_t* plugin, const std::vector<std::uint8_t>& bytes, std::size_t readChunk)
{
    struct Source
    {
        const std::vector<std::uint8_t>& bytes;
        std::size_t position, chunk;
    } source { bytes, 0, readChunk };
    clap_istream_t stream { &source, [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                               auto& self = *static_cast<Source*> (s->ctx);
                               // The smallest of the room offered, the chunk and what is left. Ten
                               // bytes with a chunk of 4 arrive as 4, 4 and 2, then 0 for the end.
                               // Unlike in saveState(), a chunk of 0 means an immediate end.
                               const auto n = std::min<std::uint64_t> ({ size, (std::uint64_t) self.chunk, (std::uint64_t) (self.bytes.size() - self.position) });
                               if (n > 0)
                                   std::memcpy (buffer, self.bytes.data() + self.position, n);
                               self.position += n;
                               return (std::int64_t) n;
                           } };
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, clapabi::ids::state));
    return state != nullptr && state->load (plugin, &stream);
}
} // namespace clap_testing
