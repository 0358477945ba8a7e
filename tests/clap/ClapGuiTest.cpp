// The editor embedded into a host window on a real X server (run under xvfb-run).
#include "InstalledPlugins.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include "XUser.h" // after gtest: Xlib defines macros such as None

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>

using namespace clap_testing;

namespace
{
// Like any host, keep X errors from ending the process; count those on our own connection.
int errorsOnHostDisplay = 0;
Display* hostDisplay = nullptr;

int recordXError (Display* d, XErrorEvent* e)
{
    // A bare X server has no window manager, so the plug-in's queries of
    // its properties fail harmlessly; only our own connection must stay clean.
    if (d != hostDisplay)
        return 0;
    ++errorsOnHostDisplay;
    char text[128] = {};
    XGetErrorText (d, e->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error on the host's connection: %s, request %d\n", text, e->request_code);
    return 0;
}

struct ClapGui : ::testing::Test
{
    Display* display = XOpenDisplay (nullptr);
    Window parent = 0;
    PluginLibrary library { installed_plugins::clap (BRANDLE_CLAP_PATH) };

    void SetUp() override
    {
        ASSERT_NE (display, nullptr) << "needs an X server (xvfb-run)";
        hostDisplay = display;
        XSetErrorHandler (recordXError);
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 800, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        ASSERT_NE (library.entry(), nullptr) << library.error;
    }

    void TearDown() override
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    int childWindows()
    {
        Window root, parentOfParent, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        XQueryTree (display, parent, &root, &parentOfParent, &children, &count);
        if (children != nullptr)
            XFree (children);
        return (int) count;
    }
};
} // namespace

TEST_F (ClapGui, EmbedsResizesAndDestroysTheEditor)
{
    PluginInstance p (library, BRANDLE_CLAP_ID);
    ASSERT_TRUE (p.valid());
    const auto* gui = p.extension<clap_plugin_gui_t> (clapabi::ids::gui);
    ASSERT_NE (gui, nullptr);

    ASSERT_TRUE (expectEmbeddedEditorIn (p, "x11", "wayland"));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p.plugin, &w, &h));

    clap_window_t window {};
    window.api = "x11";
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (p.plugin, &window));
    EXPECT_TRUE (gui->show (p.plugin));
    for (int i = 0; i < 20; ++i)
        p.pumpTimers();
    EXPECT_EQ (childWindows(), 1);

    if (gui->can_resize (p.plugin))
    {
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui->get_resize_hints (p.plugin, &hints));
        std::uint32_t nw = w + 100, nh = h + 40;
        ASSERT_TRUE (gui->adjust_size (p.plugin, &nw, &nh));
        EXPECT_TRUE (gui->set_size (p.plugin, nw, nh));
        std::uint32_t gw = 0, gh = 0;
        gui->get_size (p.plugin, &gw, &gh);
        EXPECT_EQ (gw, nw);
        EXPECT_EQ (gh, nh);
    }
    else
    {
        std::uint32_t nw = w + 100, nh = h + 40;
        ASSERT_TRUE (gui->adjust_size (p.plugin, &nw, &nh));
        EXPECT_EQ (nw, w); // a fixed-size editor keeps its size
        EXPECT_FALSE (gui->set_size (p.plugin, w + 100, h + 40));
    }

    EXPECT_TRUE (gui->set_scale (p.plugin, 2.0));
    std::uint32_t sw = 0, sh = 0;
    gui->get_size (p.plugin, &sw, &sh);
    EXPECT_NEAR ((double) sw, 2.0 * w, 2.0 * 100 + 2.0);
    EXPECT_FALSE (gui->set_scale (p.plugin, 0.0));

    EXPECT_TRUE (gui->hide (p.plugin));
    gui->destroy (p.plugin);
    for (int i = 0; i < 5; ++i)
        p.pumpTimers();
    EXPECT_EQ (childWindows(), 0);
    EXPECT_FALSE (gui->get_size (p.plugin, &w, &h));

    // A second editor after the first has gone.
    ASSERT_TRUE (gui->create (p.plugin, "x11", false));
    ASSERT_TRUE (gui->set_parent (p.plugin, &window));
    p.pumpTimers();
    gui->destroy (p.plugin);
    EXPECT_EQ (errorsOnHostDisplay, 0);
}

