#include "Plugin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace clapjuce
{
thread_local bool Plugin::applyingHostValues = false;

namespace
{
void copyString (char* destination, std::size_t capacity, const juce::String& text)
{
    if (capacity == 0)
        return;
    const auto utf8 = text.toUTF8();
    const auto length = std::min (std::strlen (utf8.getAddress()), capacity - 1);
    std::memcpy (destination, utf8.getAddress(), length);
    destination[length] = 0;
}

juce::AudioChannelSet channelSetFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

constexpr int numPortsConfigs = 2; // stereo, then mono
} // namespace

clap_id parameterIdFor (const juce::String& parameterId) noexcept
{
    // FNV-1a over the UTF-8 bytes: the same id on every load, on every machine.
    std::uint32_t hash = 2166136261u;
    for (auto* p = parameterId.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (std::uint8_t) *p;
        hash *= 16777619u;
    }
    return hash == clapabi::invalidId ? hash - 1 : hash;
}

//==============================================================================
// The C function tables; each entry forwards to the instance.
struct Extensions
{
    static const clap_plugin_params_t params;
    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_audio_ports_config_t audioPortsConfig;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const clap_plugin_tail_t tail;
    static const clap_plugin_render_t render;
    static const clap_plugin_gui_t gui;
    static const clap_plugin_timer_support_t timerSupport;
    static const clap_plugin_posix_fd_support_t posixFdSupport;
    static const clap_plugin_remote_controls_t remoteControls;
    static const clap_plugin_param_indication_t paramIndication;
};

const clap_plugin_params_t Extensions::params {
    [] (const clap_plugin_t* p) { return (std::uint32_t) Plugin::of (p).parameters.size(); },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_param_info_t* info) { return info != nullptr && Plugin::of (p).paramInfo (i, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* v) { return v != nullptr && Plugin::of (p).paramValue (id, *v); },
    [] (const clap_plugin_t* p, clap_id id, double v, char* out, std::uint32_t cap) { return out != nullptr && Plugin::of (p).valueToText (id, v, out, cap); },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* v) { return text != nullptr && v != nullptr && Plugin::of (p).textToValue (id, text, *v); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        auto& self = Plugin::of (p);
        self.applyEvents (in);
        self.sendQueuedEvents (out);
    },
};

const clap_plugin_audio_ports_t Extensions::audioPorts {
    [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [] (const clap_plugin_t* p, std::uint32_t i, bool in, clap_audio_port_info_t* info) { return info != nullptr && Plugin::of (p).portInfo (i, in, *info); },
};

const clap_plugin_audio_ports_config_t Extensions::audioPortsConfig {
    [] (const clap_plugin_t*) -> std::uint32_t { return numPortsConfigs; },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_audio_ports_config_t* c) { return c != nullptr && Plugin::of (p).portsConfig (i, *c); },
    [] (const clap_plugin_t* p, clap_id id) { return Plugin::of (p).selectPortsConfig (id); },
};

const clap_plugin_state_t Extensions::state {
    [] (const clap_plugin_t* p, const clap_ostream_t* s) { return s != nullptr && Plugin::of (p).saveState (*s); },
    [] (const clap_plugin_t* p, const clap_istream_t* s) { return s != nullptr && Plugin::of (p).loadState (*s); },
};

const clap_plugin_latency_t Extensions::latency {
    [] (const clap_plugin_t* p) { return (std::uint32_t) std::max (0, Plugin::of (p).processor->getLatencySamples()); },
};

const clap_plugin_tail_t Extensions::tail {
    [] (const clap_plugin_t* p) {
        auto& self = Plugin::of (p);
        const double samples = self.processor->getTailLengthSeconds() * self.sampleRate;
        return samples > 0.0 ? (std::uint32_t) std::min (std::round (samples), 4294967295.0) : 0u;
    },
};

const clap_plugin_render_t Extensions::render {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode) {
        Plugin::of (p).processor->setNonRealtime (mode == clapabi::renderOffline);
        return true;
    },
};

