#pragma once

#include "kv/Art.h"

namespace kv
{
// The catalogue's palette.
namespace colours
{
const juce::Colour background { 0xff1f1d1b };
const juce::Colour panel { 0xff2a2724 };
const juce::Colour outline { 0xff4a453f };
const juce::Colour text { 0xfff2e9dc };
const juce::Colour textDim { 0xff9a918a };
const juce::Colour accent { 0xffff7a3d };
const juce::Colour accentSoft { 0xff8a4a2a };
const juce::Colour good { 0xff7ed07e };
const juce::Colour warn { 0xffffc857 };
} // namespace colours

// When a control shows its focus ring: while it has the keyboard focus and
// the keyboard brought it there (or has been used on it since), not after a
// mere click. `painter` is what draws the ring: the control or its parent.
class FocusRing
{
public:
    void gained (juce::Component& painter, juce::Component::FocusChangeType cause)
    {
        fromKeyboard = cause != juce::Component::focusChangedByMouseClick;
        painter.repaint();
    }
    void lost (juce::Component& painter)
    {
        fromKeyboard = false;
        painter.repaint();
    }
    void keyUsed (juce::Component& painter)
    {
        if (! fromKeyboard)
            gained (painter, juce::Component::focusChangedByTabKey);
    }
    bool shows (const juce::Component& control) const { return fromKeyboard && control.hasKeyboardFocus (false); }

private:
    bool fromKeyboard = false;
};

// The keyboard's place round `shape`, in the line that stands out most from
// what lies under it: light on dark, dark on light art or on the accent, and
// a light line on a dark one where the ring crosses both.
enum class RingOver
{
    dark,
    light,
    both
};
void drawFocusRing (juce::Graphics& g, const juce::Path& shape, float width, RingOver under);

// Space and Return press a button that has the keyboard, as on any desktop;
// returns whether the key was one of them.
bool pressOnSpaceOrReturn (juce::Button& button, const juce::KeyPress& key);

// Draws text from the skin's glyph sheet (one row of equal character cells),
// or with the body font when there is no sheet. Returns the width used.
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text, juce::Rectangle<float> r,
                     juce::Justification justification, float pixelScale, juce::Colour colour);

// Draws the framework's widgets from the skin's art frames when present, and
// as flat shapes in the palette otherwise.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // The smallest text drawn, in design pixels: its capitals stay 9 px tall.
    static constexpr float smallTextHeight = 16.0f;
    static juce::Font bodyFont (float height);
    static juce::Font titleFont (float height);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    const Skin* skin = nullptr;

    // The slider property naming the art a knob draws (absent: "knob").
    static void drawHostOverlays (juce::Graphics& g, juce::Point<float> centre, float radius, float sliderPos,
                                  float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider);
    static const juce::Identifier knobArtProperty;
    // A rotary slider's host overlays (see Knob): the modulated position, 0..1,
    // and the host's mark as ARGB.
    static const juce::Identifier modulatedProperty, hostMarkProperty;
};

// The frame behind a readout (value windows, lanes): the skin's bezel art when
// it draws, nothing when the face paints its own window, else a dark box.
void drawReadoutFrame (juce::Graphics& g, const Skin* skin, juce::Rectangle<float> r, float pixelScale, float corner);

// The frame of a button strip for a state: 1 when on; 2 on hover when the
// strip has a hover frame; else 0.
int buttonFrame (int frames, bool on, bool highlighted);
} // namespace kv
