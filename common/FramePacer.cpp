#include "kv/FramePacer.h"

namespace kv
{
namespace
{
// A refresh this close to the next frame's time runs it: screens refresh at
// 59.9 Hz as often as at 60.
constexpr double slackMs = 2.0;
} // namespace

FramePacer::FramePacer (juce::Component& owner, int hz, std::function<bool()> f, std::function<bool()> check)
    : frameHz (hz),
      frame (std::move (f)),
      quickCheck (std::move (check)),
      vblank (&owner, [this] { refresh (juce::Time::getMillisecondCounterHiRes()); })
{
}

void FramePacer::start()
{
    running = true;
    stillFrames = 0;
}

void FramePacer::stop() { running = false; }

void FramePacer::wake() { stillFrames = 0; }

void FramePacer::refresh (double nowMs)
{
    if (! running)
        return;
    const double period = 1000.0 / (isResting() ? watchHz : frameHz);
    if (nowMs - lastFrameMs >= period - slackMs || (isResting() && quickCheck != nullptr && quickCheck()))
        runFrame (nowMs);
}

void FramePacer::runFrame (double nowMs)
{
    lastFrameMs = nowMs;
    if (frame != nullptr && frame())
        stillFrames = 0;
    else if (stillFrames < framesBeforeRest)
        ++stillFrames;
}
} // namespace kv