const clap_plugin_gui_t Extensions::gui {
    [] (const clap_plugin_t*, const char* api, bool floating) { return api != nullptr && std::strcmp (api, clapabi::ids::windowApiX11) == 0 && ! floating; },
    [] (const clap_plugin_t*, const char** api, bool* floating) {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = clapabi::ids::windowApiX11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) { return Plugin::of (p).guiCreate (api, floating); },
    [] (const clap_plugin_t* p) { Plugin::of (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale) { return Plugin::of (p).guiSetScale (scale); },
    [] (const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && Plugin::of (p).guiGetSize (*w, *h); },
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiCanResize(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { return hints != nullptr && Plugin::of (p).guiResizeHints (*hints); },
    [] (const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && Plugin::of (p).guiAdjustSize (*w, *h); },
    [] (const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) { return Plugin::of (p).guiSetSize (w, h); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return window != nullptr && Plugin::of (p).guiSetParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiShow (true); },
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiShow (false); },
};

const clap_plugin_timer_support_t Extensions::timerSupport {
    [] (const clap_plugin_t* p, clap_id id) {
        if (auto* loop = Plugin::of (p).eventLoop.get())
            loop->onTimer (id);
    },
};

const clap_plugin_posix_fd_support_t Extensions::posixFdSupport {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        if (auto* loop = Plugin::of (p).eventLoop.get())
            loop->onFd (fd);
    },
};

const clap_plugin_remote_controls_t Extensions::remoteControls {
    [] (const clap_plugin_t*) -> std::uint32_t { return product().remoteControls != nullptr ? 1 : 0; },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_remote_controls_page_t* page) {
        return page != nullptr && Plugin::of (p).remoteControlsPage (i, *page);
    },
};

namespace
{
std::uint32_t argb (const clap_color_t* c)
{
    return c == nullptr ? 0u : (std::uint32_t (c->alpha) << 24 | std::uint32_t (c->red) << 16 | std::uint32_t (c->green) << 8 | c->blue);
}
} // namespace

const clap_plugin_param_indication_t Extensions::paramIndication {
    [] (const clap_plugin_t* p, clap_id id, bool mapped, const clap_color_t* colour, const char*, const char*) {
        Plugin::of (p).indicate (id, [&] (ProductInfo::Indication& i) {
            i.mapped = mapped;
            i.mappingColour = mapped ? argb (colour) : 0u;
        });
    },
    [] (const clap_plugin_t* p, clap_id id, std::uint32_t state, const clap_color_t* colour) {
        Plugin::of (p).indicate (id, [&] (ProductInfo::Indication& i) {
            i.automation = state <= clapabi::param::automationOverriding ? state : clapabi::param::automationNone;
            i.automationColour = i.automation != clapabi::param::automationNone ? argb (colour) : 0u;
        });
    },
};

