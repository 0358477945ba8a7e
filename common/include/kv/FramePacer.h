#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{
// The clock of whatever moves on an editor, run from its window's own screen
// refresh, which the framework ticks anyway: it adds no timer and no wake-up of
// its own. While `frame` reports that something moved it is called at up to
// `frameHz`; once nothing has moved for `framesBeforeRest` frames it drops to a
// watch of `watchHz`. At rest, `quickCheck` (cheap: no calls to the window
// system) is asked on every refresh, so that sound or a changed value brings the
// frame rate back within one refresh; wake() does the same from an event (the
// pointer moving over the editor).
class FramePacer
{
public:
    static constexpr int watchHz = 10, framesBeforeRest = 30;

    FramePacer (juce::Component& owner, int frameHz, std::function<bool()> frame,
                std::function<bool()> quickCheck = nullptr);

    void start();
    void stop();
    void wake();

    bool isResting() const noexcept { return running && stillFrames >= framesBeforeRest; }

    // One refresh of the screen at a time in milliseconds (tests drive the clock themselves).
    void refresh (double nowMs);

private:
    void runFrame (double nowMs);

    const int frameHz;
    std::function<bool()> frame, quickCheck;
    bool running = false;
    int stillFrames = 0;
    double lastFrameMs = -1.0e9;
    juce::VBlankAttachment vblank;
};
} // namespace kv
