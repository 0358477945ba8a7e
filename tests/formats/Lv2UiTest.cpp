// Opens the built LV2 plug-in's editor the way a host embeds it (in a window
// of the host's, driven by the host's idle calls), clicks and drags it with
// the X server's test extension, and reads what the host is told.
#include "Lv2Fixture.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "XUser.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr std::uint32_t drivePort = 4, pagePort = 6;

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& ids = *static_cast<std::map<std::string, LV2_URID>*> (handle);
    return ids.try_emplace (uri, LV2_URID (ids.size() + 1)).first->second;
}

// What the host hears from the editor.
struct HostSide
{
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    int width = 0, height = 0;

    bool wrote (std::uint32_t port, float value) const
    {
        for (const auto& [p, v] : writes)
            if (p == port && v == value)
                return true;
        return false;
    }
};

struct Lv2Ui : Lv2Fixture
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { &ids, &mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* pluginFeatures[2] { &mapFeature, nullptr };
    LilvInstance* instance = nullptr;
    std::vector<float> ports;
    std::vector<std::vector<float>> audio = std::vector<std::vector<float>> (4, std::vector<float> (256));

    Display* display = nullptr;
    Window parent = 0;
    HostSide host;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    std::optional<x_testing::XUser> user; // turning the host's idle calls
    bool connectControls = true, runInSetUp = true; // as a host that has played before the editor opens

    // Audio to the first four ports and the control values to the control
    // ports; the transport (an atom port) stays unconnected, which it may.
    void connect (LilvInstance* to, std::vector<std::vector<float>>& buffers, std::vector<float>& values, bool controls = true)
    {
        LilvNode* control = lilv_new_uri (world, LV2_CORE__ControlPort);
        for (std::uint32_t i = 0; i < values.size(); ++i)
        {
            const bool isControl = lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, i), control);
            if (i < 4)
                lilv_instance_connect_port (to, i, buffers[i].data());
            else if (isControl && controls)
                lilv_instance_connect_port (to, i, &values[i]);
        }
        lilv_node_free (control);
    }

    void SetUp() override
    {
        Lv2Fixture::SetUp();
        instance = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
        ASSERT_NE (instance, nullptr);
        ports.resize (lilv_plugin_get_num_ports (plugin));
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, ports.data());
        connect (instance, audio, ports, connectControls);
        lilv_instance_activate (instance);
        if (runInSetUp)
            lilv_instance_run (instance, 256);

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X server";
        // The window manager's names, which a desktop (and any toolkit a host
        // is built on) has made known before a plug-in's window appears.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL" })
            XInternAtom (display, name, False);
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 800, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        user.emplace (display, [this] {
            if (ui != nullptr)
                idleInterface->idle (ui);
        });
    }

    void TearDown() override
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        Lv2Fixture::TearDown();
    }

    void openEditor()
    {
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        const LilvUI* lilvUi = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (lilvUi)), nullptr);
        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (lilvUi));
        lilv_uis_free (uis);
        void* library = dlopen (path, RTLD_NOW); // the plug-in's own, already loaded
        lilv_free (path);
        ASSERT_NE (library, nullptr) << dlerror();
        using Entry = const LV2UI_Descriptor* (*) (std::uint32_t);
        auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr);
        uiDescriptor = entry (0);
        ASSERT_NE (uiDescriptor, nullptr);
        ASSERT_EQ (uiDescriptor->URI, uiUri);
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idleInterface, nullptr);

        static LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int w, int ht) {
                                        static_cast<HostSide*> (h)->width = w;
                                        static_cast<HostSide*> (h)->height = ht;
                                        return 0;
                                    } };
        static LV2UI_Touch touch { nullptr, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                                      static_cast<HostSide*> (h)->touches.emplace_back (port, grabbed);
                                  } };
        resize.handle = touch.handle = &host;
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        LV2_Feature touchFeature { LV2_UI__touch, &touch };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] { &mapFeature, &access, &parentFeature, &resizeFeature, &touchFeature, &idleFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        const auto write = [] (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
            if (format == 0 && size == sizeof (float))
                static_cast<HostSide*> (c)->writes.emplace_back (port, *static_cast<const float*> (buffer));
        };
        ui = uiDescriptor->instantiate (uiDescriptor, BRANDLE_LV2_URI, "", write, &host, &widget, features);
        ASSERT_NE (ui, nullptr);
        EXPECT_NE (widget, nullptr);
        user->idleFor (600);
    }
};
} // namespace

