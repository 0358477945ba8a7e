#pragma once

#include <cstddef>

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
};

const ProductInfo& product();
} // namespace clapjuce
