#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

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

// A sine of the given peak level, the same on every channel.
juce::AudioBuffer<float> sine (int channels, int samples, double hz, double sampleRate, float level);

// K-weighted RMS of one channel's range, from a zero filter state.
double kWeightedRms (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start, int length);

double toDb (double gain);

// The windowed spectrum of the last 2^order samples of a channel,
// scaled so that a full-scale sine reads 1 at its bin.
struct Spectrum
{
    Spectrum (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int order = 15);
    // The largest magnitude within a bin of a frequency, in dB re full scale.
    double levelDb (double hz) const;
    // Where a component at hz lands after sampling at the rate.
    double foldedHz (double hz) const;
    // The loudest harmonic of a tone (up to the 15th) that lies above half
    // the rate and folds back below it, in dB re full scale.
    double worstFoldedHarmonicDb (double toneHz) const;

    double rate;
    std::vector<float> magnitudes;
};

// Where the first non-finite or subnormal sample is, for failure messages ("" when none).
std::string firstBadSample (const juce::AudioBuffer<float>& buffer);

// True when every sample of the buffer is a finite, normal-or-zero number.
bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer);
} // namespace testing_signals