//==============================================================================
Plugin::Plugin (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor) : host (h), mainThreadId (std::this_thread::get_id())
{
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return of (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &of (p); };
    plugin.activate = [] (const clap_plugin_t* p, double sr, std::uint32_t mn, std::uint32_t mx) { return of (p).activate (sr, mn, mx); };
    plugin.deactivate = [] (const clap_plugin_t* p) { of (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return of (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { of (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { of (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* pr) {
        return pr != nullptr ? of (p).process (*pr) : clapabi::process::error;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return id != nullptr ? of (p).getExtension (id) : nullptr; };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { of (p).onMainThread(); };
}

Plugin::~Plugin()
{
    guiDestroy();
    if (processor != nullptr)
    {
        processor->removeListener (this);
        if (active)
            processor->releaseResources();
        processor->setPlayHead (nullptr);
    }
    processor.reset();
    eventLoop.reset();
}

template <typename T>
const T* Plugin::hostExtension (const char* id) const
{
    return host->get_extension != nullptr ? static_cast<const T*> (host->get_extension (host, id)) : nullptr;
}

bool Plugin::isMainThread() const
{
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (host);
    return std::this_thread::get_id() == mainThreadId;
}

// Calls the CLAP rules reserve for the main thread are refused elsewhere.
bool Plugin::requireMainThread (const char* what) const
{
    if (isMainThread())
        return true;
    if (hostLog != nullptr && hostLog->log != nullptr)
        hostLog->log (host, clapabi::logHostMisbehaving, (juce::String (what) + " called off the main thread").toRawUTF8());
    return false;
}

bool Plugin::init()
{
    hostParams = hostExtension<clap_host_params_t> (clapabi::ids::params);
    hostLatency = hostExtension<clap_host_latency_t> (clapabi::ids::latency);
    hostGui = hostExtension<clap_host_gui_t> (clapabi::ids::gui);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (clapabi::ids::threadCheck);
    hostLog = hostExtension<clap_host_log_t> (clapabi::ids::log);
    hostState = hostExtension<clap_host_state_t> (clapabi::ids::state);
    if (! requireMainThread ("init"))
        return false;

    eventLoop = std::make_unique<EventLoop> (*host, hostExtension<clap_host_timer_support_t> (clapabi::ids::timerSupport),
                                             hostExtension<clap_host_posix_fd_support_t> (clapabi::ids::posixFdSupport));
    // The loop's services are registered from the first main-thread callback.
    if (host->request_callback != nullptr)
        host->request_callback (host);

    processor.reset (product().createProcessor());
    if (processor == nullptr)
        return false;
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, 512);

    parameters.clear();
    for (auto* p : processor->getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        const clap_id id = parameterIdFor (withId != nullptr ? withId->paramID : juce::String (p->getParameterIndex()));
        indexById[id] = (int) parameters.size();
        parameters.push_back (p);
        parameterIds.push_back (id);
    }
    editorChanges = std::make_unique<EditorChanges[]> (parameters.size());
    indications.assign (parameters.size(), {});
    processor->addListener (this);
    reportedLatency = processor->getLatencySamples();
    return true;
}

bool Plugin::activate (double rate, std::uint32_t, std::uint32_t maxFrames)
{
    const auto& info = product();
    if (! requireMainThread ("activate") || active || ! (rate >= info.minSampleRate && rate <= info.maxSampleRate)
        || maxFrames == 0)
        return false;

    sampleRate = rate;
    activating = true;
    processor->setRateAndBufferSizeDetails (rate, (int) std::min<std::uint32_t> (maxFrames, 1u << 20));
    processor->prepareToPlay (rate, (int) std::min<std::uint32_t> (maxFrames, 1u << 20));
    work.setSize (std::max (2, processor->getTotalNumOutputChannels()),
                  (int) std::min<std::uint32_t> (maxFrames, maxWorkFrames), false, true, false);
    activating = false;
    active = true;

    // Hosts may be told of a new latency while the plug-in activates.
    if (processor->getLatencySamples() != reportedLatency)
    {
        reportedLatency = processor->getLatencySamples();
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (host);
    }
    return true;
}

void Plugin::deactivate()
{
    if (! requireMainThread ("deactivate") || ! active)
        return;
    // A host that deactivates without stopping first: stopped here, so that
    // nothing reaches the processor until the next activation and start.
    processing = false;
    processor->releaseResources();
    clearModulation();
    active = false;
}

bool Plugin::startProcessing()
{
    if (! active)
        return false;
    processing = true;
    return true;
}

void Plugin::stopProcessing() { processing = false; }

void Plugin::reset()
{
    clearModulation();
    processor->reset();
}

void Plugin::onMainThread()
{
    if (eventLoop != nullptr && isMainThread())
        eventLoop->start();
}

const void* Plugin::getExtension (const char* id) const
{
    const struct
    {
        const char* id;
        const void* table;
    } extensions[] = {
        { clapabi::ids::params, &Extensions::params },
        { clapabi::ids::audioPorts, &Extensions::audioPorts },
        { clapabi::ids::audioPortsConfig, &Extensions::audioPortsConfig },
        { clapabi::ids::state, &Extensions::state },
        { clapabi::ids::latency, &Extensions::latency },
        { clapabi::ids::tail, &Extensions::tail },
        { clapabi::ids::render, &Extensions::render },
        { clapabi::ids::gui, &Extensions::gui },
        { clapabi::ids::timerSupport, &Extensions::timerSupport },
        { clapabi::ids::posixFdSupport, &Extensions::posixFdSupport },
        { clapabi::ids::remoteControls, &Extensions::remoteControls },
        { clapabi::ids::remoteControlsDraft, &Extensions::remoteControls },
        { clapabi::ids::paramIndication, &Extensions::paramIndication },
        { clapabi::ids::paramIndicationDraft, &Extensions::paramIndication },
    };
    const auto offered = [this] (const void* table) {
        if (table == &Extensions::gui)
            return processor->hasEditor();
        if (table == &Extensions::remoteControls)
            return product().remoteControls != nullptr;
        if (table == &Extensions::paramIndication)
            return product().setIndication != nullptr;
        return true;
    };
    for (const auto& e : extensions)
        if (std::strcmp (id, e.id) == 0)
            return offered (e.table) ? e.table : nullptr;
    return nullptr;
}

//==============================================================================
clap_process_status Plugin::process (const clap_process_t& p)
{
    const int n = (int) p.frames_count;
    sendQueuedEvents (p.out_events);

    const auto* out = (p.audio_outputs_count > 0 && p.audio_outputs != nullptr) ? &p.audio_outputs[0] : nullptr;
    int channels = out != nullptr && out->data32 != nullptr
                       ? std::min ((int) out->channel_count, std::max (processor->getTotalNumOutputChannels(), 1))
                       : 0;
    for (int c = 0; c < channels; ++c)
        if (out->data32[c] == nullptr)
            channels = c; // the processor plays only the channels it has in full
    if (out == nullptr || out->data32 == nullptr || n <= 0 || channels <= 0)
    {
        applyEvents (p.in_events);
        return clapabi::process::continueProcessing;
    }

    // Called while deactivated or not started (a host out of order) or while
    // the processor is suspended: silence. Out of order it is also an error.
    const bool inOrder = active && processing;
    if (! inOrder || processor->isSuspended())
    {
        applyEvents (p.in_events);
        for (int c = 0; c < (int) out->channel_count; ++c)
            if (out->data32[c] != nullptr)
                juce::FloatVectorOperations::clear (out->data32[c], n);
        return inOrder ? clapabi::process::continueProcessing : clapabi::process::error;
    }

    // Output channels the host gives beyond the selected layout are silent.
    for (int c = channels; c < (int) out->channel_count; ++c)
        if (out->data32[c] != nullptr)
            juce::FloatVectorOperations::clear (out->data32[c], n);
    p.audio_outputs[0].constant_mask = 0;
    const auto* in = (p.audio_inputs_count > 0 && p.audio_inputs != nullptr && p.audio_inputs[0].data32 != nullptr)
                         ? &p.audio_inputs[0]
                         : nullptr;

    auto& info = playHead.info;
    info = {};
    blockTimeInSamples = {};
    blockTimeInSeconds = {};
    if (const auto* t = p.transport; t != nullptr)
    {
        if ((t->flags & clapabi::transport::hasSecondsTimeline) != 0)
        {
            const double seconds = double (t->song_pos_seconds) / double (clapabi::transport::secondsFactor);
            blockTimeInSeconds = seconds;
            blockTimeInSamples = (juce::int64) std::llround (seconds * sampleRate);
        }
        if ((t->flags & clapabi::transport::hasTempo) != 0)
            info.setBpm (t->tempo);
        info.setIsPlaying ((t->flags & clapabi::transport::isPlaying) != 0);
        info.setIsRecording ((t->flags & clapabi::transport::isRecording) != 0);
    }

    // Parameter events take effect at their own sample: the block is played
    // in pieces that end where they fall. An event less than minPiece samples
    // after the last cut joins it (at most that much early), which bounds the
    // number of pieces. Times out of order or past the block are taken as the
    // last cut and the block's last sample.
    constexpr int minPiece = 16;
    int pieceStart = 0;
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);
    const std::uint32_t count = p.in_events != nullptr && p.in_events->size != nullptr && p.in_events->get != nullptr
                                    ? p.in_events->size (p.in_events)
                                    : 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* header = p.in_events->get (p.in_events, i);
        if (header == nullptr || header->space_id != clapabi::coreEventSpace
            || (header->type != clapabi::event::paramValue && header->type != clapabi::event::paramMod))
            continue;
        const int time = (int) std::clamp<std::int64_t> (header->time, pieceStart, n - 1);
        if (time - pieceStart >= minPiece)
        {
            processPiece (in, *out, channels, pieceStart, time);
            pieceStart = time;
        }
        applyEvent (*header);
    }
    processPiece (in, *out, channels, pieceStart, n);
    return clapabi::process::continueProcessing;
}

// One piece of the host's block, with the play head where that piece starts.
// It is made in memory of our own and then written to the host's output
// whole, so a host that reads its buffers late never finds half-made audio.
void Plugin::processPiece (const clap_audio_buffer_t* in, const clap_audio_buffer_t& out, int channels, int start,
                           int end)
{
    for (int offset = start; offset < end; offset += work.getNumSamples())
    {
        const int length = std::min (end - offset, work.getNumSamples());
        for (int c = 0; c < channels; ++c)
        {
            const float* src = in != nullptr && c < (int) in->channel_count ? in->data32[c] : nullptr;
            if (src != nullptr)
                work.copyFrom (c, 0, src + offset, length);
            else
                work.clear (c, 0, length);
        }
        if (blockTimeInSamples)
        {
            playHead.info.setTimeInSamples (*blockTimeInSamples + offset);
            playHead.info.setTimeInSeconds (*blockTimeInSeconds + offset / sampleRate);
        }
        juce::AudioBuffer<float> piece (work.getArrayOfWritePointers(), channels, length);
        midi.clear();
        processor->processBlock (piece, midi);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (out.data32[c] + offset, work.getReadPointer (c), length);
    }
}

//==============================================================================
juce::AudioProcessorParameter* Plugin::parameterFor (clap_id id) const
{
    const auto found = indexById.find (id);
    return found != indexById.end() ? parameters[(size_t) found->second] : nullptr;
}

// Continuous parameters travel normalised (0..1); stepped ones as their step
// index, since a host rounds a stepped value to a whole number.
double Plugin::toClapValue (const juce::AudioProcessorParameter& p, float normalised) const
{
    if (p.isDiscrete() && p.getNumSteps() > 1)
        return std::round (double (normalised) * (p.getNumSteps() - 1));
    return normalised;
}

float Plugin::fromClapValue (const juce::AudioProcessorParameter& p, double value) const
{
    if (! std::isfinite (value))
        return p.getValue();
    if (p.isDiscrete() && p.getNumSteps() > 1)
        return float (juce::jlimit (0.0, 1.0, std::round (value) / (p.getNumSteps() - 1)));
    return float (juce::jlimit (0.0, 1.0, value));
}

bool Plugin::paramInfo (std::uint32_t index, clap_param_info_t& info) const
{
    if (index >= parameters.size())
        return false;
    const auto& p = *parameters[index];
    info = {};
    info.id = parameterIds[index];
    info.flags = clapabi::param::isAutomatable;
    if (p.isDiscrete() && p.getNumSteps() > 1)
        info.flags |= clapabi::param::isStepped;
    // A list of named choices: hosts show the names, not a number.
    if (info.flags & clapabi::param::isStepped && p.getAllValueStrings().size() == p.getNumSteps())
        info.flags |= clapabi::param::isEnum;
    if (isModulatable ((int) index))
        info.flags |= clapabi::param::isModulatable;
    copyString (info.name, sizeof (info.name), p.getName ((int) sizeof (info.name) - 1));
    info.min_value = 0.0;
    info.max_value = toClapValue (p, 1.0f);
    info.default_value = toClapValue (p, p.getDefaultValue());
    return true;
}

bool Plugin::paramValue (clap_id id, double& value) const
{
    if (const auto* p = parameterFor (id))
    {
        value = toClapValue (*p, p->getValue());
        return true;
    }
    return false;
}

bool Plugin::valueToText (clap_id id, double value, char* out, std::uint32_t capacity) const
{
    const auto* p = parameterFor (id);
    if (p == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;
    auto text = p->getText (fromClapValue (*p, value), (int) capacity - 1);
    if (p->getLabel().isNotEmpty())
        text << " " << p->getLabel();
    copyString (out, capacity, text);
    return true;
}

namespace
{
// The whole text as one finite number, or nothing.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

// A choice by its name (any case) or its index, as a normalised value.
std::optional<float> parseChoice (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto names = p.getAllValueStrings();
    const int count = names.size();
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (names[i].equalsIgnoreCase (text))
            index = i;
    if (index < 0)
        if (const auto number = parseNumber (text); number && *number == std::floor (*number) && *number >= 0.0 && *number < count)
            index = (int) *number;
    if (index < 0)
        return std::nullopt;
    return count > 1 ? float (index) / float (count - 1) : 0.0f;
}

// A number within the parameter's range, as a normalised value.
std::optional<float> parseInRange (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto number = parseNumber (text);
    if (! number)
        return std::nullopt;
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&p))
    {
        const auto& range = ranged->getNormalisableRange();
        const double slack = 1.0e-6 * std::abs (double (range.end) - double (range.start));
        if (*number < range.start - slack || *number > range.end + slack)
            return std::nullopt;
        return range.convertTo0to1 (juce::jlimit (range.start, range.end, (float) *number));
    }
    return p.getValueForText (text);
}
} // namespace

// Text that is not a value of the parameter is refused: a number in its range
// (its unit optional) or, for a list of choices, one of their names or indices.
bool Plugin::textToValue (clap_id id, const char* text, double& value) const
{
    // The framework's UTF-8 reader runs past the end of malformed text: check it first.
    constexpr int maxTextBytes = 256;
    const auto* p = parameterFor (id);
    if (p == nullptr || text == nullptr)
        return false;
    const auto length = ::strnlen (text, maxTextBytes + 1);
    if (length > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return false;
    auto s = juce::String::fromUTF8 (text, (int) length).trim();
    if (p->getLabel().isNotEmpty() && s.endsWithIgnoreCase (p->getLabel()))
        s = s.dropLastCharacters (p->getLabel().length()).trim();

    const bool isChoice = p->isDiscrete() && ! p->getAllValueStrings().isEmpty();
    const auto normalised = isChoice ? parseChoice (*p, s) : parseInRange (*p, s);
    if (! normalised)
        return false;
    value = toClapValue (*p, *normalised);
    return true;
}

void Plugin::applyEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;
    const juce::ScopedValueSetter<bool> guard (applyingHostValues, true);
    const std::uint32_t count = in->size (in);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* header = in->get (in, i))
            applyEvent (*header);
}

// A value sets the parameter; a modulation moves its sound around the value
// until the next one, a reset or deactivation.
void Plugin::applyEvent (const clap_event_header_t& header)
{
    if (header.space_id != clapabi::coreEventSpace)
        return;
    if (header.type == clapabi::event::paramValue && header.size >= sizeof (clap_event_param_value_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
        if (auto* p = parameterFor (event.param_id))
        {
            const float v = fromClapValue (*p, event.value);
            p->setValue (v);
            p->sendValueChangedMessageToListeners (v);
        }
    }
    else if (header.type == clapabi::event::paramMod && header.size >= sizeof (clap_event_param_mod_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_mod_t&> (header);
        const auto found = indexById.find (event.param_id);
        if (found != indexById.end() && isModulatable (found->second))
            product().setModulation (*processor, found->second, (float) juce::jlimit (-1.0, 1.0, event.amount));
    }
}

bool Plugin::isModulatable (int index) const
{
    const auto& info = product();
    return info.isModulatable != nullptr && info.setModulation != nullptr && info.isModulatable (index);
}

void Plugin::clearModulation()
{
    for (int i = 0; i < (int) parameters.size(); ++i)
        if (isModulatable (i))
            product().setModulation (*processor, i, 0.0f);
}

// The product's page: its parameters by ID, unused slots left invalid.
bool Plugin::remoteControlsPage (std::uint32_t index, clap_remote_controls_page_t& page) const
{
    const auto& info = product();
    if (index != 0 || info.remoteControls == nullptr || ! requireMainThread ("remote controls get"))
        return false;
    page = {};
    const char* name = info.remoteControlsPage != nullptr ? info.remoteControlsPage : info.name;
    copyString (page.section_name, sizeof (page.section_name), name);
    copyString (page.page_name, sizeof (page.page_name), name);
    page.page_id = 0;
    std::uint32_t slot = 0;
    for (auto* id = info.remoteControls; *id != nullptr && slot < clapabi::remoteControlsCount; ++id)
        if (const auto found = indexById.find (parameterIdFor (*id)); found != indexById.end())
            page.param_ids[slot++] = found->first;
    for (; slot < clapabi::remoteControlsCount; ++slot)
        page.param_ids[slot] = clapabi::invalidId;
    page.is_for_preset = false;
    return true;
}

// Host indications are the host's view of a parameter, never saved.
void Plugin::indicate (clap_id id, const std::function<void (ProductInfo::Indication&)>& change)
{
    const auto found = indexById.find (id);
    if (found == indexById.end() || product().setIndication == nullptr || ! requireMainThread ("param indication"))
        return;
    auto& indication = indications[(size_t) found->second];
    change (indication);
    product().setIndication (*processor, found->second, indication);
}

void Plugin::noteEditorChange (int index, std::uint16_t type, double value)
{
    if (applyingHostValues || index < 0 || index >= (int) parameters.size() || editorChanges == nullptr)
        return;
    auto& c = editorChanges[(size_t) index];
    if (type == clapabi::event::paramValue)
    {
        c.value.store (value, std::memory_order_relaxed);
        c.valueSerial.fetch_add (1, std::memory_order_release);
    }
    else
    {
        (type == clapabi::event::paramGestureBegin ? c.begins : c.ends).fetch_add (1, std::memory_order_release);
    }

    // Nothing will call process soon: ask the host to flush instead.
    if (! processing && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Plugin::sendQueuedEvents (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr || editorChanges == nullptr)
        return;
    for (int i = 0; i < (int) parameters.size(); ++i)
        sendEditorChanges (i, *out);
}

void Plugin::sendEditorChanges (int index, const clap_output_events_t& out)
{
    auto& c = editorChanges[(size_t) index];
    const clap_id id = parameterIds[(size_t) index];
    // Gesture counts first: every value written before a gesture event we see is then visible too.
    const std::uint32_t ends = c.ends.load (std::memory_order_acquire);
    const std::uint32_t begins = c.begins.load (std::memory_order_acquire);

    const auto sendValueIfChanged = [&] {
        const std::uint32_t serial = c.valueSerial.load (std::memory_order_acquire);
        if (serial == c.sentSerial)
            return;
        c.sentSerial = serial;
        clap_event_param_value_t v {};
        v.header = { sizeof (v), 0, clapabi::coreEventSpace, clapabi::event::paramValue, 0 };
        v.param_id = id;
        v.note_id = v.port_index = v.channel = v.key = -1;
        v.value = c.value.load (std::memory_order_relaxed);
        out.try_push (&out, &v.header);
    };
    const auto sendGesture = [&] (std::uint16_t type) {
        clap_event_param_gesture_t g {};
        g.header = { sizeof (g), 0, clapabi::coreEventSpace, type, 0 };
        g.param_id = id;
        out.try_push (&out, &g.header);
    };
    const auto endOpenGesture = [&] {
        if (c.sentEnds == ends || c.sentEnds == c.sentBegins)
            return false;
        sendValueIfChanged();
        sendGesture (clapabi::event::paramGestureEnd);
        ++c.sentEnds;
        return true;
    };

    endOpenGesture();
    while (c.sentBegins != begins)
    {
        sendGesture (clapabi::event::paramGestureBegin);
        ++c.sentBegins;
        endOpenGesture();
    }
    sendValueIfChanged();
}

void Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (index >= 0 && index < (int) parameters.size())
        noteEditorChange (index, clapabi::event::paramValue, toClapValue (*parameters[(size_t) index], value));
}

void Plugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    noteEditorChange (index, clapabi::event::paramGestureBegin, 0.0);
}

void Plugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    noteEditorChange (index, clapabi::event::paramGestureEnd, 0.0);
}

void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // A latency that changes outside activation needs the host to restart us.
    if (details.latencyChanged && active && ! activating && processor->getLatencySamples() != reportedLatency
        && host->request_restart != nullptr)
        host->request_restart (host);
    // A setting that is not a parameter changed (from the editor): the
    // project holding it has changed too.
    if (details.nonParameterStateChanged && hostState != nullptr && hostState->mark_dirty != nullptr && isMainThread())
        hostState->mark_dirty (host);
}

