/*
 * Puts a juce::AudioProcessor behind the C function table that a CLAP host calls. The constructor
 * fills that table with lambdas that find the instance through plugin_data. init() fetches the
 * host's services, creates the processor and indexes its parameters, activate() prepares the
 * processor and sizes the work buffer, and process() cuts the host's block at parameter events and
 * hands the pieces to processPiece(). The flags active and processing record how far the host has
 * gone through activate and start, and audio is made while both are set.
 */
#include "Extensions.h"

#include <cmath>
#include <cstring>

namespace clapjuce
{
// Raised by process() and loadState() while values from the host are applied. It is per thread, so
// a block on the audio thread does not mark an edit made on the message thread at the same moment
// as the host's.
thread_local bool Plugin::applyingHostValues = false;

void copyString (char* destination, std::size_t capacity, const juce::String& text)
{
    // With no room even for the terminator nothing is written; capacity - 1 below would wrap round
    // to a huge size.
    if (capacity == 0)
        return;
    const auto utf8 = text.toUTF8();
    // The limit counts UTF-8 bytes and keeps one for the terminator: a capacity of 256 copies at
    // most 255.
    const auto length = std::min (std::strlen (utf8.getAddress()), capacity - 1);
    std::memcpy (destination, utf8.getAddress(), length);
    destination[length] = 0;
}

// Entries follow the field order of clap_plugin_render_t: first the answer that there is no hard
// realtime requirement, then the mode setter.
const clap_plugin_render_t Extensions::render {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode) {
        // A mode other than renderOffline counts as realtime.
        Plugin::of (p).processor->setNonRealtime (mode == clapabi::renderOffline);
        return true;
    },
};

