// The editor embedded into a host's Win32 window, as a Windows host does it
// (run under Wine in the Windows build).
#include "TestHost.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace clap_testing;

namespace
{
// A host's top-level window for the editor.
class HostWindow
{
public:
    HostWindow()
    {
        WNDCLASSA type {};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA (nullptr);
        type.lpszClassName = "BrandleTestHostWindow";
        RegisterClassA (&type); // fails harmlessly when already registered
        handle = CreateWindowExA (0, type.lpszClassName, "Host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                  1000, 1000, nullptr, nullptr, type.hInstance, nullptr);
    }
    ~HostWindow() { DestroyWindow (handle); }

    HWND editor() const { return GetWindow (handle, GW_CHILD); }

    HWND handle = nullptr;
};

SIZE clientSize (HWND window)
{
    RECT r {};
    GetClientRect (window, &r);
    return { r.right - r.left, r.bottom - r.top };
}

struct ClapWin32Gui : ::testing::Test
{
    PluginLibrary library { BRANDLE_CLAP_PATH };
    HostWindow host;

    void SetUp() override
    {
        ASSERT_NE (library.entry(), nullptr) << library.error;
        ASSERT_NE (host.handle, nullptr);
    }

    // The host's loop turns until `done` holds, for up to 30 s.
    template <typename Condition>
    static bool pumpUntil (PluginInstance& p, Condition done)
    {
        for (int i = 0; i < 3000 && ! done(); ++i)
        {
            p.pumpTimers();
            Sleep (10);
        }
        return done();
    }
};
} // namespace

TEST_F (ClapWin32Gui, EmbedsResizesAndDestroysTheEditor)
{
    PluginInstance p (library, BRANDLE_CLAP_ID);
    ASSERT_TRUE (p.valid());
    const auto* gui = p.extension<clap_plugin_gui_t> (clapabi::ids::gui);
    ASSERT_NE (gui, nullptr);

    ASSERT_TRUE (expectEmbeddedEditorIn (p, "win32", "x11"));
    EXPECT_TRUE (gui->set_scale (p.plugin, 1.0));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p.plugin, &w, &h));

    clap_window_t window {};
    window.api = "win32";
    EXPECT_FALSE (gui->set_parent (p.plugin, &window)); // no window given
    window.win32 = host.handle;
    ASSERT_TRUE (gui->set_parent (p.plugin, &window));
    EXPECT_TRUE (gui->show (p.plugin));
    ASSERT_TRUE (pumpUntil (p, [&] { return host.editor() != nullptr && IsWindowVisible (host.editor()); }))
        << "no visible editor window inside the host's";
    EXPECT_EQ (clientSize (host.editor()).cx, (LONG) w);
    EXPECT_EQ (clientSize (host.editor()).cy, (LONG) h);

    // The host resizes the editor through adjust_size and set_size.
    ASSERT_TRUE (gui->can_resize (p.plugin));
    std::uint32_t nw = w + 140, nh = h + 140;
    ASSERT_TRUE (gui->adjust_size (p.plugin, &nw, &nh));
    ASSERT_TRUE (gui->set_size (p.plugin, nw, nh));
    EXPECT_TRUE (pumpUntil (p, [&] {
        const auto s = clientSize (host.editor());
        return s.cx == (LONG) nw && s.cy == (LONG) nh;
    })) << "the editor's window is " << clientSize (host.editor()).cx << " x " << clientSize (host.editor()).cy;

    EXPECT_TRUE (gui->hide (p.plugin));
    gui->destroy (p.plugin);
    EXPECT_TRUE (pumpUntil (p, [&] { return host.editor() == nullptr; })) << "the editor's window outlived it";
    EXPECT_FALSE (gui->get_size (p.plugin, &w, &h));

    // A second editor after the first has gone.
    ASSERT_TRUE (gui->create (p.plugin, "win32", false));
    ASSERT_TRUE (gui->set_parent (p.plugin, &window));
    EXPECT_TRUE (pumpUntil (p, [&] { return host.editor() != nullptr; }));
    gui->destroy (p.plugin);
}
