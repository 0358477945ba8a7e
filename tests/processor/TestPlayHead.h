#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace processor_testing
{
// A host play head that reports whatever time the test sets (or none).
struct TestPlayHead : juce::AudioPlayHead
{
    std::optional<juce::int64> time;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (time)
            info.setTimeInSamples (*time);
        return info;
    }
};
} // namespace processor_testing
