#include "kv/WindowKeyboard.h"

namespace kv
{
namespace
{
// How soon after a click the window's own focus may arrive and still be undone.
constexpr juce::uint32 clickMomentMs = 1000;
} // namespace

WindowKeyboard::WindowKeyboard (juce::Component& e) : editor (e), claim (&e, [this] { claimOnShow(); })
{
    editor.addMouseListener (this, true);
    editor.addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WindowKeyboard::~WindowKeyboard()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeKeyListener (this);
    editor.removeMouseListener (this);
}

void WindowKeyboard::claimOnShow()
{
    if (claimFramesLeft <= 0 || ! editor.isShowing())
        return;
    --claimFramesLeft;
    if (! editor.hasKeyboardFocus (true) && editor.getWantsKeyboardFocus())
        editor.grabKeyboardFocus(); // does nothing until the window is on screen
    if (editor.hasKeyboardFocus (true))
        claimFramesLeft = 0;
}

void WindowKeyboard::mouseDown (const juce::MouseEvent& e)
{
    auto* c = e.originalComponent;
    while (c != nullptr && c != &editor && ! c->getWantsKeyboardFocus())
        c = c->getParentComponent();
    clicked = c != &editor ? c : nullptr;
    focusedBeforeClick = lastFocused;
    clickedAtMs = juce::Time::getMillisecondCounter();
}

void WindowKeyboard::mouseUp (const juce::MouseEvent&)
{
    // A click that opened something with a keyboard of its own (the about
    // panel) leaves the keyboard there rather than on the control clicked.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (clicked != nullptr && focused != nullptr && focused != clicked.getComponent()
        && focused != focusedBeforeClick.getComponent() && editor.isParentOf (focused))
        clicked = focused;
}

bool WindowKeyboard::keyPressed (const juce::KeyPress&, juce::Component*)
{
    clicked = nullptr; // the user has moved on: Tab after a click moves the keyboard on
    return false;
}

bool WindowKeyboard::justClicked() const
{
    return clicked != nullptr && clicked->isShowing() && juce::Time::getMillisecondCounter() - clickedAtMs <= clickMomentMs;
}

void WindowKeyboard::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
    {
        focusedWhenWindowLost = lastFocused;
        return;
    }
    const bool aroundEditor = focused->isParentOf (&editor); // an app's window, a host's wrapper
    if (! aroundEditor && focused != &editor && ! editor.isParentOf (focused))
        return;
    const bool byTheWindow = aroundEditor || focused == &editor || focused == focusedWhenWindowLost.getComponent()
                             || focused == focusedBeforeClick.getComponent();
    if (byTheWindow && focused != clicked.getComponent() && justClicked())
    {
        auto control = clicked;
        clicked = nullptr;
        control->grabKeyboardFocus();
        return;
    }
    if (aroundEditor && editor.isShowing() && editor.getWantsKeyboardFocus())
    {
        editor.grabKeyboardFocus();
        return;
    }
    lastFocused = focused;
}

} // namespace kv
