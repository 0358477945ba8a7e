/*
 * Puts the JUCE editor into a host's window: the function table forwards the host's calls to the
 * Plugin methods below, which convert sizes and check that there is an editor. guiCreate makes the
 * editor the other methods need; without one, the host's calls are refused or do nothing. The
 * editor keeps logical sizes while the host sees physical ones, with guiScale as the factor
 * between them. Size changes run both ways, and resizingFromHost keeps a change made by the host
 * from being sent back to it.
 */
#include "Extensions.h"

#include <cstring>

namespace clapjuce
{
namespace
{
// Rounds to nearest and stops at 0, since a negative length would wrap to a huge unsigned one. At
// scale 1.5, 333 logical gives 499.5 and so 500 physical; toLogical takes 500 back to 333.
std::uint32_t toHost (int logical, double scale) { return (std::uint32_t) std::max (0L, std::lround (logical * scale)); }
int toLogical (std::uint32_t physical, double scale) { return (int) std::lround (physical / scale); }
} // namespace

const clap_plugin_gui_t Extensions::gui {
    [] (const clap_plugin_t*, const char* api, bool floating) { return api != nullptr && std::strcmp (api, nativeWindowApi) == 0 && ! floating; },
    [] (const clap_plugin_t*, const char** api, bool* floating) {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = nativeWindowApi;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) { return Plugin::of (p).guiCreate (api, floating); },
    [] (const clap_plugin_t* p) { Plugin::of (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale) { return Plugin::of (p).guiSetScale (scale); },
    [] (const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && Plugin::of (p).guiGetSize (*w, *h); },
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiCanResize(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { return hints != nullptr && Plugin::of (p).guiResizeHints (*hints); },
    [] (const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && Plugin::of (p).guiAdjustSize (*w, *h); },
    [] (const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) { return Plugin::of (p).guiSetSize (w, h); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return window != nullptr && Plugin::of (p).guiSetParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiShow (true); },
    [] (const clap_plugin_t* p) { return Plugin::of (p).guiShow (false); },
};

bool Plugin::guiCreate (const char* api, bool isFloating)
{
    if (! requireMainThread ("gui create") || editor != nullptr || api == nullptr
        || std::strcmp (api, nativeWindowApi) != 0 || isFloating)
        return false;
    eventLoop->start(); // an editor needs its message loop running
    // On a thread other than the message thread this waits for the running loop to let it in, so
    // the loop has to be started first.
    const juce::MessageManagerLock lock;
    editor.reset (processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    guiScale = 1.0;
    editor->addComponentListener (this);
    return true;
}

void Plugin::guiDestroy()
{
    if (editor == nullptr)
        return;
    const juce::MessageManagerLock lock;
    // Stops listening before the editor goes, so its teardown cannot reach
    // componentMovedOrResized.
    editor->removeComponentListener (this);
    editor.reset();
}

bool Plugin::guiSetScale (double scale)
{
    // The finite test turns away NaN as well as infinity; the factor must be above 0 because
    // toLogical divides by it.
    if (editor == nullptr || ! std::isfinite (scale) || scale <= 0.0 || scale > 16.0)
        return false;
    const juce::MessageManagerLock lock;
    guiScale = scale;
    editor->setScaleFactor ((float) scale);
    return true;
}

bool Plugin::guiGetSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = toHost (editor->getWidth(), guiScale);
    height = toHost (editor->getHeight(), guiScale);
    return true;
}

bool Plugin::guiCanResize() const { return editor != nullptr && editor->isResizable(); }

bool Plugin::guiResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;
    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = editor->isResizable();
    if (const auto* c = editor->getConstrainer(); c != nullptr && c->getFixedAspectRatio() > 0.0)
    {
        hints.preserve_aspect_ratio = true;
        // The ratio goes out as whole numbers over 1000: 16:9 is 1.7778 and becomes 1778 to 1000.
        hints.aspect_ratio_width = (std::uint32_t) std::lround (c->getFixedAspectRatio() * 1000.0);
        hints.aspect_ratio_height = 1000;
    }
    return true;
}

bool Plugin::guiAdjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    int w = toLogical (width, guiScale), h = toLogical (height, guiScale);
    if (! editor->isResizable())
    {
        // A fixed-size editor answers with its present size whatever was asked, so guiSetSize
        // accepts that size alone.
        w = editor->getWidth();
        h = editor->getHeight();
    }
    else if (const auto* c = editor->getConstrainer())
    {
        // The inner max keeps the upper limit from falling below the lower one, which jlimit
        // requires.
        w = juce::jlimit (c->getMinimumWidth(), std::max (c->getMinimumWidth(), c->getMaximumWidth()), w);
        h = juce::jlimit (c->getMinimumHeight(), std::max (c->getMinimumHeight(), c->getMaximumHeight()), h);
        // With a fixed ratio the width leads and the requested height is dropped: 800 wide at
        // ratio 1.6 gives 500 high.
        if (const double ratio = c->getFixedAspectRatio(); ratio > 0.0)
            h = (int) std::lround (w / ratio);
    }
    width = toHost (w, guiScale);
    height = toHost (h, guiScale);
    return true;
}

bool Plugin::guiSetSize (std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr)
        return false;
    std::uint32_t w = width, h = height;
    guiAdjustSize (w, h);
    // Sizes that do not survive rounding are refused too: at scale 1.5, a width of 499 becomes 333
    // logical and comes back as 500.
    if (w != width || h != height)
        return false; // the host should have asked adjust_size first
    const juce::MessageManagerLock lock;
    // setSize calls componentMovedOrResized before it returns; the flag, restored on leaving,
    // marks that call as the host's own doing.
    const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
    editor->setSize (toLogical (width, guiScale), toLogical (height, guiScale));
    return true;
}

bool Plugin::guiSetParent (const clap_window_t& window)
{
    void* parent = window.api != nullptr && std::strcmp (window.api, nativeWindowApi) == 0 ? nativeParentOf (window) : nullptr;
    if (editor == nullptr || parent == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible (true);
    editor->addToDesktop (0, parent);
    return editor->isOnDesktop();
}

bool Plugin::guiShow (bool visible)
{
    if (editor == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    editor->setVisible (visible);
    return true;
}

// The editor resized itself (its corner resizer): ask the host to follow.
void Plugin::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || resizingFromHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;
    hostGui->request_resize (host, toHost (component.getWidth(), guiScale), toHost (component.getHeight(), guiScale));
}
} // namespace clapjuce