// The size the user leaves the editor at is the instance's: closing and
// reopening the editor, or the project, brings it back.
TEST_F (ClapGui, ReopensAtTheSizeTheUserLeft)
{
    PluginInstance p (library, BRANDLE_CLAP_ID);
    const auto* gui = p.extension<clap_plugin_gui_t> (clapabi::ids::gui);
    ASSERT_NE (gui, nullptr);
    clap_window_t window {};
    window.api = "x11";
    window.x11 = parent;
    const auto openedSize = [&] (PluginInstance& instance) {
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE (gui->create (instance.plugin, "x11", false));
        EXPECT_TRUE (gui->set_parent (instance.plugin, &window));
        EXPECT_TRUE (gui->get_size (instance.plugin, &w, &h));
        return std::make_pair (w, h);
    };

    EXPECT_EQ (openedSize (p), std::make_pair (560u, 560u));
    std::uint32_t w = 800, h = 800;
    ASSERT_TRUE (gui->adjust_size (p.plugin, &w, &h));
    ASSERT_TRUE (gui->set_size (p.plugin, w, h));
    gui->destroy (p.plugin);
    EXPECT_EQ (openedSize (p), std::make_pair (800u, 800u));
    gui->destroy (p.plugin);

    PluginInstance reopened (library, BRANDLE_CLAP_ID);
    ASSERT_TRUE (loadState (reopened.plugin, saveState (p.plugin), 4096));
    EXPECT_EQ (openedSize (reopened), std::make_pair (800u, 800u));
    gui->destroy (reopened.plugin);
    for (int i = 0; i < 5; ++i)
        p.pumpTimers();
    EXPECT_EQ (errorsOnHostDisplay, 0);
}

// Keys act in the embedded editor from the moment it shows, and a typed value
// reaches the host as the parameter's new value at its next flush.
TEST_F (ClapGui, TypedValuesReachTheHost)
{
    PluginInstance p (library, BRANDLE_CLAP_ID);
    const auto* gui = p.extension<clap_plugin_gui_t> (clapabi::ids::gui);
    ASSERT_NE (gui, nullptr);
    const clap_id drive = paramsOf (p).idOf ("Drive");
    ASSERT_TRUE (gui->create (p.plugin, "x11", false));
    clap_window_t window {};
    window.api = "x11";
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (p.plugin, &window));
    ASSERT_TRUE (gui->show (p.plugin));
    x_testing::XUser user (display, [&] { p.pumpTimers(); });
    user.idleFor (600);

    // The value as the host hears it: what its flush brings out.
    const auto flushedDrive = [&] {
        EventLists events;
        p.flush (events);
        double value = -1.0;
        for (const auto& e : events.output)
            if (e.type == clapabi::event::paramValue && e.paramId == drive)
                value = e.value;
        return value;
    };
    constexpr int size = 560, enterValueItem = 0;
    user.pointer (700, 700); // beside the editor, in the host's window
    user.keys ({ XK_Tab, XK_Up });
    ASSERT_TRUE (user.waitUntil ([&] { return valueOf (p, drive) > 0.0; })) << "Tab and Up reached no one";
    ASSERT_TRUE (user.chooseFromKeyboardMenu (enterValueItem, size, size)) << "Shift+F10 opened no menu";
    user.keys ({ XK_4, XK_2, XK_Return });
    std::vector<double> heard;
    EXPECT_TRUE (user.waitUntil ([&] {
        if (const double v = flushedDrive(); v >= 0.0)
            heard.push_back (v);
        return ! heard.empty() && std::abs (heard.back() - 0.42) < 1.0e-6; // 42 %
    })) << "the host heard " << (heard.empty() ? -1.0 : heard.back()) << ", in " << p.host.flushRequests << " flush requests";
    gui->destroy (p.plugin);
    EXPECT_EQ (errorsOnHostDisplay, 0);
}
