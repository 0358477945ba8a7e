// What Brandle tells CLAP hosts about itself.
#include "clapjuce/ClapProduct.h"
#include "processor/PluginProcessor.h"

const clapjuce::ProductInfo& clapjuce::product()
{
    static const char* const features[] = { "audio-effect", nullptr };
    static const ProductInfo info {
        BRANDLE_BUNDLE_ID,
        "Brandle",
        "Quillfen Audio",
        BRANDLE_COMPANY_WEBSITE,
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features,
        [] () -> juce::AudioProcessor* { return createPluginFilter(); },
        [] (const void* data, std::size_t size) { return BrandleProcessor::isLoadableState (data, size); },
        BrandleProcessor::maxStateSize,
    };
    return info;
}
