#include "PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <KVArt.h>

namespace
{
constexpr int designSize = 560;

kv::ArtSource compiledArt()
{
    return { KVArt::namedResourceList, KVArt::namedResourceListSize, KVArt::getNamedResource };
}

const char* const driveHelp = "How hard the stage is pushed. The character changes across the sweep, not just the amount - "
                              "and the output level does not. Double-click to reset.";
const char* const blendHelp = "How much of the driven signal you keep. The dry side is delayed to match, so there is no "
                              "phase cancellation. Double-click to reset.";
const char* const pageHelp = "Which circuit is in the path. Rare is soft and compressive, Medium has a turn partway up, "
                             "Well hits a wall early. Click to advance.";
} // namespace

BrandleEditor::BrandleEditor (BrandleProcessor& p)
    : kv::EditorBase (p, compiledArt(), designSize, designSize),
      processor (p),
      driveKnob (p.parameters, "drive", "Drive"),
      blendKnob (p.parameters, "blend", "Blend"),
      pageSelector ("Page", kv::Selector::Mode::cycle),
      heatLight (p)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("page")))
    {
        pageSelector.addItemList (choice->choices, 1);
        pageBoxAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "page",
                                                                                                      pageSelector);
    }

    driveKnob.slider.setHelpText (driveHelp);
    driveKnob.setSkin (&skin, "knob");
    pageSelector.setHelpText (pageHelp);
    pageSelector.setSkin (&skin, "selector");
    heatLight.skin = &skin;
    heatLight.repaint();
    heatLight.setTitle ("Heat");
    heatLight.setDescription ("How much the stage is currently adding.");
    blendKnob.slider.setHelpText (blendHelp);
    blendKnob.setSkin (&skin, "blend");

    addAndMakeVisible (driveKnob);
    addAndMakeVisible (blendKnob);
    addAndMakeVisible (pageSelector);
    addAndMakeVisible (heatLight);

    setDefaultSize();
}

BrandleEditor::~BrandleEditor() = default;

bool BrandleEditor::hasFace() const
{
    return skin.panel != nullptr && skin.panel->isLoaded() && skin.art ("pageMedium") != nullptr
           && skin.art ("pageWell") != nullptr;
}

void BrandleEditor::layoutContent (juce::Rectangle<int>)
{
    driveKnob.setBounds (place ("knob", { 130.0f, 56.0f, 260.0f, 260.0f }));
    blendKnob.setBounds (place ("blend", { 400.0f, 232.0f, 96.0f, 96.0f }));
    heatLight.setBounds (place ("light", { 256.0f, 352.0f, 48.0f, 48.0f }));
    pageSelector.setBounds (place ("selector", { 60.0f, 424.0f, 440.0f, 50.0f }));
}
