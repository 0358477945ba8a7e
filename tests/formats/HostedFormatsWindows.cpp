#include "HostedFormats.h"

namespace
{
// The build's path as a Windows program under Wine sees it: the Linux file
// system is its drive Z:.
juce::String windowsPath (juce::String path) { return path.startsWith ("/") ? "Z:" + path.replaceCharacter ('/', '\\') : path; }
} // namespace

// Windows hosts load the VST3 (the CLAP has a host test of its own). The
// framework's hosting there opens the bundle's binary itself.
const std::vector<FormatCase>& hostedFormats()
{
    static const std::vector<FormatCase> formats {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, windowsPath (BRANDLE_VST3_PATH "/Contents/x86_64-win/Brandle.vst3"), {}, { 1, 2 } },
    };
    return formats;
}
