#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

// The last finite value of each parameter. A host can set a value that is not
// a number; what is saved then is the value the user last had.
class LastGoodValues : private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit LastGoodValues (juce::AudioProcessorValueTreeState& state);
    ~LastGoodValues() override;

    // 0 for an unknown id.
    float of (const juce::String& id) const;

private:
    // Any thread, the audio thread included: a lookup and an atomic store.
    void parameterChanged (const juce::String& id, float value) override;

    juce::AudioProcessorValueTreeState& state;
    std::map<juce::String, std::atomic<float>> values; // its keys are fixed at construction
};