//==============================================================================
Plugin::Plugin (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor) : host (h), mainThreadId (std::this_thread::get_id())
{
    // Kept by pointer, so the descriptor has to outlive this instance.
    plugin.desc = descriptor;
    // The way back from the C struct to this object: of() casts this pointer, and the lambdas
    // below go through of().
    plugin.plugin_data = this;
    // These lambdas capture nothing, which is what lets them convert to plain function pointers.
    plugin.init = [] (const clap_plugin_t* p) { return of (p).init(); };
    // The instance must come from new. The clap_plugin_t is a member of it, so the host's pointer
    // dangles once this returns.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &of (p); };
    plugin.activate = [] (const clap_plugin_t* p, double sr, std::uint32_t mn, std::uint32_t mx) { return of (p).activate (sr, mn, mx); };
    plugin.deactivate = [] (const clap_plugin_t* p) { of (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return of (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { of (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { of (p).reset(); };
    // A null argument becomes an error here because process() takes a reference.
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* pr) {
        return pr != nullptr ? of (p).process (*pr) : clapabi::process::error;
    };
    // A null id would otherwise reach strcmp in getExtension().
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return id != nullptr ? of (p).getExtension (id) : nullptr; };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { of (p).onMainThread(); };
}

Plugin::~Plugin()
{
    // The editor goes first, while the processor it refers to still exists.
    guiDestroy();
    // Null when init() did not run or gave up before creating the processor.
    if (processor != nullptr)
    {
        // Removed before the teardown below, so changes the processor reports during it no longer
        // reach this object.
        processor->removeListener (this);
        // Covers a host that destroys the plug-in without deactivating it.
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
    // The cast is unchecked: T has to be the struct that belongs to id. Null means the host lacks
    // the extension.
    return host->get_extension != nullptr ? static_cast<const T*> (host->get_extension (host, id)) : nullptr;
}

bool Plugin::isMainThread() const
{
    // The host's own answer wins. Without it, or before init() has fetched it, the main thread is
    // taken to be the one that ran the constructor.
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (host);
    return std::this_thread::get_id() == mainThreadId;
}

// Calls the CLAP rules reserve for the main thread are refused elsewhere.
bool Plugin::requireMainThread (const char* what) const
{
    if (isMainThread())
        return true;
    // Logging is optional; the call is refused with or without it.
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
    // Has to follow the lookups above, since the check asks hostThreadCheck and reports through
    // hostLog.
    if (! requireMainThread ("init"))
        return false;

    eventLoop = std::make_unique<EventLoop> (*host, hostExtension<clap_host_timer_support_t> (clapabi::ids::timerSupport),
                                             hostExtension<clap_host_posix_fd_support_t> (clapabi::ids::posixFdSupport));
    // The loop's services are registered from the first main-thread callback.
    if (host->request_callback != nullptr)
        host->request_callback (host);

    // Ownership passes to the unique_ptr, and a null product result fails init.
    processor.reset (product().createProcessor());
    if (processor == nullptr)
        return false;
    processor->setPlayHead (&playHead);
    // Provisional values, the default 44100 and 512 samples, until activate() supplies the host's.
    processor->setRateAndBufferSizeDetails (sampleRate, 512);

    parameters.clear();
    // A parameter's position in this list is the index shared by parameters, parameterIds,
    // editorChanges and indications; indexById leads from the host's id back to it.
    for (auto* p : processor->getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        // A parameter without an ID string is hashed by its position as text, "2" for the third,
        // so its id changes if parameters are reordered.
        const clap_id id = parameterIdFor (withId != nullptr ? withId->paramID : juce::String (p->getParameterIndex()));
        indexById[id] = (int) parameters.size();
        parameters.push_back (p);
        parameterIds.push_back (id);
    }
    // An array because EditorChanges holds atomics, which can be neither copied nor moved as a
    // vector would need.
    editorChanges = std::make_unique<EditorChanges[]> (parameters.size());
    indications.assign (parameters.size(), {});
    // Listening starts after the tables are built, since a callback arrives with an index into
    // them.
    processor->addListener (this);
    reportedLatency = processor->getLatencySamples();
    return true;
}

bool Plugin::activate (double rate, std::uint32_t, std::uint32_t maxFrames)
{
    const auto& info = product();
    // The range test is written as a negated "inside", so a NaN rate, which fails both
    // comparisons, is refused too.
    if (! requireMainThread ("activate") || active || ! (rate >= info.minSampleRate && rate <= info.maxSampleRate)
        || maxFrames == 0)
        return false;

    sampleRate = rate;
    // True just for the preparation below, so changes the processor reports meanwhile can be told
    // from later ones.
    activating = true;
    // The cap of 1,048,576 also keeps the cast to int in range; 0xFFFFFFFF would otherwise become
    // -1.
    processor->setRateAndBufferSizeDetails (rate, (int) std::min<std::uint32_t> (maxFrames, 1u << 20));
    processor->prepareToPlay (rate, (int) std::min<std::uint32_t> (maxFrames, 1u << 20));
    // At least one sample long because maxFrames == 0 was refused above; the loop in
    // processPiece() needs that to advance.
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
    // processing is raised nowhere else, so it cannot become true before an activation.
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
    // Each on_main_thread call lands here, not just the one init() asked for, so start() may run
    // more than once.
    if (eventLoop != nullptr && isMainThread())
        eventLoop->start();
}

const void* Plugin::getExtension (const char* id) const
{
    // The draft ids share a table with the final ones, so one implementation answers both.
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
        { clapabi::ids::remoteControls, &Extensions::remoteControls },
        { clapabi::ids::remoteControlsDraft, &Extensions::remoteControls },
        { clapabi::ids::paramIndication, &Extensions::paramIndication },
        { clapabi::ids::paramIndicationDraft, &Extensions::paramIndication },
    };
    // Tests the table's address rather than the id, so a draft id is refused together with its
    // final one. The editor test needs the processor that init() creates.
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
    return Extensions::eventLoopExtension (id);
}

//==============================================================================
clap_process_status Plugin::process (const clap_process_t& p)
{
    const int n = (int) p.frames_count;
    // Sent before the early returns below, so editor changes reach the host even from a block
    // without audio.
    sendQueuedEvents (p.out_events);

    const auto* out = (p.audio_outputs_count > 0 && p.audio_outputs != nullptr) ? &p.audio_outputs[0] : nullptr;
    // The smaller of the host's and the processor's channel counts: four host channels on a stereo
    // processor give 2.
    int channels = out != nullptr && out->data32 != nullptr
                       ? std::min ((int) out->channel_count, std::max (processor->getTotalNumOutputChannels(), 1))
                       : 0;
    // Lowering channels also ends the loop; a null second channel out of two leaves 1.
    for (int c = 0; c < channels; ++c)
        if (out->data32[c] == nullptr)
            channels = c; // the processor plays only the channels it has in full
    // Nothing to play, for example zero frames or 64-bit buffers alone, yet the parameter events
    // still count.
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
    // Says that no channel is known to be constant, which holds whatever the pieces write.
    p.audio_outputs[0].constant_mask = 0;
    const auto* in = (p.audio_inputs_count > 0 && p.audio_inputs != nullptr && p.audio_inputs[0].data32 != nullptr)
                         ? &p.audio_inputs[0]
                         : nullptr;

    auto& info = playHead.info;
    // Starts empty, so a field the host leaves out now does not keep the last block's value.
    info = {};
    blockTimeInSamples = {};
    blockTimeInSeconds = {};
    if (const auto* t = p.transport; t != nullptr)
    {
        if ((t->flags & clapabi::transport::hasSecondsTimeline) != 0)
        {
            // 3221225472 / 2147483648 is 1.5 seconds, which at 48000 Hz is sample 72000.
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
    // With 512 frames and events at 5, 100, 108 and 300, the pieces are 0-100, 100-300 and
    // 300-512. The event at 5 applies from sample 0, and the one at 108 joins the cut at 100.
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
        // Compared as int64 because the time is unsigned; a value above the int range would
        // otherwise turn negative.
        const int time = (int) std::clamp<std::int64_t> (header->time, pieceStart, n - 1);
        if (time - pieceStart >= minPiece)
        {
            processPiece (in, *out, channels, pieceStart, time);
            pieceStart = time;
        }
        // Applied after the audio before it has been rendered, so that audio keeps the old value.
        applyEvent (*header);
    }
    // Has at least one sample, since pieceStart is at most n - 1.
    processPiece (in, *out, channels, pieceStart, n);
    return clapabi::process::continueProcessing;
}

// One piece of the host's block, with the play head where that piece starts.
// It is made in memory of our own and then written to the host's output
// whole, so a host that reads its buffers late never finds half-made audio.
void Plugin::processPiece (const clap_audio_buffer_t* in, const clap_audio_buffer_t& out, int channels, int start,
                           int end)
{
    // Pieces longer than work take several rounds: 600 samples with a work length of 256 go as
    // 256, 256 and 88.
    for (int offset = start; offset < end; offset += work.getNumSamples())
    {
        const int length = std::min (end - offset, work.getNumSamples());
        for (int c = 0; c < channels; ++c)
        {
            // An input channel the host does not supply is played as silence. The inputs are
            // copied before any output of this round is written, so the host may use the same
            // memory for both.
            const float* src = in != nullptr && c < (int) in->channel_count ? in->data32[c] : nullptr;
            if (src != nullptr)
                work.copyFrom (c, 0, src + offset, length);
            else
                work.clear (c, 0, length);
        }
        if (blockTimeInSamples)
        {
            // offset counts from the start of the host's block, not of the piece, so it adds
            // directly to the block's time.
            playHead.info.setTimeInSamples (*blockTimeInSamples + offset);
            playHead.info.setTimeInSeconds (*blockTimeInSeconds + offset / sampleRate);
        }
        // Refers to work's memory without copying, so what the processor writes in place ends up
        // in work.
        juce::AudioBuffer<float> piece (work.getArrayOfWritePointers(), channels, length);
        // The processor gets no MIDI, and anything it left here in the previous round is dropped.
        midi.clear();
        processor->processBlock (piece, midi);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (out.data32[c] + offset, work.getReadPointer (c), length);
    }
}
} // namespace clapjuce
