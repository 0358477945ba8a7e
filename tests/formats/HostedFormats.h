#pragma once

// The plug-in formats a platform's hosts load, as the framework's hosting opens them.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

struct FormatCase
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    juce::String identifier;      // what findAllTypesForFile takes
    juce::String searchDirectory; // scanned first, where the format needs it
    std::vector<int> channelCounts;
};

inline std::ostream& operator<< (std::ostream& out, const FormatCase& c) { return out << c.name; }

// One file of each per platform.
const std::vector<FormatCase>& hostedFormats();
