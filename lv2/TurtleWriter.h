#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lv2juce
{
// The bundle's description, written from the processor's own parameter list
// so that it cannot drift from the code: manifest.ttl, the plug-in's and the
// editor's descriptions.
struct TurtleFiles
{
    juce::String manifest, plugin, ui;
};

// binaryName: the shared library's file name inside the bundle.
TurtleFiles describe (juce::AudioProcessor& processor, const juce::String& binaryName);

// Writes the three files into a bundle folder; false when one cannot be written.
bool writeBundleDescription (juce::AudioProcessor& processor, const juce::File& bundle, const juce::String& binaryName);
} // namespace lv2juce
