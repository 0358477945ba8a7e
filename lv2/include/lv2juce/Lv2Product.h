#pragma once

#include <cstddef>

namespace juce
{
class AudioProcessor;
}

namespace lv2juce
{
// What a product tells the LV2 adapter about itself. The product defines
// lv2juce::product() once; everything else is generic over juce::AudioProcessor.
struct ProductInfo
{
    const char* uri;       // the plug-in's URI; the editor's is this plus ":UI"
    const char* name;
    const char* vendor;
    const char* homepage;
    const char* email;
    const char* description;
    const char* pluginClass; // an lv2: class name such as "DistortionPlugin"
    juce::AudioProcessor* (*createProcessor)();
    // Whether bytes are a state the processor would load. Null: any non-empty data is tried.
    bool (*isLoadableState) (const void* data, std::size_t size) = nullptr;
    // The largest state the adapter reads back.
    std::size_t maxStateSize = 64u << 20;
    // The sample rates the processor runs at; instantiation at any other fails.
    double minSampleRate = 1.0, maxSampleRate = 1.0e7;
};

const ProductInfo& product();
} // namespace lv2juce
