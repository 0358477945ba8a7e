/*
 * A button that shows the oversampling factors as text on a small plate. update() reads the
 * processor's settings and rewrites the text, widthFor() measures that text, and paintButton()
 * draws it with the same fonts and padding. The width depends on the current text, so whoever lays
 * the plate out must do so again when update() returns true.
 */
#include "OversamplingReadout.h"

#include "kv/LookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::String label ("OVERSAMPLING");

// Sized so that the word's capitals stand at least 9 pixels tall on the default plate.
juce::Font labelFont (float height) { return kv::LookAndFeel::titleFont (0.6f * height).withExtraKerningFactor (0.04f); }
juce::Font valueFont (float height) { return kv::LookAndFeel::titleFont (0.62f * height); }
float padding (float height) { return 0.35f * height; }
} // namespace

OversamplingReadout::OversamplingReadout (const BrandleProcessor& p) : juce::Button ("Oversampling"), processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    // Fills in the text at once, so that widthFor() is right before the first layout.
    update();
}

juce::String OversamplingReadout::textFor (int playback, int render)
{
    const auto shown = juce::String (playback) + "x";
    // The render factor is left out when it follows playback or happens to equal it: 2 and 2 give
    // "2x", 2 and 8 give "2x, render 8x".
    if (render == BrandleProcessor::renderAsPlayback || render == playback)
        return shown;
    return shown + ", render " + juce::String (render) + "x";
}

bool OversamplingReadout::update()
{
    const auto shown = textFor (processor.getOversampling(), processor.getRenderOversampling());
    if (shown == getButtonText())
        return false;
    setButtonText (shown);
    setTitle ("Oversampling " + shown);
    setTooltip ("Oversampling " + shown + ". Click for the settings.");
    return true;
}

float OversamplingReadout::widthFor (float height) const
{
    // Three paddings: one at each end and one between the word and the setting.
    return 2.0f * padding (height) + labelFont (height).getStringWidthFloat (label) + padding (height)
           + valueFont (height).getStringWidthFloat (getButtonText());
}

// A small dark plate in the face's palette: the word a little dimmer than the setting,
// both scaled with the plate so it reads the same at every editor size.
void OversamplingReadout::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The half pixel keeps a one-pixel outline, which is centred on the edge, inside the bounds.
    auto r = getLocalBounds().toFloat().reduced (0.5f);
    const float h = r.getHeight();
    g.setColour (kv::colours::panel.withAlpha (down ? 1.0f : 0.92f));
    g.fillRoundedRectangle (r, 0.3f * h);
    g.setColour (highlighted ? kv::colours::accent : kv::colours::outline);
    g.drawRoundedRectangle (r, 0.3f * h, std::max (1.0f, 0.06f * h));
    if (focusRing.shows (*this))
    {
        const float width = std::max (2.0f, 0.08f * h);
        juce::Path ring;
        // The corner radius shrinks by the same amount as the rectangle, so the ring runs parallel
        // to the plate's edge. With h = 25 the ring is 2 wide, 2.5 inside, with a radius of 5.
        ring.addRoundedRectangle (r.reduced (1.25f * width), 0.3f * h - 1.25f * width);
        kv::drawFocusRing (g, ring, width, kv::RingOver::dark);
    }

    // The word takes its measured width from the left and the setting gets the rest, so only the
    // setting is shortened with an ellipsis if space runs out.
    auto area = r.reduced (padding (h), 0.0f);
    g.setFont (labelFont (h));
    g.setColour (kv::colours::text.withAlpha (0.85f));
    g.drawText (label, area.removeFromLeft (labelFont (h).getStringWidthFloat (label)), juce::Justification::centredLeft,
                false);
    g.setFont (valueFont (h));
    g.setColour (kv::colours::text);
    g.drawText (getButtonText(), area, juce::Justification::centredRight, true);
}
