// What Brandle tells LV2 hosts about itself.
#include "lv2juce/Lv2Product.h"
#include "processor/PluginProcessor.h"

// Builds one constant record on the first call and returns the same reference afterwards; its
// lambdas create a processor and check saved state through a static method, so that check needs no
// instance.
const lv2juce::ProductInfo& lv2juce::product()
{
    static const ProductInfo info {
        BRANDLE_LV2_URI,
        "Brandle",
        "Quillfen Audio",
        BRANDLE_COMPANY_WEBSITE,
        BRANDLE_COMPANY_EMAIL,
        JucePlugin_Desc,
        "DistortionPlugin",
        [] () -> juce::AudioProcessor* { return createPluginFilter(); },
        [] (const void* data, std::size_t size) { return BrandleProcessor::isLoadableState (data, size); },
        BrandleProcessor::maxStateSize,
        BrandleProcessor::minSampleRate,
        BrandleProcessor::maxSampleRate,
    };
    return info;
}
