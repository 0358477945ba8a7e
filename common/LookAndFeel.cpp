/*
 * Paints the library's controls, either from a skin's pictures or from plain shapes in the shared
 * colours. Each skinned painter tries its picture first and falls through to the shapes when the
 * skin or picture is absent or the picture's draw call returns false. Buttons and toggles share
 * one shape-drawn background, while knobs end in the same overlay pass whichever way they were
 * drawn. Knobs also read optional settings from the slider's property set, so callers can pass
 * extra state without a slider subclass.
 */
#include "kv/LookAndFeel.h"

namespace kv
{
void drawFocusRing (juce::Graphics& g, const juce::Path& shape, float width, RingOver under)
{
    if (under != RingOver::dark)
    {
        g.setColour (colours::background);
        g.strokePath (shape, juce::PathStrokeType (under == RingOver::both ? 2.5f * width : width));
    }
    if (under != RingOver::light)
    {
        g.setColour (colours::text);
        g.strokePath (shape, juce::PathStrokeType (width));
    }
}

// Returns false for other keys so the caller can pass them on. Only the key code is compared, so
// modifiers make no difference. triggerClick() posts the click, so the button's handlers run after
// this has returned.
bool pressOnSpaceOrReturn (juce::Button& button, const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::spaceKey) && ! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    button.triggerClick();
    return true;
}

namespace
{
// Cell order, left to right, for a glyph sheet whose manifest names none: 14 characters, the last
// a space. The sheet width is divided by this count, so changing the string shifts every cell.
const juce::String defaultGlyphOrder ("0123456789.-+ ");
}

// Names the skin picture for a slider; without it the slider uses "knob".
const juce::Identifier LookAndFeel::knobArtProperty ("kvKnobArt");
// Holds the modulated position from 0 to 1. Its mere presence turns the ring on, so it must be
// removed, not zeroed, to hide the ring.
const juce::Identifier LookAndFeel::modulatedProperty ("kvModulated");
// Holds an ARGB colour as an integer; 0, or any fully transparent colour, means no mark.
const juce::Identifier LookAndFeel::hostMarkProperty ("kvHostMark");

// Frame 0 is off, 1 is on and 2 is hover. On wins over hover, and hover needs a third frame: with
// two frames a highlighted button stays at 0. The clamp makes a one-frame strip show frame 0 even
// when on.
int buttonFrame (int frames, bool on, bool highlighted)
{
    const int frame = on ? 1 : (frames >= 3 && highlighted ? 2 : 0);
    return juce::jlimit (0, std::max (0, frames - 1), frame);
}

// Returns the width taken up: the sum of the glyph cells when a sheet is used, but the full width
// of `r` when the font is used. `colour` affects only the font path. Glyph text wider than `r` is
// neither shrunk nor clipped here.
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text, juce::Rectangle<float> r,
                     juce::Justification justification, float pixelScale, juce::Colour colour)
{
    if (skin.glyphs != nullptr && skin.glyphs->isLoaded() && text.isNotEmpty())
    {
        const auto order = skin.manifest.glyphOrder (defaultGlyphOrder);
        const auto& sheet = skin.glyphs->forScale (pixelScale);
        if (sheet.isValid() && order.isNotEmpty())
        {
            // Cells are equal in width and any remainder pixels at the right are ignored. A 280 by
            // 40 sheet with 14 glyphs has cells 20 wide; in a rectangle 20 high each is drawn 10
            // wide, so "-3.5" takes 40.
            const int cellWidth = sheet.getWidth() / order.length();
            const int cellHeight = sheet.getHeight();
            // A sheet with fewer pixels across than glyphs gives a cell width of 0; the text then
            // goes to the font below.
            if (cellWidth > 0 && cellHeight > 0)
            {
                const float glyphWidth = (float) cellWidth * (r.getHeight() / (float) cellHeight);
                const float total = (float) text.length() * glyphWidth;
                float x = r.getX();
                if (justification.testFlags (juce::Justification::horizontallyCentred))
                    x = r.getX() + (r.getWidth() - total) / 2.0f;
                else if (justification.testFlags (juce::Justification::right))
                    x = r.getRight() - total;

                // Restores the caller's resampling quality when the glyphs are done.
                juce::Graphics::ScopedSaveState state (g);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    int index = order.indexOfChar (c);
                    // Lets a sheet that holds only capitals serve lower-case text.
                    if (index < 0)
                        index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));
                    if (index >= 0)
                        g.drawImage (sheet.getClippedImage ({ index * cellWidth, 0, cellWidth, cellHeight }),
                                     { x, r.getY(), glyphWidth, r.getHeight() }, juce::RectanglePlacement::stretchToFit);
                    // Advances even for a character the sheet lacks, which leaves a blank cell and
                    // keeps the drawn text in step with `total`.
                    x += glyphWidth;
                }
                return total;
            }
        }
    }

    g.setColour (colour);
    g.setFont (LookAndFeel::bodyFont (r.getHeight()));
    g.drawText (text, r, justification, false);
    return r.getWidth();
}

