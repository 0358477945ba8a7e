#include "HostedFormats.h"
#include "InstalledPlugins.h"

// The LV2 bundle declares the default stereo ports only; the VST3 also offers mono.
const std::vector<FormatCase>& hostedFormats()
{
    static const std::vector<FormatCase> formats {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, installed_plugins::vst3 (BRANDLE_VST3_PATH), {}, { 1, 2 } },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, BRANDLE_LV2_URI,
          installed_plugins::orBuilt ("usr/lib/lv2", juce::File (BRANDLE_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8()),
          { 2 } },
    };
    return formats;
}
