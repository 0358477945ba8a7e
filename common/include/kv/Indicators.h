#pragma once

#include "kv/LookAndFeel.h"

namespace kv
{
// An indicator with four states, drawn from the "lamp" strip or as a dot.
class Lamp : public juce::Component
{
public:
    enum class State
    {
        off = 0,
        warn = 1,
        good = 2,
        active = 3
    };

    explicit Lamp (const juce::String& title);
    void setState (State newState, const juce::String& word);
    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    State state = State::off;
};

// A horizontal level bar with up to four marks.
class Lane : public juce::Component
{
public:
    struct Mark
    {
        float position = 0.0f;
        juce::Colour colour;
        juce::String label;
        bool visible = false;
    };

    explicit Lane (const juce::String& title);
    void setValue (float newValue, const juce::String& spoken);
    void setMark (int index, float position, juce::Colour markColour, const juce::String& label);
    void clearMarks();
    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;
    float value = 0.0f;
    bool bipolar = false;
    juce::Colour colour = colours::accent;
    Mark marks[4];
};

// A placeholder for developer text: hidden, silent and inert in release builds.
class DevReadout : public juce::Component
{
public:
    DevReadout();
    void setText (const juce::String&) {}
    void paint (juce::Graphics&) override {}

    juce::String text;
};
} // namespace kv
