/*
 * Hosts count the index up from 0 until null comes back, so each list here ends after one
 * descriptor.
 */
#include "Ui.h"

// The two symbols the plug-in exports.
extern "C"
{
__attribute__ ((visibility ("default"))) const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &lv2juce::Plugin::descriptor : nullptr;
}

__attribute__ ((visibility ("default"))) const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &lv2juce::Ui::descriptor : nullptr;
}
}