TEST_F (Lv2Ui, OpensAtItsDesignSizeAndFollowsTheHostWithoutEchoes)
{
    openEditor();
    EXPECT_EQ (host.width, 560);
    EXPECT_EQ (host.height, 560);

    // The host's own control changes arrive through port_event; the editor shows
    // them and does not send them back.
    const float page = 2.0f;
    uiDescriptor->port_event (ui, pagePort, sizeof (float), 0, &page);
    user->idleFor (200);
    EXPECT_TRUE (host.writes.empty());

    // A second editor for the same instance is refused rather than sharing the first.
    LV2UI_Widget widget = nullptr;
    LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    const LV2_Feature* features[] { &mapFeature, &access, nullptr };
    EXPECT_EQ (uiDescriptor->instantiate (uiDescriptor, BRANDLE_LV2_URI, "", nullptr, &host, &widget, features), nullptr);
}

TEST_F (Lv2Ui, ClicksAndDragsReachTheHostAsPortWritesInsideGestures)
{
    openEditor();
    // The page's word "Medium" on the face's band.
    user->click (260, 524);
    EXPECT_TRUE (user->waitUntil ([&] { return host.wrote (pagePort, 1.0f); })) << host.writes.size() << " writes";

    // The drive knob, dragged upwards.
    host.writes.clear();
    host.touches.clear();
    user->pointer (270, 125);
    user->pointer (270, 125, 1, true);
    for (int y = 120; y >= 60; y -= 10)
        user->pointer (270, y);
    user->pointer (270, 60, 1, false);
    user->waitUntil ([&] { return host.touches.size() >= 2; }); // the gesture's end
    ASSERT_FALSE (host.writes.empty());
    EXPECT_EQ (host.writes.back().first, drivePort);
    EXPECT_GT (host.writes.back().second, 0.0f);
    const std::vector<std::pair<std::uint32_t, bool>> gesture { { drivePort, true }, { drivePort, false } };
    EXPECT_EQ (host.touches, gesture);
}

// A project saved before the parameters were ports holds the plug-in's state
// alone: the host's controls start at their defaults while the plug-in plays
// the state. Opening the editor tells the host the values it plays.
TEST_F (Lv2Ui, OpeningTheEditorBringsTheHostsControlsUpToAStateWithoutPortValues)
{
    std::vector<float> otherPorts = ports;
    otherPorts[drivePort] = 80.0f;
    otherPorts[5] = 50.0f;
    otherPorts[pagePort] = 1.0f;
    LilvInstance* other = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
    ASSERT_NE (other, nullptr);
    connect (other, audio, otherPorts);
    lilv_instance_activate (other);
    lilv_instance_run (other, 256);
    LilvState* state = lilv_state_new_from_instance (plugin, other, &map, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, pluginFeatures);
    lilv_instance_deactivate (other);
    lilv_instance_free (other);
    ASSERT_NE (state, nullptr);
    lilv_state_restore (state, instance, nullptr, nullptr, 0, pluginFeatures);
    lilv_state_free (state);
    lilv_instance_run (instance, 256);

    openEditor();
    for (std::uint32_t port = drivePort; port <= pagePort; ++port) // as hosts do when a UI opens
        uiDescriptor->port_event (ui, port, sizeof (float), 0, &ports[port]);
    user->waitUntil ([&] { return host.wrote (drivePort, 80.0f) && host.wrote (5, 50.0f) && host.wrote (pagePort, 1.0f); });
    EXPECT_TRUE (host.wrote (drivePort, 80.0f));
    EXPECT_TRUE (host.wrote (5, 50.0f));
    EXPECT_TRUE (host.wrote (pagePort, 1.0f));
}

// A host that opens the editor before playback, and has not yet connected its
// control ports: the port events it sends are the values the editor shows
// and the plug-in then plays, with nothing sent back.
struct Lv2UiBeforePlayback : Lv2Ui
{
    Lv2UiBeforePlayback()
    {
        connectControls = false;
        runInSetUp = false;
    }
};

TEST_F (Lv2UiBeforePlayback, TheEditorTakesTheHostsValuesBeforeTheFirstRun)
{
    openEditor();
    std::vector<float> hostValues = ports;
    hostValues[drivePort] = 80.0f;
    hostValues[5] = 50.0f;
    hostValues[pagePort] = 1.0f;
    for (std::uint32_t port = drivePort; port <= pagePort; ++port)
        uiDescriptor->port_event (ui, port, sizeof (float), 0, &hostValues[port]);
    user->idleFor (100);
    EXPECT_TRUE (host.writes.empty());

    // It plays as an instance whose ports hold the host's values.
    LilvInstance* reference = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
    ASSERT_NE (reference, nullptr);
    auto referenceAudio = audio;
    connect (reference, referenceAudio, hostValues);
    lilv_instance_activate (reference);
    std::uint32_t seed = 5;
    bool same = true;
    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (auto& x : audio[(size_t) c])
            {
                seed = seed * 1664525u + 1013904223u;
                x = float (seed >> 8) / float (1u << 24) - 0.5f;
            }
        referenceAudio[0] = audio[0];
        referenceAudio[1] = audio[1];
        lilv_instance_run (instance, 256);
        lilv_instance_run (reference, 256);
        same = same && audio[2] == referenceAudio[2] && audio[3] == referenceAudio[3];
    }
    lilv_instance_deactivate (reference);
    lilv_instance_free (reference);
    EXPECT_TRUE (same);
}

