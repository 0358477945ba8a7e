/*
 * Declares the C structs, function tables, constants and id strings through which a CLAP host and
 * a plug-in talk across a binary boundary. The host reaches a factory through clap_plugin_entry_t
 * and has it create a clap_plugin_t, passing its own clap_host_t; either side then asks the
 * other's get_extension for further tables and casts the untyped result to the struct that goes
 * with the id. The two sides are compiled apart, so the order and width of the fields are the
 * contract. The assertions at the end stop the build when a checked size or offset moves.
 */
#pragma once

// Our own declarations of the CLAP plug-in ABI (version 1.2), covering what
// the adapter and the test host use. Every struct is checked against the
// ABI's real sizes and offsets at the end of this file.

#include <cstddef>
#include <cstdint>

// Gives the function pointer types below C linkage, as the C side of the interface has them.
extern "C"
{
using clap_id = std::uint32_t;
using clap_beattime = std::int64_t;
using clap_sectime = std::int64_t;
using clap_process_status = std::int32_t;
using clap_log_severity = std::int32_t;
using clap_posix_fd_flags_t = std::uint32_t;
using clap_plugin_render_mode = std::int32_t;
using clap_xwnd = unsigned long;
using clap_hwnd = void*;

// Twelve bytes with 4-byte alignment, so a struct that starts with it and goes on with a pointer
// has four bytes of padding between.
struct clap_version_t
{
    std::uint32_t major, minor, revision;
};

// Declared ahead because the factory and the two structs' own function pointers name them before
// they are defined.
struct clap_host_t;
struct clap_plugin_t;

// What a host finds first in the plug-in's binary. init comes before get_factory, and deinit comes
// last.
struct clap_plugin_entry_t
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit)();
    // The result is untyped: the caller casts it by the id it asked for, clap_plugin_factory_t for
    // ids::pluginFactory.
    const void* (*get_factory) (const char* factory_id);
};

// Holds pointers, not text, so the strings have to live as long as the descriptor is in use.
struct clap_plugin_descriptor_t
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // An array of C strings closed by a null pointer; there is no separate count.
    const char* const* features;
};

struct clap_plugin_factory_t
{
    // Valid indices for get_plugin_descriptor run from 0 to this count minus one.
    std::uint32_t (*get_plugin_count) (const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory_t* factory, std::uint32_t index);
    // The plug-in returned is not initialised yet: the host calls its init next, and its destroy
    // releases it.
    const clap_plugin_t* (*create_plugin) (const clap_plugin_factory_t* factory, const clap_host_t* host, const char* plugin_id);
};

// The first member of the event structs below, so a pointer to it can be cast to the full event
// once space_id and type have told which one it is.
struct clap_event_header_t
{
    // Size of the whole event with this header included, 56 for a parameter value.
    std::uint32_t size;
    // Sample offset from the start of the block the event belongs to.
    std::uint32_t time;
    std::uint16_t space_id;
    // Has a meaning only within its space_id, so a reader has to test both, as Plugin::process
    // does.
    std::uint16_t type;
    std::uint32_t flags;
};

// Sets a parameter to a new value; clap_event_param_mod_t has the same layout but another meaning.
struct clap_event_param_value_t
{
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave out in clap_param_info_t, handed back to save a lookup. It may
    // be null, so param_id remains the real key.
    void* cookie;
    // In this and the three fields below, -1 is a wildcard; with -1 in each, the event addresses
    // the parameter as a whole.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    // key ends at byte 42, so six bytes of padding put this double at offset 48.
    double value;
};

// Carries an offset on top of the parameter's value and leaves the value itself as it was.
struct clap_event_param_mod_t
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};

// Marks the begin or end of a user's drag; the header's type tells which. Without a pointer or
// double it stays 4-byte aligned and 20 bytes long.
struct clap_event_param_gesture_t
{
    clap_event_header_t header;
    clap_id param_id;
};

