#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
struct Options
{
    juce::File input, output;
    int page = 0;
    float drive = 0.0f;  // percent
    float blend = 100.0f; // percent
    int block = 512;
    bool bypass = false;
    bool trimLatency = true;
};

constexpr int maxBlock = 16384;

// Parses the command line; on a problem returns nothing and a one-line reason.
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error);

// Runs the file through the plug-in and writes the result. Returns the exit
// status: 0 on success, 2 with a one-line error (and nothing written) otherwise.
int run (const Options& options, bool showProgress);

extern const char* const usage;
} // namespace render
