#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Tells the host every parameter's value again once the plug-in has run a
// couple of blocks after a state load. An LV2 host learns parameter values
// only from the messages the plug-in sends with a block, and the wrapper sends
// each change once; a host that runs one block after a restore and drops its
// output (to measure latency, as Ardour does on reopening a project) would
// otherwise never hear the restored values.
class ValueAnnouncer : private juce::Timer
{
public:
    // Blocks run after a load before the values are announced again.
    static constexpr int blocksBeforeAnnouncing = 2;

    // enabled: only the formats whose hosts need it pay for the timer.
    ValueAnnouncer (juce::AudioProcessor& processor, bool enabled);
    ~ValueAnnouncer() override;

    void stateLoaded() noexcept;
    // Audio thread; lock-free.
    void blockProcessed() noexcept;

private:
    static constexpr int idle = -1;

    void timerCallback() override;

    juce::AudioProcessor& processor;
    std::atomic<int> blocksToWait { idle };
};
