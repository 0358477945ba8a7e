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

    juce::Slider slider;
    juce::Label nameLabel;
    ValueWindow valueWindow { "Value" };
    const Skin* skin = nullptr;
    bool valueWindowActive = false;
    bool valueWindowEnabled = true;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    void showTextBox();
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
