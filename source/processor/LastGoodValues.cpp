/*
 * Seeds a map with each ranged parameter's default in plain units, then lets parameter callbacks
 * overwrite entries with finite values for of() to read.
 */
#include "LastGoodValues.h"

#include <cmath>

LastGoodValues::LastGoodValues (juce::AudioProcessorValueTreeState& s) : state (s)
{
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float value = ranged->convertFrom0to1 (ranged->getDefaultValue());
            // An atomic can be neither copied nor moved, so it is constructed in place inside the
            // map node.
            values.emplace (std::piecewise_construct, std::forward_as_tuple (ranged->paramID),
                            std::forward_as_tuple (value));
            state.addParameterListener (ranged->paramID, this);
        }
}

LastGoodValues::~LastGoodValues()
{
    for (const auto& entry : values)
        state.removeParameterListener (entry.first, this);
}

float LastGoodValues::of (const juce::String& id) const
{
    const auto it = values.find (id);
    return it != values.end() ? it->second.load (std::memory_order_relaxed) : 0.0f;
}

void LastGoodValues::parameterChanged (const juce::String& id, float value)
{
    // NaN or infinity leaves the stored value standing: after 40, then NaN, of() still returns 40.
    if (! std::isfinite (value))
        return;
    if (const auto it = values.find (id); it != values.end())
        it->second.store (value, std::memory_order_relaxed);
}
