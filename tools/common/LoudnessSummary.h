#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "stages/KWeighting.h"

#include <vector>

namespace tools
{
// Peak and ungated K-weighted loudness of a stream of blocks.
class LoudnessSummary
{
public:
    LoudnessSummary (double sampleRate, int channels);

    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    float peakDb() const;
    float loudnessLufs() const;
    juce::String describe() const; // "peak -3.1 dBFS, -17.9 LUFS"

private:
    zr::kweighting::Coefficients weighting;
    std::vector<std::array<float, 4>> states;
    std::vector<double> sums;
    juce::int64 frames = 0;
    float peak = 0.0f;
};
} // namespace tools
