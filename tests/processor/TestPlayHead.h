#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace processor_testing
{
// A host play head that reports whatever time the test sets (or none), and
// whether the transport plays.
struct TestPlayHead : juce::AudioPlayHead
{
    std::optional<juce::int64> time;
    bool playing = false;
    double rate = 48000.0; // for the time in seconds, which some formats carry instead
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (time)
        {
            info.setTimeInSamples (*time);
            info.setTimeInSeconds (double (*time) / rate);
        }
        info.setIsPlaying (playing);
        return info;
    }
};
} // namespace processor_testing
