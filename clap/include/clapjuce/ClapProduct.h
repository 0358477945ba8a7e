#pragma once

#include <cstddef>
#include <cstdint>

namespace juce
{
class AudioProcessor;
}

namespace clapjuce
{
// What a product tells the adapter about itself. The product defines
// clapjuce::product() once; everything else is generic over juce::AudioProcessor.
struct ProductInfo
{
    const char* id;          // reverse-domain identifier
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
    juce::AudioProcessor* (*createProcessor)();
    // Whether bytes are a state the processor would load; lets a state load
    // report failure. Null: any non-empty data is tried.
    bool (*isLoadableState) (const void* data, std::size_t size) = nullptr;
    // The largest state a load reads from the host's stream.
    std::size_t maxStateSize = 64u << 20;

    // The sample rates the processor runs at; activation at any other fails.
    double minSampleRate = 1.0, maxSampleRate = 1.0e7;

    // Non-destructive modulation: whether a host may move a parameter's sound
    // around its value, and the offset (normalised units) the audio follows
    // until the next one. Null: no parameter is modulatable.
    bool (*isModulatable) (int parameterIndex) = nullptr;
    void (*setModulation) (juce::AudioProcessor&, int parameterIndex, float offset) = nullptr;

    // What the host shows of its own view of a parameter (automated, mapped to
    // a controller), for the editor to show too. Null: not shown.
    struct Indication
    {
        bool mapped = false;
        std::uint32_t mappingColour = 0; // 0xAARRGGBB, 0: the host gave none
        std::uint32_t automation = 0;    // none, present, playing, recording, overriding
        std::uint32_t automationColour = 0;
    };
    void (*setIndication) (juce::AudioProcessor&, int parameterIndex, const Indication&) = nullptr;

    // One page of parameters (by ID, at most eight, null-terminated) a host's
    // hardware controller maps without the user doing anything. Null: none.
    const char* remoteControlsPage = nullptr;
    const char* const* remoteControls = nullptr;
};

const ProductInfo& product();
} // namespace clapjuce
