#include "Ui.h"

#include <lv2/instance-access/instance-access.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cmath>
#include <cstring>

namespace juce
{
// Defined by JUCE's Linux messaging; dispatches one batch of pending work.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lv2juce
{
namespace
{
// The host calls idle on its UI thread, which is the framework's message
// thread while an editor is open: the window system's events, then the
// framework's own messages (timers, repaints). Every callback runs, readable
// or not: the window system may already hold events it read from its socket,
// and the framework's callbacks return at once when there is nothing to do.
void runMessageLoopOnce()
{
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace

Ui::Ui (Plugin& p, LV2UI_Write_Function w, LV2UI_Controller c, void* parentWindow, const LV2UI_Resize* r, const LV2UI_Touch* t)
    : plugin (p), write (w), controller (c), hostResize (r), hostTouch (t)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const juce::MessageManagerLock lock;
    // One editor per instance: a second UI would share (and later delete) the first one's.
    if (plugin.getProcessor().getActiveEditor() != nullptr)
        return;
    plugin.readControlsBeforeFirstRun(); // an editor opened before playback shows the host's values
    editor.reset (plugin.getProcessor().createEditorIfNeeded());
    if (editor == nullptr)
        return;
    editor->setVisible (true);
    editor->addToDesktop (parentWindow != nullptr ? 0 : juce::ComponentPeer::windowHasTitleBar, parentWindow);
    editor->addComponentListener (this);
    plugin.getProcessor().addListener (this);
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, editor->getWidth(), editor->getHeight());
}

Ui::~Ui()
{
    if (editor == nullptr)
        return;
    const juce::MessageManagerLock lock;
    plugin.getProcessor().removeListener (this);
    editor->removeComponentListener (this);
    editor.reset();
}

LV2UI_Widget Ui::widget() const
{
    return editor != nullptr ? reinterpret_cast<LV2UI_Widget> (editor->getWindowHandle()) : nullptr;
}

bool Ui::isOurs (int index) const noexcept { return index >= 0 && index < (int) plugin.controls().size(); }

// The host's control values, as it shows them. The processor takes a new one
// on its next block, and the editor follows the processor; before the first
// block the processor takes it at once, so the editor agrees with the host
// from the start. A value the processor has already read and kept its own
// over (a project whose state came without port values) is out of date: the
// host is told the real one.
void Ui::portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    const int index = (int) port - (int) PortLayout::firstParameter;
    if (! isOurs (index) || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;
    float value;
    std::memcpy (&value, buffer, sizeof value);
    if (! plugin.hasRun())
    {
        plugin.takeHostValue ((size_t) index, value);
        return;
    }
    if (write == nullptr)
        return;
    const auto& control = plugin.controls()[(size_t) index];
    const float current = control.parameter->getValue();
    if (! plugin.hasRead ((size_t) index, value) || control.normalisedOf (value) == current)
        return;
    const float plain = control.plainOf (current);
    write (controller, port, sizeof (float), 0, &plain);
}

int Ui::idle()
{
    runMessageLoopOnce();
    return 0;
}

int Ui::resize (int width, int height)
{
    if (editor == nullptr)
        return 1;
    const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
    int w = width, h = height;
    if (const auto* c = editor->getConstrainer())
    {
        w = juce::jlimit (c->getMinimumWidth(), std::max (c->getMinimumWidth(), c->getMaximumWidth()), w);
        h = juce::jlimit (c->getMinimumHeight(), std::max (c->getMinimumHeight(), c->getMaximumHeight()), h);
    }
    editor->setSize (w, h);
    return 0;
}

void Ui::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Changes the adapter applies for the host are the host's own news.
    if (Plugin::applyingHostValues || ! isOurs (index) || write == nullptr
        || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    const float plain = plugin.controls()[(size_t) index].plainOf (value);
    write (controller, PortLayout::firstParameter + (std::uint32_t) index, sizeof (float), 0, &plain);
}

void Ui::touch (int index, bool grabbed)
{
    if (isOurs (index) && hostTouch != nullptr && hostTouch->touch != nullptr)
        hostTouch->touch (hostTouch->handle, PortLayout::firstParameter + (std::uint32_t) index, grabbed);
}

void Ui::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) { touch (index, true); }
void Ui::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) { touch (index, false); }

// The editor resized itself (its corner resizer): the host's window follows.
void Ui::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized && ! resizingFromHost && hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, component.getWidth(), component.getHeight());
}

//==============================================================================
namespace
{
Ui& of (LV2UI_Handle h) { return *static_cast<Ui*> (h); }

const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle h) { return of (h).idle(); } };
const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle h, int w, int ht) { return of (h).resize (w, ht); } };

std::string uiUri() { return std::string (product().uri) + ":UI"; }
} // namespace

const LV2UI_Descriptor Ui::descriptor {
    [] {
        static const std::string uri = uiUri();
        return uri.c_str();
    }(),
    [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
        LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        auto* instance = static_cast<Plugin*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
        if (instance == nullptr || widget == nullptr || pluginUri == nullptr || std::strcmp (pluginUri, product().uri) != 0)
            return nullptr;
        auto ui = std::make_unique<Ui> (*instance, write, controller, const_cast<void*> (findFeature (features, LV2_UI__parent)),
                                        static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                        static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)));
        if (! ui->isValid())
            return nullptr;
        *widget = ui->widget();
        return ui.release();
    },
    [] (LV2UI_Handle h) { delete &of (h); },
    [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        of (h).portEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void* {
        if (uri == nullptr)
            return nullptr;
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        return nullptr;
    },
};
} // namespace lv2juce
