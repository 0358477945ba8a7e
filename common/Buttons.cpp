/*
 * Shows a choice parameter as a row or column of radio buttons, painted from a skin when there is
 * one. The constructor makes one button per choice, and a button's index stands for the parameter
 * value. A click writes that index through the attachment; parameter changes come back through
 * showParameterValue, which sets the toggles without notification so that they do not write again.
 */
#include "kv/Buttons.h"

#include <atomic>

namespace kv
{
namespace
{
std::atomic<int> nextRadioGroupId { ButtonGroup::firstRadioGroupId };
}

ArtButton::ArtButton (const juce::String& name) : juce::TextButton (name)
{
    setTitle (name);
    setDescription (name);
}

void ArtButton::setLetteringFrame (int frame, int frameCount)
{
    letteringFrame = frame;
    letteringFrames = frameCount;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (skin == nullptr || skin->button == nullptr)
    {
        juce::TextButton::paintButton (g, highlighted, down);
        return;
    }

    const auto r = getLocalBounds().toFloat();
    const float p = skin->pixelScale (g);
    const int n = skin->manifest.frames ("button", 2);
    skin->button->drawFrame (g, r, p, buttonFrame (n, down || getToggleState(), highlighted), n);

    // A negative frame turns drawn lettering off. In that case, or when the skin has no words art,
    // the button text is painted instead.
    if (letteringFrame >= 0 && letteringFrames >= 1)
        if (const auto* words = skin->art ("words"))
        {
            words->drawFrame (g, r, p, letteringFrame, letteringFrames);
            return;
        }

    drawValueText (g, *skin, getButtonText(), r.reduced (0.1f * r.getWidth(), 0.3f * r.getHeight()),
                   juce::Justification::centred, p, getToggleState() ? colours::background : colours::text);
}

//==============================================================================
ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title)
{
    setTitle (title);
    setDescription (title);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    parameter = state.getParameter (parameterID);
    // An unknown ID leaves the group with no buttons and no attachment; the other methods then
    // loop over nothing.
    if (parameter == nullptr)
        return;

    const auto choices = parameter->getAllValueStrings();
    const int groupId = nextRadioGroupId++;
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = buttons.add (new ArtButton (choices[i]));
        button->setButtonText (choices[i]);
        button->setTitle (choices[i]);
        button->setDescription (title + ": " + choices[i]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (groupId, juce::dontSendNotification);
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i < choices.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);
        button->onClick = [this, button, i] {
            // Choosing one radio button switches another off, so this test lets just the button
            // that is now on write its index.
            if (button->getToggleState() && attachment != nullptr)
                attachment->setValueAsCompleteGesture ((float) i);
        };
        addAndMakeVisible (button);
    }

    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) { showParameterValue (v); },
                                                              state.undoManager);
    // Comes last because it calls showParameterValue, which needs the buttons in place.
    attachment->sendInitialUpdate();
}

void ButtonGroup::showParameterValue (float value)
{
    // The value is a choice index, not a 0 to 1 position: 2.0 turns on the third button.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (juce::roundToInt (value) == i, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void ButtonGroup::setSkin (const Skin* newSkin)
{
    for (auto* b : buttons)
    {
        // The button keeps the pointer alone, so the skin must stay alive while it is set; null
        // brings back the standard look.
        b->skin = newSkin;
        b->repaint();
    }
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    juce::Component::setHelpText (text);
    for (auto* b : buttons)
        b->setHelpText (text);
}

void ButtonGroup::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    auto b = getLocalBounds();
    // A group taller than it is wide stacks even when vertical is false.
    const bool stack = b.getHeight() > b.getWidth() || vertical;
    for (int i = 0; i < n; ++i)
    {
        // Dividing what is left by the buttons still to place spreads the remainder: 100 pixels
        // over 3 buttons give 33, 33 and 34, with no gap.
        if (stack)
            buttons[i]->setBounds (b.removeFromTop (std::min (b.getHeight(), b.getHeight() / (n - i))));
        else
            buttons[i]->setBounds (b.removeFromLeft (std::min (b.getWidth(), b.getWidth() / (n - i))));
    }
}
} // namespace kv
