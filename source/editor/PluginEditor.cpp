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

BrandleEditor::BrandleEditor (BrandleProcessor& p) : BrandleEditor (p, compiledArt()) {}

BrandleEditor::BrandleEditor (BrandleProcessor& p, const kv::ArtSource& art)
    : kv::EditorBase (p, art, designSize, designSize),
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

    if (auto* pageParameter = p.parameters.getParameter ("page"))
        pageAttachment = std::make_unique<juce::ParameterAttachment> (*pageParameter, [this] (float v) {
            const int k = juce::roundToInt (v);
            for (int i = 0; i < 3; ++i)
                words[i].setToggleState (k == i, juce::dontSendNotification);
            repaint(); // the drawing shows the page
        });

    if (! hasFace())
    {
        addAndMakeVisible (pageSelector);
        addAndMakeVisible (heatLight);
    }
    else
    {
        driveKnob.setValueWindowEnabled (false);
        for (int i = 0; i < 3; ++i)
        {
            auto& word = words[i];
            word.setTitle (word.getName());
            word.setMouseCursor (juce::MouseCursor::PointingHandCursor);
            // A click chooses the page as one complete gesture.
            word.onClick = [this, i] {
                if (pageAttachment != nullptr)
                    pageAttachment->setValueAsCompleteGesture ((float) i);
            };
            addAndMakeVisible (word);
        }
        if (pageAttachment != nullptr)
            pageAttachment->sendInitialUpdate();
    }

    setDefaultSize();
}

BrandleEditor::~BrandleEditor() = default;

bool BrandleEditor::hasFace() const
{
    return skin.panel != nullptr && skin.panel->isLoaded() && skin.art ("pageMedium") != nullptr
           && skin.art ("pageWell") != nullptr;
}

int BrandleEditor::page() const
{
    return juce::jlimit (0, 2, juce::roundToInt (processor.parameters.getRawParameterValue ("page")->load()));
}

void BrandleEditor::paintPage (juce::Graphics& g, int pageIndex, float pixelScale)
{
    static const char* const drawings[] = { "panel", "pageMedium", "pageWell" };
    if (const auto* drawing = skin.art (drawings[juce::jlimit (0, 2, pageIndex)]))
        drawing->draw (g, getDesignArea().toFloat(), pixelScale, juce::RectanglePlacement::stretchToFit);
}

void BrandleEditor::paint (juce::Graphics& g)
{
    if (! hasFace())
    {
        kv::EditorBase::paint (g);
        return;
    }
    g.fillAll (kv::colours::background);
    paintPage (g, page(), skin.pixelScale (g));
}

void BrandleEditor::layoutContent (juce::Rectangle<int>)
{
    if (hasFace())
    {
        driveKnob.setBounds (place ("knob", { 234.0f, 89.3f, 71.5f, 71.5f }).expanded (6));
        blendKnob.setBounds (place ("blend", { 329.1f, 254.6f, 35.7f, 35.7f }).expanded (6));
        const char* const hits[] = { "rareHit", "mediumHit", "wellHit" };
        for (int i = 0; i < 3; ++i)
            words[i].setBounds (place (hits[i], {}));
        return;
    }
    driveKnob.setBounds (place ("knob", { 130.0f, 56.0f, 260.0f, 260.0f }));
    blendKnob.setBounds (place ("blend", { 400.0f, 232.0f, 96.0f, 96.0f }));
    heatLight.setBounds (place ("light", { 256.0f, 352.0f, 48.0f, 48.0f }));
    pageSelector.setBounds (place ("selector", { 60.0f, 424.0f, 440.0f, 50.0f }));
}
