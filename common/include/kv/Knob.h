#pragma once

#include "kv/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace kv
{
// A small readout drawn from the glyph sheet, inside a bezel or a drawn frame.
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);

    void setText (const juce::String& newText, const juce::String& spoken);
    void setDimmed (bool shouldBeDimmed);
    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    juce::String text;
    float textHeight = 0.62f;
    bool dimmed = false;
};

// The knob's control: the framework's rotary drag, with a fine mode on Shift
// (a tenth of the speed, with no jump when Shift is pressed or let go during
// a drag) and the keyboard: the arrows by 1 % of the range (0.1 % with
// Shift), Page Up and Page Down by 10 %, Home and End to the ends. Each key
// and each typed value reaches the host as one complete gesture.
class Dial : public juce::Slider
{
public:
    static constexpr double fineSpeed = 0.1;
    static constexpr double keyStep = 0.01, fineKeyStep = 0.001, pageStep = 0.1;

    explicit Dial (juce::RangedAudioParameter* boundParameter);

    // The parameter to a plain value (clamped to its range) as one gesture.
    void setPlainAsGesture (float plainValue);
    // The parameter to a normalised value (clamped) as one gesture.
    void setNormalisedAsGesture (double normalised);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    // The knob draws the focus ring round the dial, so it repaints as focus
    // comes and goes; the ring shows when the keyboard brought the focus or
    // has been used since, not after a mere click.
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    bool showsFocusRing() const { return focusRing.shows (*this); }

    juce::RangedAudioParameter* const parameter;

private:
    juce::MouseEvent moved (const juce::MouseEvent& e);
    juce::Point<float> lastPosition, dragPosition;
    FocusRing focusRing;
};

// A typed value in a parameter's own units: "42", "42 %" or "42.5" (the
// parameter's label after the number is allowed); nothing for anything else.
std::optional<float> parseTypedValue (const juce::String& text, const juce::String& label);

// A readout that floats by a control while it is hovered, dragged or keyed:
// a plate in the palette (light text on the dark panel, far above 4.5:1),
// sized to its text and kept inside its parent.
class ValueBubble : public juce::Component
{
public:
    ValueBubble();
    // Shows the text by `control` (in the parent's coordinates), above it when
    // there is room and below otherwise, at a text height of `textHeight`.
    void showFor (const juce::String& text, juce::Rectangle<int> control, float textHeight);
    void paint (juce::Graphics& g) override;

    juce::String text;
};

// A rotary control bound to a parameter, drawn from the skin's knob art (with
// a hover readout) or as a drawn knob with a text box.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& displayName);
    ~Knob() override;

    void setSkin (const Skin* newSkin, const juce::String& artName);
    bool artMode() const;
    void setNameVisible (bool visible);
    void setValueWindowEnabled (bool enabled);
    // What lies under the focus ring, round the dial: a light face wants a dark ring.
    RingOver focusRingOver = RingOver::both;
    void updateValueText();

    // What a host does to the parameter, drawn around the knob: a thin ring
    // from the value to where its modulation has taken the sound (normalised;
    // nothing when not modulated), and a mark in the host's colour when it
    // automates the parameter or maps a controller to it (transparent: none).
    void setModulatedValue (std::optional<double> normalised);
    std::optional<double> modulatedValue() const;
    void setHostMark (juce::Colour colour);
    juce::Colour hostMark() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // "Drive 42.0 %": the name, the value and the unit, as a readout shows them.
    juce::String readoutText();
    // Whether a readout should show now: the pointer is over the knob or
    // dragging it, or a key has just moved it.
    bool wantsReadout() const;
    // A full drag across the range takes this many knob diameters.
    static constexpr float dragDiameters = 3.0f;

    juce::RangedAudioParameter* const parameter;
    Dial slider;
    juce::Label nameLabel;
    ValueWindow valueWindow { "Value" };
    const Skin* skin = nullptr;
    bool valueWindowActive = false;
    bool valueWindowEnabled = true;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    void showTextBox();
    bool hovered = false;
    double keyedAt = -1.0e9; // when a key last moved the knob, in milliseconds
};

// A combo box for choice parameters that can step through its items on a
// plain click and can be drawn from an art strip.
class Selector : public juce::ComboBox
{
public:
    enum class Mode
    {
        menu = 0,
        cycle = 1
    };

    Selector (const juce::String& title, Mode mode);

    void setSkin (const Skin* newSkin, const juce::String& newArtName);
    bool hasArt() const;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    const Skin* skin = nullptr;
    juce::String artName { "selector" };
    Mode mode;
};
} // namespace kv
