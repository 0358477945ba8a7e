#pragma once

#include <juce_core/juce_core.h>

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace render
{
enum class SampleFormat
{
    int16,
    int24,
    float32
};

struct Options
{
    std::string input, output;
    std::string page = "rare";
    float drive = 0.0f;  // percent
    float blend = 100.0f; // percent
    int block = 512;
    int oversampling = 2;
    bool bypass = false;
    bool keepLatency = false;
    std::string bits;      // "16", "24" or "32f"; empty: the input's format
    bool floatOutput = false;
    bool noDither = false;
    bool json = false;
};

constexpr int maxBlock = 16384;

// Declares the command line on `app`; parsing it fills `options`.
void addOptions (CLI::App& app, Options& options);

// Runs the file through the plug-in and writes the result. Returns the exit
// status: 0 on success, 2 with a one-line error (and nothing written) otherwise.
int run (const Options& options, bool showProgress);
} // namespace render
