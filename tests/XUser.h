#pragma once

// A user at an X server's keyboard and pointer, through the server's test
// extension, with the host's main loop turning between the steps. Every wait
// is for a condition with a generous limit: a busy machine only makes it slower.
#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace x_testing
{
class XUser
{
public:
    // `turn` is one turn of the host's main loop (its idle call, its timers).
    XUser (Display* display, std::function<void()> turn);

    // Turns the host's loop for about this long.
    void idleFor (int milliseconds);
    // Turns the host's loop until `done` holds; false after the limit.
    bool waitUntil (const std::function<bool()>& done, int limitMilliseconds = 30000);

    // The pointer moved to (x, y) on the screen, and a button pressed or released there.
    void pointer (int x, int y, int button = 0, bool press = false);
    void click (int x, int y);
    // A key pressed and released, with Shift held when asked.
    void key (KeySym symbol, bool shift = false);
    void keys (std::initializer_list<KeySym> symbols);
    // Shift+F10 (the context menu from the keyboard), then the menu's item at
    // `index` chosen with Down and Return; false if no menu appeared in the
    // area watched (from the origin).
    bool chooseFromKeyboardMenu (int index, int width, int height);

    // The screen's pixels in the area from the origin, and the same once they
    // have stopped changing.
    std::vector<unsigned long> screen (int width, int height);
    std::vector<unsigned long> settledScreen (int width, int height);

private:
    Display* display;
    std::function<void()> turn;
};
} // namespace x_testing