// The bezel picture comes first. If it can't be drawn, a skin with a panel picture gets no frame
// at all, and the drawn box appears only when there is no panel picture either.
void drawReadoutFrame (juce::Graphics& g, const Skin* skin, juce::Rectangle<float> r, float pixelScale, float corner)
{
    if (skin != nullptr && skin->bezel != nullptr && ! r.isEmpty()
        && skin->bezel->draw (g, r, pixelScale, juce::RectanglePlacement::stretchToFit))
        return;
    if (skin != nullptr && skin->panel != nullptr)
        return;
    g.setColour (colours::background.darker (0.4f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r.translated (0.5f, 0.5f).withSizeKeepingCentre (std::max (0.0f, r.getWidth() - 1.0f),
                                                                              std::max (0.0f, r.getHeight() - 1.0f)),
                            corner, 1.0f);
}

LookAndFeel::LookAndFeel()
{
    // The text box background and outline are transparent, so a slider's value shows directly on
    // whatever lies behind it.
    const std::pair<int, juce::Colour> scheme[] = {
        { juce::ResizableWindow::backgroundColourId, colours::background },
        { juce::Slider::rotarySliderFillColourId, colours::accent },
        { juce::Slider::rotarySliderOutlineColourId, colours::accentSoft },
        { juce::Slider::thumbColourId, colours::text },
        { juce::Slider::textBoxTextColourId, colours::text },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, colours::text },
        { juce::TextButton::buttonColourId, colours::panel },
        { juce::TextButton::buttonOnColourId, colours::accent },
        { juce::TextButton::textColourOffId, colours::text },
        { juce::TextButton::textColourOnId, colours::background },
        { juce::ToggleButton::textColourId, colours::text },
        { juce::ToggleButton::tickColourId, colours::accent },
        { juce::ComboBox::backgroundColourId, colours::panel },
        { juce::ComboBox::textColourId, colours::text },
        { juce::ComboBox::outlineColourId, colours::outline },
        { juce::PopupMenu::backgroundColourId, colours::panel },
        { juce::PopupMenu::textColourId, colours::text },
        // A deep ember under the light text: dark text on the bright accent
        // reads poorly in a menu's thin type.
        { juce::PopupMenu::highlightedBackgroundColourId, colours::accentSoft.darker (1.0f) },
        { juce::PopupMenu::highlightedTextColourId, colours::text },
    };
    for (const auto& [id, colour] : scheme)
        setColour (id, colour);
}

juce::Font LookAndFeel::bodyFont (float height) { return juce::Font (height); }
juce::Font LookAndFeel::titleFont (float height) { return juce::Font (height, juce::Font::bold); }

// Hands back the label's own font, so the one set in createSliderTextBox() takes effect.
juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (bodyFont (smallTextHeight));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

