#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace testing_signals
{
// Seeded pink-ish noise (three-pole filter) scaled to the given RMS, the same on every channel.
juce::AudioBuffer<float> pinkNoise (int channels, int samples, float rms, int seed = 2024);

// Seeded programme-like stereo with independent channels: pink noise and a low
// tone under hits that decay, struck at different times on each channel.
// Peaks at 0.9 (-1 dBFS).
juce::AudioBuffer<float> programme (double sampleRate, double seconds, int seed = 5);

// Seeded white noise of the given peak level, independent per channel.
juce::AudioBuffer<float> whiteNoise (int channels, int samples, float level, int seed = 1);

// K-weighted RMS of one channel's range, from a zero filter state.
double kWeightedRms (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start, int length);

double toDb (double gain);

// Where the first non-finite or subnormal sample is, for failure messages ("" when none).
std::string firstBadSample (const juce::AudioBuffer<float>& buffer);

// True when every sample of the buffer is a finite, normal-or-zero number.
bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer);
} // namespace testing_signals
