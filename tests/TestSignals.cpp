#include "TestSignals.h"

#include "stages/KWeighting.h"

#include <cmath>

namespace testing_signals
{
juce::AudioBuffer<float> pinkNoise (int channels, int samples, float rms, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.0990460f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;
        const float x = p0 + p1 + p2 + 0.1848f * w;
        b.setSample (0, i, x);
        sum += double (x) * x;
    }
    b.applyGain (0, 0, samples, float (rms / std::sqrt (sum / samples)));
    for (int c = 1; c < channels; ++c)
        b.copyFrom (c, 0, b, 0, 0, samples);
    return b;
}

juce::AudioBuffer<float> whiteNoise (int channels, int samples, float level, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

double kWeightedRms (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start, int length)
{
    const auto k = zr::kweighting::designAt (sampleRate);
    float state[4] {};
    const float* x = buffer.getReadPointer (channel);
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const float z = zr::kweighting::process (k.shelf, k.highPass, x[i], state);
        sum += double (z) * z;
    }
    return std::sqrt (sum / length);
}

double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

std::string firstBadSample (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return "channel " + std::to_string (c) + " sample " + std::to_string (i) + " is " + std::to_string (x);
        }
    return {};
}

bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer) { return firstBadSample (buffer).empty(); }
} // namespace testing_signals