// The colour passed in is ignored; the fill comes from the toggle state and the pointer alone.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                        bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);

    if (skin != nullptr && skin->button != nullptr)
    {
        const int n = skin->manifest.frames ("button", 2);
        // A held button borrows the "on" picture, so pressing one that is already on changes
        // nothing in the skinned look. The drawn look below darkens the fill instead.
        const bool on = down || button.getToggleState();
        if (skin->button->drawFrame (g, r, skin->pixelScale (g), buttonFrame (n, on, highlighted), n))
            return;
    }

    auto fill = button.getToggleState() ? colours::accent : colours::panel;
    if (down)
        fill = fill.darker (0.2f);
    else if (highlighted)
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat();
    if (skin != nullptr && skin->toggle != nullptr)
    {
        const int n = skin->manifest.frames ("toggle", 2);
        // Unlike a button, a toggle does not change frame while held; only its state picks the
        // picture.
        const int frame = juce::jlimit (0, n - 1, button.getToggleState() ? 1 : 0);
        const float p = skin->pixelScale (g);
        if (skin->toggle->drawFrame (g, r, p, frame, n))
        {
            // The strip is used for off and on only, so hovering is shown by a faint wash over the
            // picture.
            if (highlighted && ! down)
            {
                g.setColour (colours::text.withAlpha (0.08f));
                g.fillRoundedRectangle (r, 4.0f);
            }
            // The caption is drawn only when the skin has no panel picture. It takes the middle
            // 40% of the height: in a toggle 30 high it starts 9 down and is 12 high.
            if (skin->panel == nullptr)
                drawValueText (g, *skin, button.getButtonText(),
                               { r.getX() + 2.0f, r.getY() + 0.3f * r.getHeight(), std::max (0.0f, r.getWidth() - 4.0f),
                                 std::max (0.0f, 0.4f * r.getHeight()) },
                               juce::Justification::centred, p, colours::text);
            return;
        }
    }

    drawButtonBackground (g, button, juce::Colours::transparentBlack, highlighted, down);
    // The "on" fill is the bright accent, so the text switches to the background colour to stay
    // readable.
    g.setColour (button.getToggleState() ? colours::background : colours::text);
    g.setFont (bodyFont (smallTextHeight));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The 6-pixel margin leaves room for the overlays outside the knob. At radius 40 the ring is
    // 1.8 thick and its tip dot reaches about 5 pixels out.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
    // `sliderPos` is the proportion of travel from 0 to 1, mapped linearly: a sweep from 4 to 8
    // radians at 0.25 gives 5.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float radius = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f;

    if (skin != nullptr)
    {
        const auto name = slider.getProperties().getWithDefault (knobArtProperty, "knob").toString();
        if (const auto* art = skin->art (name))
        {
            const float p = skin->uiScale * g.getInternalContext().getPhysicalPixelScaleFactor();
            const int frames = skin->manifest.frames (name, 1);
            juce::Rectangle<float> drawn;
            bool ok;
            // A single picture is turned to the angle inside a centred square. A strip already
            // holds the turned views, so it fills the bounds unrotated and the position picks the
            // frame: with 101 frames, 0.25 shows frame 25, and 0 and 1 show the first and last.
            if (frames < 2)
            {
                drawn = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (bounds.getCentre());
                ok = art->drawRotated (g, drawn, p, angle);
            }
            else
            {
                drawn = bounds;
                ok = art->drawFrame (g, drawn, p, juce::roundToInt ((float) (frames - 1) * sliderPos), frames);
            }
            if (ok)
            {
                // Veils just the picture's rectangle. The overlays come afterwards so that they
                // are not dimmed by it.
                if (! slider.isEnabled())
                {
                    g.setColour (colours::background.withAlpha (0.55f));
                    g.fillRect (drawn);
                }
                drawHostOverlays (g, bounds.getCentre(), radius, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
                return;
            }
        }
    }

    const bool enabled = slider.isEnabled();
    const auto centre = bounds.getCentre();
    const float t = std::max (0.14f * radius, 3.0f);
    // Radius of the stroke's centre line, set so the outer edge meets `radius`: at 50 the stroke
    // is 7 wide, its centre line at 46.5.
    const float a = radius - t / 2.0f;
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, a, a, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (enabled ? colours::accentSoft : colours::outline);
    g.strokePath (track, stroke);

    // With rounded ends, even an arc of no length could leave a dot, so nothing is drawn at the
    // minimum.
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, a, a, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (enabled ? colours::accent : colours::textDim);
        g.strokePath (value, stroke);
    }

    const float c = a - 1.4f * t;
    g.setColour (colours::panel);
    g.fillEllipse (juce::Rectangle<float> (2.0f * c, 2.0f * c).withCentre (centre));
    g.setColour (colours::outline);
    g.drawEllipse (juce::Rectangle<float> (2.0f * c, 2.0f * c).withCentre (centre), 1.5f);

    const float w = std::max (0.12f * c, 3.0f);
    juce::Path pointer;
    // Built pointing straight up around the origin, its top 4 pixels inside the disc's rim. The
    // rotation must come before the move to the centre, or the pointer would swing around the
    // component's corner.
    pointer.addRoundedRectangle (-w / 2.0f, 4.0f - c, w, 0.45f * c, w / 2.0f);
    g.setColour (colours::text);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
    drawHostOverlays (g, centre, radius, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

// Just outside the knob, in the margin its bounds keep: the modulation ring
// from the value to the modulated position, and the host's mark under the
// knob, in the gap of the sweep.
void LookAndFeel::drawHostOverlays (juce::Graphics& g, juce::Point<float> centre, float radius, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    const float ring = radius + 3.0f;
    if (const auto* modulated = properties.getVarPointer (modulatedProperty))
    {
        const float to = juce::jlimit (0.0f, 1.0f, (float) (double) *modulated);
        const auto angleOf = [&] (float pos) { return rotaryStartAngle + pos * (rotaryEndAngle - rotaryStartAngle); };
        const float thickness = std::max (1.5f, 0.045f * radius);
        juce::Path arc;
        // The ends are sorted so the arc runs forwards whichever way the modulation goes: a value
        // of 0.6 modulated to 0.4 draws from 0.4 to 0.6. The dot below marks the modulated end,
        // here 0.4.
        arc.addCentredArc (centre.x, centre.y, ring, ring, 0.0f, angleOf (std::min (sliderPos, to)), angleOf (std::max (sliderPos, to)), true);
        g.setColour (colours::warn.withAlpha (slider.isEnabled() ? 0.95f : 0.4f));
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        const auto tip = centre.getPointOnCircumference (ring, angleOf (to));
        g.fillEllipse (juce::Rectangle<float> (2.2f * thickness, 2.2f * thickness).withCentre (tip));
    }
    // Read as 64 bits first because an opaque ARGB value doesn't fit a signed 32-bit integer; the
    // narrowing then keeps all four channels.
    const juce::Colour mark ((juce::uint32) (juce::int64) properties.getWithDefault (hostMarkProperty, 0));
    if (! mark.isTransparent())
    {
        const float d = std::max (4.0f, 0.1f * radius);
        g.setColour (mark);
        // Places the dot's lower edge 3 pixels beyond the radius: at radius 50 it is 5 across and
        // spans 48 to 53 below the centre.
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre.translated (0.0f, radius + 3.0f - d / 2.0f)));
    }
}
} // namespace kv
