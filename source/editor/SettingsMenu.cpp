#include "SettingsMenu.h"

#include "processor/PluginProcessor.h"

namespace settings_menu
{
namespace
{
// Item ids: the playback factors as themselves, the render ones offset.
constexpr int renderBase = 100;
} // namespace

juce::String describe (int factor)
{
    // The whole plug-in's measured cost grows a little slower than the factor:
    // its host-rate parts do not grow at all.
    if (factor <= zr::Oversampler::defaultFactor)
        return juce::String (factor) + "x: the lightest";
    return juce::String (factor) + "x: about " + juce::String (factor / 2) + "x the CPU";
}

juce::PopupMenu build (const BrandleProcessor& processor)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling");
    for (int factor : zr::Oversampler::factors)
        menu.addItem (factor, describe (factor), true, processor.getOversampling() == factor);
    menu.addSectionHeader ("Oversampling when rendering");
    menu.addItem (renderBase + BrandleProcessor::renderAsPlayback, "Same as playback", true,
                  processor.getRenderOversampling() == BrandleProcessor::renderAsPlayback);
    for (int factor : zr::Oversampler::factors)
        if (factor > zr::Oversampler::defaultFactor)
            menu.addItem (renderBase + factor, describe (factor), true, processor.getRenderOversampling() == factor);
    return menu;
}

void apply (BrandleProcessor& processor, int chosen)
{
    if (chosen >= renderBase)
        processor.setRenderOversampling (chosen - renderBase);
    else if (chosen > 0)
        processor.setOversampling (chosen);
}

bool opensMenu (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0);
}
} // namespace settings_menu
