#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
// The keyboard of an editor whose window sits in a host's window, where no one
// hands it the keyboard: it asks for it as its window first shows, so keys act
// before any click. And when a click gives a control the keyboard while the
// window has none, the window's own focus arrives just after it and the
// framework hands the keyboard to the editor, or back to the control that had
// it when the window lost it (or that had it before the click, where the loss
// and the click come together); the control clicked keeps it. A window around
// the editor (an app's, a host's wrapper) that takes the keyboard passes it on.
class WindowKeyboard : private juce::MouseListener, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    explicit WindowKeyboard (juce::Component& editor);
    ~WindowKeyboard() override;

private:
    void claimOnShow();
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool justClicked() const;

    juce::Component& editor;
    int claimFramesLeft = 60; // about a second of screen refreshes once shown
    juce::VBlankAttachment claim;
    juce::Component::SafePointer<juce::Component> clicked, lastFocused, focusedWhenWindowLost, focusedBeforeClick;
    juce::uint32 clickedAtMs = 0;
};
} // namespace kv