//==============================================================================
bool Plugin::portInfo (std::uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index != 0)
        return false;
    const int channels = isInput ? processor->getTotalNumInputChannels() : processor->getTotalNumOutputChannels();
    const auto* bus = processor->getBus (isInput, 0);
    info = {};
    info.id = 0;
    copyString (info.name, sizeof (info.name), bus != nullptr ? bus->getName() : juce::String (isInput ? "Input" : "Output"));
    info.flags = clapabi::audioPortIsMain;
    info.channel_count = (std::uint32_t) channels;
    info.port_type = channels == 1 ? clapabi::ids::portMono : clapabi::ids::portStereo;
    info.in_place_pair = 0; // input 0 and output 0 may share buffers
    return true;
}

bool Plugin::portsConfig (std::uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= (std::uint32_t) numPortsConfigs)
        return false;
    const int channels = index == 0 ? 2 : 1;
    config = {};
    config.id = index;
    copyString (config.name, sizeof (config.name), channels == 2 ? "Stereo" : "Mono");
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = (std::uint32_t) channels;
    config.main_input_port_type = config.main_output_port_type = channels == 2 ? clapabi::ids::portStereo : clapabi::ids::portMono;
    return true;
}

bool Plugin::selectPortsConfig (clap_id id)
{
    if (! requireMainThread ("audio ports config select") || active || id >= (clap_id) numPortsConfigs)
        return false;
    const auto set = channelSetFor (id == 0 ? 2 : 1);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor->setBusesLayout (layout);
}

