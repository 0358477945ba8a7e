/*
 * Plays a user's input into an X display and watches the result as pixels. Each input step queues
 * fake events, flushes them and then turns the host's loop through idleFor, so the host can react
 * before the next step. Menus are followed by comparing successive captures of the root window,
 * with waitUntil bounding each wait.
 */
#include "XUser.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <utility>

namespace x_testing
{
namespace
{
constexpr int turnMs = 30; // a host's idle calls come at about 30 Hz
} // namespace

XUser::XUser (Display* d, std::function<void()> t) : display (d), turn (std::move (t)) {}

void XUser::idleFor (int milliseconds)
{
    // Counts the sleeps but not the time turn() takes, so the real wait may be longer. The count
    // rounds up: 100 ms makes four turns.
    for (int elapsed = 0; elapsed < milliseconds; elapsed += turnMs)
    {
        turn();
        std::this_thread::sleep_for (std::chrono::milliseconds (turnMs));
    }
}

bool XUser::waitUntil (const std::function<bool()>& done, int limitMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);
    // The condition is tested before the clock, so it gets a look even with a limit of zero.
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        idleFor (turnMs);
    }
    return true;
}

void XUser::pointer (int x, int y, int button, bool press)
{
    // The motion goes first so that the button event happens at (x, y); -1 means the screen the
    // pointer is on.
    XTestFakeMotionEvent (display, -1, x, y, 0);
    if (button != 0)
        XTestFakeButtonEvent (display, (unsigned) button, press, 0);
    XFlush (display);
    idleFor (90);
}

void XUser::click (int x, int y)
{
    pointer (x, y);
    pointer (x, y, 1, true);
    pointer (x, y, 1, false);
}

void XUser::key (KeySym symbol, bool shift)
{
    const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L), code = XKeysymToKeycode (display, symbol);
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, True, 0);
    XTestFakeKeyEvent (display, code, True, 0);
    XTestFakeKeyEvent (display, code, False, 0);
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, False, 0);
    // Xlib buffers requests; without the flush the events could stay in the client while the host
    // idles.
    XFlush (display);
    idleFor (60);
}

void XUser::keys (std::initializer_list<KeySym> symbols)
{
    for (auto symbol : symbols)
        key (symbol);
}

bool XUser::chooseFromKeyboardMenu (int index, int width, int height)
{
    // The reference must be a still picture, or a repaint already under way would pass for the
    // menu.
    const auto before = settledScreen (width, height);
    key (XK_F10, true);
    if (! waitUntil ([&] { return screen (width, height) != before; }))
        return false;
    settledScreen (width, height);
    // Index 0 takes one Down, as the menu is expected to open with nothing highlighted.
    for (int i = 0; i <= index; ++i)
        key (XK_Down);
    key (XK_Return);
    settledScreen (width, height);
    return true;
}

std::vector<unsigned long> XUser::screen (int width, int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, AllPlanes,
                               ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) (width * height));
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            pixels.push_back (XGetPixel (image, x, y));
    XDestroyImage (image);
    return pixels;
}

std::vector<unsigned long> XUser::settledScreen (int width, int height)
{
    auto last = screen (width, height);
    int stillTurns = 0;
    // Five unchanged captures in a row count as settled. If the limit passes first, the latest
    // capture is returned all the same.
    waitUntil ([&] {
        auto now = screen (width, height);
        stillTurns = now == last ? stillTurns + 1 : 0;
        last = std::move (now);
        return stillTurns >= 5;
    });
    return last;
}
} // namespace x_testing
