// What Brandle tells CLAP hosts about itself.
#include "clapjuce/ClapAbi.h"
#include "clapjuce/ClapProduct.h"
#include "processor/PluginProcessor.h"

// All three objects are static because info keeps pointers to the two lists, and the caller gets a
// reference that must outlive the call.
const clapjuce::ProductInfo& clapjuce::product()
{
    // The null at the end marks where the list stops, here and in remoteControls.
    static const char* const features[] = { clapabi::ids::featureAudioEffect, clapabi::ids::featureDistortion,
                                            clapabi::ids::featureStereo, clapabi::ids::featureMono, nullptr };
    static const char* const remoteControls[] = { parameter_ids::drive, parameter_ids::blend, parameter_ids::page, nullptr };
    // The values are matched by position, so a new one has to go where ProductInfo expects it. The
    // casts to BrandleProcessor are unchecked: the processor passed in must be one.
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
        BrandleProcessor::minSampleRate,
        BrandleProcessor::maxSampleRate,
        &BrandleProcessor::isModulatable,
        [] (juce::AudioProcessor& p, int index, float offset) { static_cast<BrandleProcessor&> (p).setModulation (index, offset); },
        [] (juce::AudioProcessor& p, int index, const ProductInfo::Indication& i) {
            // Rebuilds the indication in the processor's own terms, with the packed colours as
            // juce::Colour and the automation state as an int.
            static_cast<BrandleProcessor&> (p).setHostIndication (
                index, { i.mapped, juce::Colour (i.mappingColour), (int) i.automation, juce::Colour (i.automationColour) });
        },
        "Brandle",
        remoteControls,
    };
    return info;
}
