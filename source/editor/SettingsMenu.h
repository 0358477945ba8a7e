#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BrandleProcessor;

// The instance's settings that are not on the face: oversampling for playback
// and for rendering, each with its cost in words. A right-click anywhere on
// the editor opens it, or Shift+F10 from the keyboard, as a context menu.
namespace settings_menu
{
// What a factor costs against 2x, in words ("8x: about 4x the CPU").
juce::String describe (int factor);
// The menu, the current settings ticked.
juce::PopupMenu build (const BrandleProcessor& processor);
// Applies what the user chose from build's menu (0, nothing chosen, changes nothing).
void apply (BrandleProcessor& processor, int chosen);
// Whether a key opens the menu.
bool opensMenu (const juce::KeyPress& key);
} // namespace settings_menu
