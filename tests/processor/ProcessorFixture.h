/*
 * Gives each test its own processor with a probe on it, a MIDI buffer, and helpers that make noise
 * and play it through. A test sets its parameters, calls prepare, then passes buffers to process
 * or bypass, which work in place and overwrite what they are given. The free functions act on any
 * processor, the fixture's or a test's own.
 */
#pragma once

#include "ProcessorProbe.h"
#include "TestPlayHead.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace processor_testing
{
constexpr double rate = 48000.0;

inline void setPlain (BrandleProcessor& p, const char* id, float plain) { p.setPlain (id, plain); }

// The drive the processor hands its stages once no ramp runs.
inline float driveOf (BrandleProcessor& p) { return 0.01f * p.parameters.getRawParameterValue ("drive")->load(); }

// Writes a raw value the way a misbehaving host or a damaged automation lane might.
inline void setRaw (BrandleProcessor& p, const char* id, float raw) { p.parameters.getRawParameterValue (id)->store (raw); }

struct ProcessorFixture : ::testing::Test
{
    BrandleProcessor processor;
    // Declared after the processor, since it binds a reference to it and members are built in
    // order of declaration.
    BrandleProcessorProbe probe { processor };
    juce::MidiBuffer midi;
    int blockSize = 512;

    void prepare (int block = 512, int channels = 2)
    {
        blockSize = block;
        // A processor starts in stereo, so mono has to be set before prepareToPlay.
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor.setBusesLayout (mono));
        }
        processor.prepareToPlay (rate, block);
    }

    juce::AudioBuffer<float> signal (int samples, int seed = 11, int channels = 2)
    {
        return testing_signals::pinkNoise (channels, samples, 0.15f, seed);
    }

    void process (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); }
    void bypass (juce::AudioBuffer<float>& b) { processor.processBlockBypassed (b, midi); }
};
} // namespace processor_testing
