// GoogleTest main for the hosted formats: JUCE's GUI set up, on an X server.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// Xvfb runs no window manager, so the atoms a window manager would have
// interned do not exist, and the framework's windows would ask the server
// about atom 0. Interning them gives them the values a desktop has; the
// connection stays open, as the server forgets its atoms when its last
// client leaves.
Display* internWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
    return display;
}
} // namespace

int main (int argc, char** argv)
{
    Display* atomKeeper = internWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);
    return result;
}