struct clap_event_transport_t
{
    clap_event_header_t header;
    // Tells which of the fields below hold something: tempo, for one, is to be read only when
    // transport::hasTempo is set.
    std::uint32_t flags;
    // Fixed point, as are the other beat and second fields; divide by beatsFactor or
    // secondsFactor.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

// A list read through functions, so the host keeps its own storage behind ctx. Events are expected
// in order of time.
struct clap_input_events_t
{
    void* ctx;
    std::uint32_t (*size) (const clap_input_events_t* list);
    const clap_event_header_t* (*get) (const clap_input_events_t* list, std::uint32_t index);
};

// The way events travel from the plug-in to the host, in process and in flush.
struct clap_output_events_t
{
    void* ctx;
    // The list takes a copy, so the event may live on the stack. False means it was not taken.
    bool (*try_push) (const clap_output_events_t* list, const clap_event_header_t* event);
};

// One port's channels, not interleaved: the first index picks the channel and the second the
// sample.
struct clap_audio_buffer_t
{
    // A host fills either this or data64, so the one that is read has to be tested for null.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit c set says that channel c holds one value throughout the block. It is a hint, and the
    // samples still have to be there.
    std::uint64_t constant_mask;
};

struct clap_process_t
{
    // A running sample count, or -1 when the host has none.
    std::int64_t steady_time;
    std::uint32_t frames_count;
    // Null when the host has no timeline to offer.
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    // Not const, unlike the inputs, because the plug-in writes constant_mask back into it.
    clap_audio_buffer_t* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// The function table the host drives. Apart from the two data pointers its fields are functions,
// each taking this struct so that the plug-in can find its instance.
struct clap_plugin_t
{
    const clap_plugin_descriptor_t* desc;
    // Belongs to the plug-in, and the host leaves it alone. Here it holds the Plugin object that
    // Plugin::of() casts back.
    void* plugin_data;
    bool (*init) (const clap_plugin_t* plugin);
    void (*destroy) (const clap_plugin_t* plugin);
    // Sets the rate and block sizes that hold until deactivate; it runs on the main thread, while
    // start_processing, stop_processing and process belong to the audio thread.
    bool (*activate) (const clap_plugin_t* plugin, double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void (*deactivate) (const clap_plugin_t* plugin);
    bool (*start_processing) (const clap_plugin_t* plugin);
    void (*stop_processing) (const clap_plugin_t* plugin);
    void (*reset) (const clap_plugin_t* plugin);
    // Returns one of the values in clapabi::process.
    clap_process_status (*process) (const clap_plugin_t* plugin, const clap_process_t* process);
    const void* (*get_extension) (const clap_plugin_t* plugin, const char* id);
    // The host's answer to its own request_callback, run on the main thread.
    void (*on_main_thread) (const clap_plugin_t* plugin);
};

// The mirror image of clap_plugin_t, filled in by the host and passed back as the first argument
// of its functions.
struct clap_host_t
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Null when the host lacks the extension, so the result needs a test before use.
    const void* (*get_extension) (const clap_host_t* host, const char* extension_id);
    void (*request_restart) (const clap_host_t* host);
    void (*request_process) (const clap_host_t* host);
    // May be called from any thread, which makes it the way to get work onto the main thread.
    void (*request_callback) (const clap_host_t* host);
};

// clap.params
struct clap_param_info_t
{
    // What hosts store in projects and automation, so it has to stay the same between sessions,
    // unlike the index passed to get_info.
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    // Text inside the struct rather than a pointer: the 16 bytes before it, 256 here and 1024 for
    // module put min_value at 1296.
    char name[256];
    char module[1024];
    double min_value;
    double max_value;
    double default_value;
};

// get_info goes by index from 0 to count minus one; the functions after it go by the parameter's
// id.
struct clap_plugin_params_t
{
    std::uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, std::uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, std::uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Exchanges parameter events while process is not running, and must not run at the same time
    // as process.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

// The host's half of the parameter extension.
struct clap_host_params_t
{
    void (*rescan) (const clap_host_t* host, std::uint32_t flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, std::uint32_t flags);
    // Asks for a flush or process call, so that changes made while no audio runs still reach the
    // host.
    void (*request_flush) (const clap_host_t* host);
};

// clap.audio-ports and clap.audio-ports-config
struct clap_audio_port_info_t
{
    clap_id id;
    char name[256];
    std::uint32_t flags;
    std::uint32_t channel_count;
    // Follows channel_count, which ends at 268, so four bytes of padding align this pointer to
    // 272.
    const char* port_type;
    // Id of the opposite port that may share its buffer with this one, or invalidId for none.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t
{
    std::uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, std::uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

struct clap_audio_ports_config_t
{
    clap_id id;
    char name[256];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    // One byte at 268, with three bytes of padding before the channel count at 272.
    // has_main_output at 288 repeats the pattern.
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config_t
{
    std::uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, std::uint32_t index, clap_audio_ports_config_t* config);
    // Changes the ports, so the host calls it while the plug-in is deactivated.
    bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
};

// clap.state
struct clap_istream_t
{
    void* ctx;
    // Returns the number of bytes read, possibly fewer than asked for, 0 at the end and a negative
    // number on failure. loadState() therefore loops until 0.
    std::int64_t (*read) (const clap_istream_t* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream_t
{
    void* ctx;
    // May take fewer bytes than offered: if 1000 are offered and 600 taken, the caller offers the
    // remaining 400.
    std::int64_t (*write) (const clap_ostream_t* stream, const void* buffer, std::uint64_t size);
};

struct clap_plugin_state_t
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t
{
    // Tells the host that the state differs from what it last saved.
    void (*mark_dirty) (const clap_host_t* host);
};

// clap.latency, clap.tail, clap.render
struct clap_plugin_latency_t
{
    std::uint32_t (*get) (const clap_plugin_t* plugin);
};

struct clap_host_latency_t
{
    // Belongs to activation: a latency that changes while the plug-in is active needs a restart
    // first.
    void (*changed) (const clap_host_t* host);
};

struct clap_plugin_tail_t
{
    // In samples, like the latency.
    std::uint32_t (*get) (const clap_plugin_t* plugin);
};

struct clap_plugin_render_t
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    // Takes renderRealtime or renderOffline and returns whether the mode was accepted.
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

// clap.gui
struct clap_window_t
{
    // Tells which union member is valid; nativeParentOf() on Windows reads win32.
    const char* api;
    union
    {
        // unsigned long has 8 bytes on 64-bit Linux but 4 on 64-bit Windows. The pointers beside
        // it keep the union at 8 on both.
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints_t
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    // Third of three single bytes, so one byte of padding precedes the widths. The two ratio
    // fields matter when this is true.
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// Order matters: create comes before the calls that size, parent or show the editor, and destroy
// ends them.
struct clap_plugin_gui_t
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Both numbers go in as the host's wish and come out as the nearest size the plug-in can take.
    bool (*adjust_size) (const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    // For floating windows, as is suggest_title; an embedded editor gets set_parent instead.
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
};

struct clap_host_gui_t
{
    void (*resize_hints_changed) (const clap_host_t* host);
    // Only a request: on true the host may still settle the size later, and on false the old size
    // stays.
    bool (*request_resize) (const clap_host_t* host, std::uint32_t width, std::uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
};

// clap.remote-controls
struct clap_remote_controls_page_t
{
    char section_name[256];
    clap_id page_id;
    char page_name[256];
    // The length matches remoteControlsCount; a slot without a parameter holds invalidId.
    clap_id param_ids[8];
    bool is_for_preset;
};

struct clap_plugin_remote_controls_t
{
    std::uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, std::uint32_t page_index, clap_remote_controls_page_t* page);
};

// The host's half of remote controls: changed asks it to read the pages again.
struct clap_host_remote_controls_t
{
    void (*changed) (const clap_host_t* host);
    void (*suggest_page) (const clap_host_t* host, clap_id page_id);
};

// clap.param-indication
struct clap_color_t
{
    // Alpha comes first in memory, so a brace list reads alpha, red, green, blue.
    std::uint8_t alpha, red, green, blue;
};

struct clap_plugin_param_indication_t
{
    // With has_mapping false the mapping is gone, and the colour and texts do not count. The
    // colour may be null.
    void (*set_mapping) (const clap_plugin_t* plugin, clap_id param_id, bool has_mapping, const clap_color_t* color,
                         const char* label, const char* description);
    // automation_state takes one of the automation values in clapabi::param, which are numbers and
    // not bits to combine.
    void (*set_automation) (const clap_plugin_t* plugin, clap_id param_id, std::uint32_t automation_state,
                            const clap_color_t* color);
};

// Host services: timers, file descriptors, thread identity, logging.
struct clap_plugin_timer_support_t
{
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
};

struct clap_host_timer_support_t
{
    // timer_id is an output: the host writes the id that on_timer later receives and
    // unregister_timer needs.
    bool (*register_timer) (const clap_host_t* host, std::uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
};

struct clap_plugin_posix_fd_support_t
{
    // flags combine fdRead, fdWrite and fdError and say what is ready on fd.
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};

struct clap_host_posix_fd_support_t
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Replaces the flags of a descriptor that is already registered.
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
};

// Both functions ask about the thread that calls them. Plugin::isMainThread() uses the first.
struct clap_host_thread_check_t
{
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
};

struct clap_host_log_t
{
    // The message is plain text and severity is one of the log values in clapabi.
    void (*log) (const clap_host_t* host, clap_log_severity severity, const char* msg);
};
} // extern "C"

namespace clapabi
{
constexpr clap_version_t version { 1, 2, 7 };
constexpr std::uint32_t nameSize = 256;
constexpr std::uint32_t pathSize = 1024;
// Marks "no id" where an id is expected, so no parameter or port may use it.
constexpr clap_id invalidId = 0xFFFFFFFFu;
constexpr std::uint16_t coreEventSpace = 0;

namespace event
{
// These numbers cross the binary boundary, so they are fixed and cannot be renumbered.
constexpr std::uint16_t paramValue = 5;
constexpr std::uint16_t paramMod = 6;
constexpr std::uint16_t paramGestureBegin = 7;
constexpr std::uint16_t paramGestureEnd = 8;
constexpr std::uint16_t transport = 9;
// A bit for the header's flags, like dontRecord, and not an event type like the numbers above.
constexpr std::uint32_t isLive = 1;
constexpr std::uint32_t dontRecord = 2;
} // namespace event

namespace process
{
// Zero is the failure, so the status cannot be tested as if nonzero meant an error.
constexpr clap_process_status error = 0;
constexpr clap_process_status continueProcessing = 1;
constexpr clap_process_status continueIfNotQuiet = 2;
constexpr clap_process_status tail = 3;
constexpr clap_process_status sleep = 4;
} // namespace process

namespace param
{
// Bits for clap_param_info_t::flags, combined with or. The values jump where the ABI has flags not
// listed here.
constexpr std::uint32_t isStepped = 1;
constexpr std::uint32_t isPeriodic = 2;
constexpr std::uint32_t isHidden = 4;
constexpr std::uint32_t isReadonly = 8;
constexpr std::uint32_t isBypass = 16;
constexpr std::uint32_t isAutomatable = 32;
constexpr std::uint32_t isModulatable = 1024;
constexpr std::uint32_t requiresProcess = 32768;
constexpr std::uint32_t isEnum = 65536;
// A separate set of bits for clap_host_params_t::rescan. rescanValues and isStepped are both 1, so
// the two sets must not be mixed.
constexpr std::uint32_t rescanValues = 1;
constexpr std::uint32_t rescanText = 2;
constexpr std::uint32_t rescanInfo = 4;
constexpr std::uint32_t rescanAll = 8;
// What a host's automation of a parameter is doing (param-indication).
constexpr std::uint32_t automationNone = 0, automationPresent = 1, automationPlaying = 2, automationRecording = 3,
                        automationOverriding = 4;
} // namespace param

constexpr std::uint32_t remoteControlsCount = 8;

namespace transport
{
// Bits for clap_event_transport_t::flags. The first four say which fields are valid, the last
// three what the transport is doing.
constexpr std::uint32_t hasTempo = 1;
constexpr std::uint32_t hasBeatsTimeline = 2;
constexpr std::uint32_t hasSecondsTimeline = 4;
constexpr std::uint32_t hasTimeSignature = 8;
constexpr std::uint32_t isPlaying = 16;
constexpr std::uint32_t isRecording = 32;
constexpr std::uint32_t isLoopActive = 64;
constexpr std::int64_t secondsFactor = 2147483648LL; // fixed point of clap_sectime
// Two to the power of 31: a position of 6442450944 is beat 3.
constexpr std::int64_t beatsFactor = 2147483648LL;
} // namespace transport

constexpr std::uint32_t audioPortIsMain = 1;
// Bits that can be combined, unlike the render modes and severities below, which are plain
// numbers.
constexpr std::uint32_t fdRead = 1, fdWrite = 2, fdError = 4;
constexpr clap_plugin_render_mode renderRealtime = 0, renderOffline = 1;
constexpr clap_log_severity logDebug = 0, logInfo = 1, logWarning = 2, logError = 3, logFatal = 4,
                            logHostMisbehaving = 5, logPluginMisbehaving = 6;

namespace ids
{
// Ids are compared by their text, so one changed character makes the other side answer that it
// lacks the extension.
constexpr const char* pluginFactory = "clap.plugin-factory";
constexpr const char* params = "clap.params";
constexpr const char* audioPorts = "clap.audio-ports";
constexpr const char* audioPortsConfig = "clap.audio-ports-config";
constexpr const char* state = "clap.state";
constexpr const char* latency = "clap.latency";
constexpr const char* tail = "clap.tail";
constexpr const char* render = "clap.render";
constexpr const char* gui = "clap.gui";
constexpr const char* log = "clap.log";
constexpr const char* threadCheck = "clap.thread-check";
constexpr const char* timerSupport = "clap.timer-support";
constexpr const char* posixFdSupport = "clap.posix-fd-support";
// The remote-controls and param-indication ids, and the draft ids older hosts ask for.
constexpr const char* remoteControls = "clap.remote-controls/2";
constexpr const char* remoteControlsDraft = "clap.remote-controls.draft/2";
constexpr const char* paramIndication = "clap.param-indication/4";
constexpr const char* paramIndicationDraft = "clap.param-indication.draft/4";
constexpr const char* portMono = "mono";
constexpr const char* portStereo = "stereo";
// Values for clap_window_t::api and the gui functions' api argument.
constexpr const char* windowApiX11 = "x11";
constexpr const char* windowApiWin32 = "win32";
constexpr const char* featureAudioEffect = "audio-effect";
constexpr const char* featureDistortion = "distortion";
// The same text as portStereo but for another place: this one goes into a descriptor's features,
// the other into a port's type.
constexpr const char* featureStereo = "stereo";
constexpr const char* featureMono = "mono";
} // namespace ids

// A plug-in built against `version` can be loaded by hosts of the same major version.
constexpr bool isCompatible (clap_version_t v) noexcept { return v.major >= 1; }
} // namespace clapabi

// The ABI's sizes and offsets (x86_64).
#define CLAPABI_CHECK(type, size) static_assert (sizeof (type) == (size), #type " size")
// The # operator puts the type and field names into the message, so a failed check says which
// field moved.
#define CLAPABI_AT(type, field, offset) static_assert (offsetof (type, field) == (offset), #type "." #field " offset")

CLAPABI_CHECK (clap_version_t, 12);
CLAPABI_AT (clap_version_t, revision, 8);
CLAPABI_CHECK (clap_plugin_entry_t, 40);
// The 12-byte version plus four bytes of padding gives 16, as for the first pointer in the
// descriptor and the host struct.
CLAPABI_AT (clap_plugin_entry_t, init, 16);
CLAPABI_AT (clap_plugin_entry_t, deinit, 24);
CLAPABI_AT (clap_plugin_entry_t, get_factory, 32);
CLAPABI_CHECK (clap_plugin_factory_t, 24);
CLAPABI_AT (clap_plugin_factory_t, get_plugin_descriptor, 8);
CLAPABI_AT (clap_plugin_factory_t, create_plugin, 16);
CLAPABI_CHECK (clap_plugin_descriptor_t, 88);
CLAPABI_AT (clap_plugin_descriptor_t, id, 16);
CLAPABI_AT (clap_plugin_descriptor_t, name, 24);
CLAPABI_AT (clap_plugin_descriptor_t, vendor, 32);
CLAPABI_AT (clap_plugin_descriptor_t, url, 40);
CLAPABI_AT (clap_plugin_descriptor_t, manual_url, 48);
CLAPABI_AT (clap_plugin_descriptor_t, support_url, 56);
CLAPABI_AT (clap_plugin_descriptor_t, version, 64);
CLAPABI_AT (clap_plugin_descriptor_t, description, 72);
CLAPABI_AT (clap_plugin_descriptor_t, features, 80);
// Twelve pointers of 8 bytes; a function added or dropped changes this number.
CLAPABI_CHECK (clap_plugin_t, 96);
CLAPABI_AT (clap_plugin_t, plugin_data, 8);
CLAPABI_AT (clap_plugin_t, init, 16);
CLAPABI_AT (clap_plugin_t, destroy, 24);
CLAPABI_AT (clap_plugin_t, activate, 32);
CLAPABI_AT (clap_plugin_t, deactivate, 40);
CLAPABI_AT (clap_plugin_t, start_processing, 48);
CLAPABI_AT (clap_plugin_t, stop_processing, 56);
CLAPABI_AT (clap_plugin_t, reset, 64);
CLAPABI_AT (clap_plugin_t, process, 72);
CLAPABI_AT (clap_plugin_t, get_extension, 80);
CLAPABI_AT (clap_plugin_t, on_main_thread, 88);
// 16 bytes for the version and its padding, then nine pointers, gives 88.
CLAPABI_CHECK (clap_host_t, 88);
CLAPABI_AT (clap_host_t, host_data, 16);
CLAPABI_AT (clap_host_t, name, 24);
CLAPABI_AT (clap_host_t, vendor, 32);
CLAPABI_AT (clap_host_t, url, 40);
CLAPABI_AT (clap_host_t, version, 48);
CLAPABI_AT (clap_host_t, get_extension, 56);
CLAPABI_AT (clap_host_t, request_restart, 64);
CLAPABI_AT (clap_host_t, request_process, 72);
CLAPABI_AT (clap_host_t, request_callback, 80);
CLAPABI_CHECK (clap_process_t, 64);
CLAPABI_AT (clap_process_t, frames_count, 8);
// frames_count ends at 12, and the pointer after it is aligned to 16.
CLAPABI_AT (clap_process_t, transport, 16);
CLAPABI_AT (clap_process_t, audio_inputs, 24);
CLAPABI_AT (clap_process_t, audio_outputs, 32);
CLAPABI_AT (clap_process_t, audio_inputs_count, 40);
CLAPABI_AT (clap_process_t, audio_outputs_count, 44);
CLAPABI_AT (clap_process_t, in_events, 48);
CLAPABI_AT (clap_process_t, out_events, 56);
CLAPABI_CHECK (clap_audio_buffer_t, 32);
CLAPABI_AT (clap_audio_buffer_t, data64, 8);
CLAPABI_AT (clap_audio_buffer_t, channel_count, 16);
CLAPABI_AT (clap_audio_buffer_t, latency, 20);
CLAPABI_AT (clap_audio_buffer_t, constant_mask, 24);
CLAPABI_CHECK (clap_event_header_t, 16);
CLAPABI_AT (clap_event_header_t, time, 4);
CLAPABI_AT (clap_event_header_t, space_id, 8);
CLAPABI_AT (clap_event_header_t, type, 10);
CLAPABI_AT (clap_event_header_t, flags, 12);
CLAPABI_CHECK (clap_event_param_value_t, 56);
CLAPABI_AT (clap_event_param_value_t, param_id, 16);
CLAPABI_AT (clap_event_param_value_t, cookie, 24);
CLAPABI_AT (clap_event_param_value_t, note_id, 32);
CLAPABI_AT (clap_event_param_value_t, port_index, 36);
CLAPABI_AT (clap_event_param_value_t, channel, 38);
CLAPABI_AT (clap_event_param_value_t, key, 40);
CLAPABI_AT (clap_event_param_value_t, value, 48);
// The same offsets as the value event, with amount where value stands.
CLAPABI_CHECK (clap_event_param_mod_t, 56);
CLAPABI_AT (clap_event_param_mod_t, param_id, 16);
CLAPABI_AT (clap_event_param_mod_t, cookie, 24);
CLAPABI_AT (clap_event_param_mod_t, note_id, 32);
CLAPABI_AT (clap_event_param_mod_t, port_index, 36);
CLAPABI_AT (clap_event_param_mod_t, channel, 38);
CLAPABI_AT (clap_event_param_mod_t, key, 40);
CLAPABI_AT (clap_event_param_mod_t, amount, 48);
CLAPABI_CHECK (clap_event_param_gesture_t, 20);
CLAPABI_AT (clap_event_param_gesture_t, param_id, 16);
// The last three fields take 4, 2 and 2 bytes from offset 96, so the struct ends at 104 without
// padding.
CLAPABI_CHECK (clap_event_transport_t, 104);
CLAPABI_AT (clap_event_transport_t, flags, 16);
CLAPABI_AT (clap_event_transport_t, song_pos_beats, 24);
CLAPABI_AT (clap_event_transport_t, song_pos_seconds, 32);
CLAPABI_AT (clap_event_transport_t, tempo, 40);
CLAPABI_AT (clap_event_transport_t, tempo_inc, 48);
CLAPABI_AT (clap_event_transport_t, loop_start_beats, 56);
CLAPABI_AT (clap_event_transport_t, loop_end_beats, 64);
CLAPABI_AT (clap_event_transport_t, loop_start_seconds, 72);
CLAPABI_AT (clap_event_transport_t, loop_end_seconds, 80);
CLAPABI_AT (clap_event_transport_t, bar_start, 88);
CLAPABI_AT (clap_event_transport_t, bar_number, 96);
CLAPABI_AT (clap_event_transport_t, tsig_num, 100);
CLAPABI_AT (clap_event_transport_t, tsig_denom, 102);
CLAPABI_CHECK (clap_input_events_t, 24);
CLAPABI_AT (clap_input_events_t, size, 8);
CLAPABI_AT (clap_input_events_t, get, 16);
CLAPABI_CHECK (clap_output_events_t, 16);
CLAPABI_AT (clap_output_events_t, try_push, 8);
CLAPABI_CHECK (clap_plugin_params_t, 48);
CLAPABI_AT (clap_plugin_params_t, get_info, 8);
CLAPABI_AT (clap_plugin_params_t, get_value, 16);
CLAPABI_AT (clap_plugin_params_t, value_to_text, 24);
CLAPABI_AT (clap_plugin_params_t, text_to_value, 32);
CLAPABI_AT (clap_plugin_params_t, flush, 40);
CLAPABI_CHECK (clap_param_info_t, 1320);
CLAPABI_AT (clap_param_info_t, flags, 4);
CLAPABI_AT (clap_param_info_t, cookie, 8);
CLAPABI_AT (clap_param_info_t, name, 16);
CLAPABI_AT (clap_param_info_t, module, 272);
CLAPABI_AT (clap_param_info_t, min_value, 1296);
CLAPABI_AT (clap_param_info_t, max_value, 1304);
CLAPABI_AT (clap_param_info_t, default_value, 1312);
CLAPABI_CHECK (clap_host_params_t, 24);
CLAPABI_AT (clap_host_params_t, clear, 8);
CLAPABI_AT (clap_host_params_t, request_flush, 16);
CLAPABI_CHECK (clap_plugin_audio_ports_t, 16);
CLAPABI_AT (clap_plugin_audio_ports_t, get, 8);
// in_place_pair ends at 284, and the pointer before it makes the struct round up to a multiple of
// 8.
CLAPABI_CHECK (clap_audio_port_info_t, 288);
CLAPABI_AT (clap_audio_port_info_t, name, 4);
CLAPABI_AT (clap_audio_port_info_t, flags, 260);
CLAPABI_AT (clap_audio_port_info_t, channel_count, 264);
CLAPABI_AT (clap_audio_port_info_t, port_type, 272);
CLAPABI_AT (clap_audio_port_info_t, in_place_pair, 280);
CLAPABI_CHECK (clap_audio_ports_config_t, 304);
CLAPABI_AT (clap_audio_ports_config_t, input_port_count, 260);
CLAPABI_AT (clap_audio_ports_config_t, output_port_count, 264);
CLAPABI_AT (clap_audio_ports_config_t, has_main_input, 268);
CLAPABI_AT (clap_audio_ports_config_t, main_input_channel_count, 272);
CLAPABI_AT (clap_audio_ports_config_t, main_input_port_type, 280);
CLAPABI_AT (clap_audio_ports_config_t, has_main_output, 288);
CLAPABI_AT (clap_audio_ports_config_t, main_output_channel_count, 292);
CLAPABI_AT (clap_audio_ports_config_t, main_output_port_type, 296);
CLAPABI_CHECK (clap_plugin_audio_ports_config_t, 24);
CLAPABI_CHECK (clap_plugin_state_t, 16);
CLAPABI_AT (clap_plugin_state_t, load, 8);
CLAPABI_CHECK (clap_host_state_t, 8);
CLAPABI_CHECK (clap_istream_t, 16);
CLAPABI_AT (clap_istream_t, read, 8);
CLAPABI_CHECK (clap_ostream_t, 16);
CLAPABI_AT (clap_ostream_t, write, 8);
CLAPABI_CHECK (clap_plugin_latency_t, 8);
CLAPABI_CHECK (clap_host_latency_t, 8);
CLAPABI_CHECK (clap_plugin_tail_t, 8);
// Fifteen function pointers. Swapping two with the same signature, such as show and hide, would
// still compile elsewhere; the offsets below catch it.
CLAPABI_CHECK (clap_plugin_gui_t, 120);
CLAPABI_AT (clap_plugin_gui_t, get_preferred_api, 8);
CLAPABI_AT (clap_plugin_gui_t, create, 16);
CLAPABI_AT (clap_plugin_gui_t, destroy, 24);
CLAPABI_AT (clap_plugin_gui_t, set_scale, 32);
CLAPABI_AT (clap_plugin_gui_t, get_size, 40);
CLAPABI_AT (clap_plugin_gui_t, can_resize, 48);
CLAPABI_AT (clap_plugin_gui_t, get_resize_hints, 56);
CLAPABI_AT (clap_plugin_gui_t, adjust_size, 64);
CLAPABI_AT (clap_plugin_gui_t, set_size, 72);
CLAPABI_AT (clap_plugin_gui_t, set_parent, 80);
CLAPABI_AT (clap_plugin_gui_t, set_transient, 88);
CLAPABI_AT (clap_plugin_gui_t, suggest_title, 96);
CLAPABI_AT (clap_plugin_gui_t, show, 104);
CLAPABI_AT (clap_plugin_gui_t, hide, 112);
CLAPABI_CHECK (clap_window_t, 16);
// The three union members share offset 8, right after the api pointer.
CLAPABI_AT (clap_window_t, x11, 8);
CLAPABI_AT (clap_window_t, win32, 8);
CLAPABI_AT (clap_window_t, ptr, 8);
CLAPABI_CHECK (clap_gui_resize_hints_t, 12);
CLAPABI_AT (clap_gui_resize_hints_t, can_resize_vertically, 1);
CLAPABI_AT (clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
CLAPABI_AT (clap_gui_resize_hints_t, aspect_ratio_width, 4);
CLAPABI_AT (clap_gui_resize_hints_t, aspect_ratio_height, 8);
CLAPABI_CHECK (clap_host_gui_t, 40);
CLAPABI_AT (clap_host_gui_t, request_resize, 8);
CLAPABI_AT (clap_host_gui_t, request_show, 16);
CLAPABI_AT (clap_host_gui_t, request_hide, 24);
CLAPABI_AT (clap_host_gui_t, closed, 32);
CLAPABI_CHECK (clap_plugin_timer_support_t, 8);
CLAPABI_CHECK (clap_host_timer_support_t, 16);
CLAPABI_AT (clap_host_timer_support_t, unregister_timer, 8);
CLAPABI_CHECK (clap_plugin_posix_fd_support_t, 8);
CLAPABI_CHECK (clap_host_posix_fd_support_t, 24);
CLAPABI_AT (clap_host_posix_fd_support_t, modify_fd, 8);
CLAPABI_AT (clap_host_posix_fd_support_t, unregister_fd, 16);
CLAPABI_CHECK (clap_host_thread_check_t, 16);
CLAPABI_AT (clap_host_thread_check_t, is_audio_thread, 8);
CLAPABI_CHECK (clap_plugin_render_t, 16);
CLAPABI_AT (clap_plugin_render_t, set, 8);
CLAPABI_CHECK (clap_host_log_t, 8);
// From the official 1.2.10 headers (remote-controls.h, param-indication.h, color.h).
CLAPABI_CHECK (clap_remote_controls_page_t, 552);
CLAPABI_AT (clap_remote_controls_page_t, page_id, 256);
CLAPABI_AT (clap_remote_controls_page_t, page_name, 260);
CLAPABI_AT (clap_remote_controls_page_t, param_ids, 516);
// The eight ids take 32 bytes from 516, so this flag sits at 548 and three bytes of padding bring
// the struct to 552.
CLAPABI_AT (clap_remote_controls_page_t, is_for_preset, 548);
// No member is wider than 4 bytes, so the size rounds up to a multiple of 4 and not of 8.
static_assert (alignof (clap_remote_controls_page_t) == 4, "clap_remote_controls_page_t align");
CLAPABI_CHECK (clap_plugin_remote_controls_t, 16);
CLAPABI_AT (clap_plugin_remote_controls_t, get, 8);
CLAPABI_CHECK (clap_host_remote_controls_t, 16);
CLAPABI_AT (clap_host_remote_controls_t, suggest_page, 8);
CLAPABI_CHECK (clap_color_t, 4);
CLAPABI_AT (clap_color_t, red, 1);
CLAPABI_AT (clap_color_t, green, 2);
CLAPABI_AT (clap_color_t, blue, 3);
CLAPABI_CHECK (clap_plugin_param_indication_t, 16);
CLAPABI_AT (clap_plugin_param_indication_t, set_automation, 8);

// Repeats the values as literals, so an edit to one of these constants fails here. The structs
// write 256 and 1024 out themselves, and this keeps the named sizes equal to them.
static_assert (clapabi::invalidId == 4294967295u && clapabi::nameSize == 256 && clapabi::pathSize == 1024);
static_assert (clapabi::transport::secondsFactor == 2147483648LL);
static_assert (clapabi::remoteControlsCount == 8 && clapabi::param::automationOverriding == 4);

#undef CLAPABI_CHECK
#undef CLAPABI_AT
