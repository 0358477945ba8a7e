#pragma once

#include "Ports.h"
#include "Transport.h"
#include "lv2juce/Lv2Product.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace lv2juce
{
// The data of the feature the host offers under `uri`, or null.
const void* findFeature (const LV2_Feature* const* features, const char* uri);

// Keeps the framework initialised while any plug-in or editor instance lives.
class FrameworkUse
{
public:
    FrameworkUse();
    ~FrameworkUse();
    JUCE_DECLARE_NON_COPYABLE (FrameworkUse)
};

// One plug-in instance: a juce::AudioProcessor behind the LV2 plug-in
// interface, its parameters as input control ports.
class Plugin
{
public:
    // The block length prepared for when the host gives none; longer blocks are played in pieces.
    static constexpr int fallbackMaxBlock = 4096;

    static const LV2_Descriptor descriptor;

    Plugin (double sampleRate, const LV2_Feature* const* features);
    ~Plugin();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    const std::vector<ControlPort>& controls() const noexcept { return controlPorts; }
    const PortLayout& layout() const noexcept { return ports; }

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void deactivate();
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // Whether run has already read this value from a parameter's port (and
    // so applied it, or kept the state's value over it after a state load).
    bool hasRead (std::size_t parameterIndex, float value) const noexcept;

    // Before the first run: the values the host's ports hold (or, from the
    // editor, the value a port event brings) go to the processor now, as the
    // first run would apply them. Main thread; nothing once run has been called.
    void readControlsBeforeFirstRun() noexcept;
    void takeHostValue (std::size_t parameterIndex, float value) noexcept;
    bool hasRun() const noexcept { return running.load (std::memory_order_relaxed); }

    // True on a thread while it applies the host's values to the processor,
    // so that an editor hearing of the change does not send it back.
    static thread_local bool applyingHostValues;

private:
    void readControls() noexcept;
    void readControl (std::size_t parameterIndex, float value) noexcept;
    void writeLatency() noexcept;
    void chooseChannelLayout();
    void processPiece (int offset, int length, bool enabled) noexcept;

    FrameworkUse framework;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<ControlPort> controlPorts;
    PortLayout ports;

    double sampleRate;
    int maxBlock = fallbackMaxBlock;
    LV2_URID stringType = 0, stateKey = 0;

    // Connected host buffers, by port index.
    std::vector<void*> connections;
    // What each control port held when run last read it; the editor reads it too.
    std::unique_ptr<std::atomic<float>[]> lastPortValues;
    std::vector<float> portsAtLoad; // the control ports' values when a state was loaded
    bool stateLoaded = false;       // since the last run
    bool active = false;
    std::atomic<bool> running { false }; // run has been called since instantiation
    int preparedChannels = 2;
    std::unique_ptr<Transport> transport; // with the host's map of URIs
    juce::AudioBuffer<float> scratch; // where each piece is made before the host's outputs receive it
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace lv2juce
