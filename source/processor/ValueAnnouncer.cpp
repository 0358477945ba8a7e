/*
 * Repeats the parameter values to their listeners after a countdown shared between threads:
 * stateLoaded sets it to 2, blockProcessed takes one off, and the 50 ms timer announces at 0 and
 * returns it to idle.
 */
#include "ValueAnnouncer.h"

namespace
{
constexpr int pollMilliseconds = 50;
}

ValueAnnouncer::ValueAnnouncer (juce::AudioProcessor& p, bool enabled) : processor (p)
{
    if (enabled)
        startTimer (pollMilliseconds);
}

ValueAnnouncer::~ValueAnnouncer() { stopTimer(); }

void ValueAnnouncer::stateLoaded() noexcept
{
    if (isTimerRunning())
        blocksToWait.store (blocksBeforeAnnouncing);
}

void ValueAnnouncer::blockProcessed() noexcept
{
    int remaining = blocksToWait.load (std::memory_order_relaxed);
    // If a load restarts the count after it was read as 1, the exchange fails and the fresh 2
    // stands.
    if (remaining > 0)
        blocksToWait.compare_exchange_strong (remaining, remaining - 1);
}

void ValueAnnouncer::timerCallback()
{
    int due = 0;
    if (! blocksToWait.compare_exchange_strong (due, idle))
        return;
    // The wrapper forwards each notification to the host with its next block.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
