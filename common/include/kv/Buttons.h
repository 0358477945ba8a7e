#pragma once

#include "kv/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
// A text button drawn from the skin's "button" strip, with optional lettering
// from the "words" strip.
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& name);

    void setLetteringFrame (int frame, int frameCount);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const Skin* skin = nullptr;
    int letteringFrame = -1;
    int letteringFrames = 0;
};

// A row or column of radio buttons bound to a choice parameter.
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title);

    void showParameterValue (float value);
    void setVertical (bool shouldBeVertical);
    void setSkin (const Skin* newSkin);
    void setHelpText (const juce::String& text);
    void resized() override;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

    static constexpr int firstRadioGroupId = 39680;
};
} // namespace kv
