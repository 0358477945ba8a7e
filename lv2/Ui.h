#pragma once

#include "Plugin.h"

#include <lv2/ui/ui.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace lv2juce
{
// The processor's editor as an X11 UI in the host's window. It reaches the
// processor through the host's instance access, and tells the host of the
// user's changes the standard way: control port writes and touch gestures.
class Ui : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    static const LV2UI_Descriptor descriptor;

    Ui (Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
        const LV2UI_Resize* hostResize, const LV2UI_Touch* touch);
    ~Ui() override;

    bool isValid() const noexcept { return editor != nullptr; }
    LV2UI_Widget widget() const;
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    int idle();
    int resize (int width, int height);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void touch (int index, bool grabbed);
    bool isOurs (int index) const noexcept;

    FrameworkUse framework;
    Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* hostTouch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingFromHost = false;

    JUCE_DECLARE_NON_COPYABLE (Ui)
};
} // namespace lv2juce
