/*
 * Gives tests a parameter tree without the real plug-in, and a way to count edits. A layout, for
 * example the single choice parameter from choiceLayout, is passed to TestProcessor, which builds
 * its tree from it. A GestureCounter is added as a listener to a parameter and has to be removed
 * before it is destroyed.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv_testing
{
// The smallest processor an editor or a control can sit on, with a value tree
// made from the given parameters.
struct TestProcessor : juce::AudioProcessor
{
    // A layout can be moved but not copied, hence by value and std::move. The tree adds the
    // parameters to this processor and has no undo manager.
    explicit TestProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout = {})
        : state (*this, nullptr, "STATE", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Brandle"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// The parameter starts at the first choice, and its display name stays "Page" whatever id is
// passed.
inline juce::AudioProcessorValueTreeState::ParameterLayout choiceLayout (const juce::StringArray& choices,
                                                                         const char* id = "page")
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, "Page", choices, 0));
    return layout;
}

// Counts the gestures a parameter reports, as a host hears them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    // The conditional yields the member itself, not a copy, so one complete gesture adds one to
    // each count.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};
} // namespace kv_testing
