#pragma once

#include "Platform.h"
#include "clapjuce/ClapAbi.h"
#include "clapjuce/ClapProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace clapjuce
{
// The numeric id a host stores for a parameter: a fixed hash of its ID
// string, never the invalid id.
clap_id parameterIdFor (const juce::String& parameterId) noexcept;

// One plug-in instance: a juce::AudioProcessor behind the CLAP plug-in
// interface and its extensions.
class Plugin : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    Plugin (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    // The processor behind a plug-in this adapter made (for in-process tests).
    static juce::AudioProcessor* processorOf (const clap_plugin_t* p) { return p != nullptr ? of (p).processor.get() : nullptr; }

private:
    static Plugin& of (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

    // Lifecycle
    bool init();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& p);
    void processPiece (const clap_audio_buffer_t* in, const clap_audio_buffer_t& out, int channels, int start, int end);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // Parameters
    // What the editor did to one parameter, coalesced for the host: the latest
    // value and counts of gesture begins and ends. The message thread writes
    // the atomics; the one reader (process, or flush when not processing)
    // keeps what it has sent, so however fast the user drags nothing is lost
    // and begins and ends reach the host in order.
    struct EditorChanges
    {
        std::atomic<double> value { 0.0 };
        std::atomic<std::uint32_t> valueSerial { 0 }, begins { 0 }, ends { 0 };
        std::uint32_t sentSerial = 0, sentBegins = 0, sentEnds = 0;
    };
    juce::AudioProcessorParameter* parameterFor (clap_id id) const;
    double toClapValue (const juce::AudioProcessorParameter& p, float normalised) const;
    float fromClapValue (const juce::AudioProcessorParameter& p, double value) const;
    bool paramInfo (std::uint32_t index, clap_param_info_t& info) const;
    bool paramValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* out, std::uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    void applyEvents (const clap_input_events_t* in);
    void applyEvent (const clap_event_header_t& header);
    void clearModulation();
    bool isModulatable (int index) const;
    bool remoteControlsPage (std::uint32_t index, clap_remote_controls_page_t& page) const;
    void indicate (clap_id id, const std::function<void (ProductInfo::Indication&)>& change);
    void sendQueuedEvents (const clap_output_events_t* out);
    void noteEditorChange (int index, std::uint16_t type, double value);
    void sendEditorChanges (int index, const clap_output_events_t& out);

    // Audio ports, state
    bool portInfo (std::uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    bool portsConfig (std::uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectPortsConfig (clap_id id);
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Editor
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiSetScale (double scale);
    bool guiGetSize (std::uint32_t& width, std::uint32_t& height) const;
    bool guiCanResize() const;
    bool guiResizeHints (clap_gui_resize_hints_t& hints) const;
    bool guiAdjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool guiSetSize (std::uint32_t width, std::uint32_t height);
    bool guiSetParent (const clap_window_t& window);
    bool guiShow (bool visible);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    bool isMainThread() const;
    bool requireMainThread (const char* what) const;
    template <typename T>
    const T* hostExtension (const char* id) const;

    class PlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    clap_plugin_t plugin {};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_log_t* hostLog = nullptr;
    const clap_host_state_t* hostState = nullptr;
    std::thread::id mainThreadId;

    std::unique_ptr<EventLoop> eventLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<clap_id> parameterIds;
    std::unordered_map<clap_id, int> indexById;

    double sampleRate = 44100.0;
    std::atomic<bool> active { false }, processing { false }, activating { false };
    int reportedLatency = 0;
    PlayHead playHead;
    juce::Optional<juce::int64> blockTimeInSamples; // where the host's block starts, when it says
    juce::Optional<double> blockTimeInSeconds;
    std::vector<ProductInfo::Indication> indications; // message thread
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> work; // each piece is made here before the host's output receives it
    static constexpr std::uint32_t maxWorkFrames = 1u << 20;

    // Editor gestures and values on their way to the host, one per parameter.
    std::unique_ptr<EditorChanges[]> editorChanges;
    static thread_local bool applyingHostValues;

    std::mutex stateLock;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double guiScale = 1.0;
    bool resizingFromHost = false;

    friend struct Extensions; // the C function tables
    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace clapjuce
