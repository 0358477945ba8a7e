#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// The framework's linear smoother with two rules of its own for new targets: a
// target approximately equal to the current one starts no ramp, and a target
// that is not a finite number is ignored, so bad automation never reaches audio.
class LinearSmoother : public juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>
{
public:
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
               || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    void setTarget (float value) noexcept
    {
        if (! std::isfinite (value) || approximatelyEqual (value, getTargetValue()))
            return;
        rampStart = getCurrentValue();
        setTargetValue (value);
        rampLength = countdown;
    }

    // Where the ramp stands, worked out from its start rather than summed
    // step by step: the same bits however the ramp was skipped through.
    float valueOnRamp() const noexcept
    {
        if (countdown <= 0 || rampLength <= 0)
            return getCurrentValue();
        return rampStart + (target - rampStart) * (float (rampLength - countdown) / float (rampLength));
    }

private:
    float rampStart = 0.0f;
    int rampLength = 0;
};