// Keys act from the moment the editor opens and from the first click on a
// control, and a value typed into the box reaches the host: the embedded
// editor takes the keyboard from the host's window itself.
TEST_F (Lv2Ui, KeysAndTypedValuesReachTheHostFromAnEmbeddedEditor)
{
    constexpr std::uint32_t blendPort = 5;
    constexpr int driveX = 270, driveY = 125, blendX = 347, blendY = 272, badgeX = 520, badgeY = 520, size = 560,
                  enterValueItem = 0, faceTop = 380, faceBottom = 470;
    openEditor();
    user->pointer (700, 700); // beside the editor, in the host's window
    user->keys ({ XK_Tab, XK_Up });
    ASSERT_TRUE (user->waitUntil ([&] { return ! host.writes.empty(); })) << "Tab and Up in a freshly opened editor reached no one";
    EXPECT_EQ (host.writes.back().first, drivePort);

    // The host's window takes the keyboard (the user worked there); a click on
    // Blend brings it back to Blend, not to the control that had it before.
    XSetInputFocus (display, parent, RevertToParent, CurrentTime);
    user->idleFor (100);
    user->click (blendX, blendY);
    host.writes.clear();
    user->key (XK_Up);
    ASSERT_TRUE (user->waitUntil ([&] { return ! host.writes.empty(); })) << "Up after a click on Blend reached no one";
    EXPECT_EQ (host.writes.back().first, blendPort);

    // A host that takes the keyboard back as the click arrives (a GTK
    // embedder does): the control clicked still gets the keys.
    const auto clickAsTheHostTakesTheKeyboard = [&] (int x, int y)
    {
        user->pointer (x, y);
        XSetInputFocus (display, parent, RevertToParent, CurrentTime); // the editor sees all three in one turn
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        user->pointer (x, y);
    };
    clickAsTheHostTakesTheKeyboard (driveX, driveY);
    host.writes.clear();
    user->key (XK_Up);
    ASSERT_TRUE (user->waitUntil ([&] { return ! host.writes.empty(); })) << "Up after a click on Drive reached no one";
    EXPECT_EQ (host.writes.back().first, drivePort);

    // Tab right after a click moves the keyboard on, back to the control
    // that had it before the click.
    user->keys ({ XK_Tab, XK_Up });
    user->click (driveX, driveY);
    host.writes.clear();
    user->keys ({ XK_Tab, XK_Up });
    ASSERT_TRUE (user->waitUntil ([&] { return ! host.writes.empty(); })) << "Tab and Up after a click reached no one";
    EXPECT_EQ (host.writes.back().first, blendPort);

    // Drive's menu from the keyboard; its first item opens the box, which has the keyboard.
    user->click (driveX, driveY);
    ASSERT_TRUE (user->chooseFromKeyboardMenu (enterValueItem, size, size)) << "Shift+F10 opened no menu";
    host.writes.clear();
    user->keys ({ XK_4, XK_2, XK_Return });
    EXPECT_TRUE (user->waitUntil ([&] { return host.wrote (drivePort, 42.0f); })) << host.writes.size() << " writes";

    // Escape closes the box unapplied: what is typed after it goes nowhere.
    ASSERT_TRUE (user->chooseFromKeyboardMenu (enterValueItem, size, size)) << "Shift+F10 opened no menu the second time";
    host.writes.clear();
    user->keys ({ XK_9, XK_Escape, XK_7, XK_Return });
    user->settledScreen (size, size);
    EXPECT_TRUE (host.writes.empty()) << "wrote " << host.writes.back().second;

    // The about panel that a click on the badge opens has the keyboard: Escape
    // closes it. Watched on a band of the face with no control in it.
    const auto face = [&]
    {
        const auto pixels = user->screen (size, size);
        return std::vector<unsigned long> (pixels.begin() + faceTop * size, pixels.begin() + faceBottom * size);
    };
    user->pointer (700, 700);
    user->settledScreen (size, size);
    const auto closed = face();
    clickAsTheHostTakesTheKeyboard (badgeX, badgeY);
    ASSERT_TRUE (user->waitUntil ([&] { return face() != closed; })) << "a click on the badge opened nothing";
    user->key (XK_Escape);
    EXPECT_TRUE (user->waitUntil ([&] { return face() == closed; })) << "Escape left the about panel open";
}
