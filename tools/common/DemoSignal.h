#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tools
{
// A short stereo piece the project makes itself, for demos and snapshots:
// a plucked bass line, drum-like noise bursts and a sustained chord, peaking
// at -3 dBFS. The same samples on every run.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds);
} // namespace tools
