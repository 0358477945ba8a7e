#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace lv2juce
{
// The plug-in's ports, in index order: the audio inputs, the audio outputs,
// one input control port per host-visible parameter, then the host's bypass
// (lv2:enabled), its free-wheeling flag, the latency output and the atom
// input that brings the host's transport. The audio
// symbols and the designated ports keep the names earlier builds published,
// so hosts' saved connections and port values still match.
struct PortLayout
{
    static constexpr std::uint32_t maxChannels = 2;
    static constexpr std::uint32_t firstAudioInput = 0;
    static constexpr std::uint32_t firstAudioOutput = maxChannels;
    static constexpr std::uint32_t firstParameter = 2 * maxChannels;

    std::uint32_t numParameters = 0;

    std::uint32_t enabled() const noexcept { return firstParameter + numParameters; }
    std::uint32_t freeWheeling() const noexcept { return enabled() + 1; }
    std::uint32_t latency() const noexcept { return enabled() + 2; }
    std::uint32_t transport() const noexcept { return enabled() + 3; }
    std::uint32_t numPorts() const noexcept { return enabled() + 4; }
};

// One parameter as an input control port: its values in the parameter's own
// units (percent, a choice's index), which is what hosts show and store.
struct ControlPort
{
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String symbol, name, unitLabel;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool isInteger = false;
    juce::StringArray choices; // labels of the values minimum, minimum + 1, ...

    float plainOf (float normalised) const;
    float normalisedOf (float plain) const; // clamped to the range
};

// The processor's parameters as control ports, in the processor's order.
std::vector<ControlPort> controlPortsOf (juce::AudioProcessor& processor);

inline PortLayout layoutFor (const std::vector<ControlPort>& controls)
{
    return PortLayout { (std::uint32_t) controls.size() };
}

inline const char* audioSymbolPrefix (bool isInput) { return isInput ? "audio_in_" : "audio_out_"; }
} // namespace lv2juce