bool Plugin::saveState (const clap_ostream_t& stream)
{
    if (! requireMainThread ("state save") || stream.write == nullptr)
        return false;
    const std::lock_guard<std::mutex> guard (stateLock);
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    // Streams may take fewer bytes than offered; keep writing the rest.
    const auto* bytes = static_cast<const char*> (block.getData());
    std::size_t written = 0;
    while (written < block.getSize())
    {
        const auto n = stream.write (&stream, bytes + written, block.getSize() - written);
        if (n <= 0)
            return false;
        written += (std::size_t) n;
    }
    return true;
}

bool Plugin::loadState (const clap_istream_t& stream)
{
    if (! requireMainThread ("state load") || stream.read == nullptr)
        return false;
    const std::lock_guard<std::mutex> guard (stateLock);

    // Streams may deliver fewer bytes than asked for; read until the end. A
    // stream claiming more than it was asked for, or a negative count, fails.
    const std::size_t maxStateSize = product().maxStateSize;
    juce::MemoryBlock block;
    char chunk[4096];
    for (;;)
    {
        const auto n = stream.read (&stream, chunk, sizeof (chunk));
        if (n < 0 || n > (std::int64_t) sizeof (chunk))
            return false;
        if (n == 0)
            break;
        if (block.getSize() + (std::size_t) n > maxStateSize)
            return false;
        block.append (chunk, (std::size_t) n);
    }

    if (block.getSize() == 0)
        return false;
    if (const auto check = product().isLoadableState; check != nullptr && ! check (block.getData(), block.getSize()))
        return false;
    // The host that asked for the load knows the values changed: neither an
    // event nor a rescan goes back to it (some hosts take either as an edit).
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return true;
}
} // namespace clapjuce
