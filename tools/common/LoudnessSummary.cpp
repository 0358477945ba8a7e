#include "LoudnessSummary.h"

#include <cmath>

namespace tools
{
LoudnessSummary::LoudnessSummary (double sampleRate, int channels)
    : weighting (zr::kweighting::designAt (sampleRate)), states ((size_t) channels), sums ((size_t) channels)
{
    for (auto& s : states)
        s.fill (0.0f);
}

void LoudnessSummary::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int c = 0; c < (int) states.size() && c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (x[i]));
            const float z = zr::kweighting::process (weighting.shelf, weighting.highPass, x[i], states[(size_t) c].data());
            sums[(size_t) c] += double (z) * z;
        }
    }
    frames += numSamples;
}

float LoudnessSummary::peakDb() const { return juce::Decibels::gainToDecibels (peak, -200.0f); }

float LoudnessSummary::loudnessLufs() const
{
    double power = 0.0;
    for (double s : sums)
        power += frames > 0 ? s / double (frames) : 0.0;
    return power > 0.0 ? float (-0.691 + 10.0 * std::log10 (power)) : -200.0f;
}

juce::String LoudnessSummary::describe() const
{
    return "peak " + juce::String (peakDb(), 1) + " dBFS, " + juce::String (loudnessLufs(), 1) + " LUFS";
}
} // namespace tools
