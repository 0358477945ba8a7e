/*
 * Builds repeatable audio buffers and measures buffers for the tests. Each noise generator seeds
 * its own juce::Random and shares no state, so equal arguments give equal samples. A Spectrum runs
 * its transform once, in the constructor; levelDb then reads the stored magnitudes, and the
 * folding check goes through foldedHz and levelDb.
 */
#include "TestSignals.h"

#include "stages/KWeighting.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace testing_signals
{
namespace
{
// Three poles that tilt white noise towards pink.
struct PinkFilter
{
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

    // Each pole is a leaky sum with its own decay, and the last term passes some white noise
    // straight through. Together the gain falls from about 52.8 at 0 Hz to about 1.06 at half the
    // rate.
    float operator() (float w) noexcept
    {
        p0 = 0.99765f * p0 + 0.0990460f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;
        return p0 + p1 + p2 + 0.1848f * w;
    }
};
} // namespace

juce::AudioBuffer<float> pinkNoise (int channels, int samples, float rms, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    PinkFilter pink;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const float x = pink (2.0f * random.nextFloat() - 1.0f);
        b.setSample (0, i, x);
        sum += double (x) * x;
    }
    // The filter's output level depends on the seed and length, so the gain comes from the
    // measured RMS: 0.5 measured and 0.1 wanted gives 0.2. Scaling before the copy keeps the
    // channels identical.
    b.applyGain (0, 0, samples, float (rms / std::sqrt (sum / samples)));
    for (int c = 1; c < channels; ++c)
        b.copyFrom (c, 0, b, 0, 0, samples);
    return b;
}

juce::AudioBuffer<float> programme (double sampleRate, double seconds, int seed)
{
    const int n = std::max (1, int (sampleRate * seconds));
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (seed);
    const double hitSeconds = 0.25;
    for (int c = 0; c < 2; ++c)
    {
        // The filter starts afresh for each channel, but the random sequence runs on, which is
        // what makes the second channel's noise different.
        PinkFilter filter;
        const double toneHz = 70.0 * (1.0 + 0.03 * c);
        const double offset = 0.09 * c;
        for (int i = 0; i < n; ++i)
        {
            const float pink = 0.2f * filter (2.0f * random.nextFloat() - 1.0f);
            const double t = i / sampleRate;
            // The offset brings channel 1's hits 0.09 s earlier: its first full strike after the
            // start is at 0.16 s, channel 0's at 0.25 s. The envelope has decayed to exp(-3.5),
            // about 0.03, when the next one lands.
            const double sinceHit = std::fmod (t + offset, hitSeconds);
            const float hit = float (std::exp (-sinceHit * 14.0));
            const float tone = float (std::sin (juce::MathConstants<double>::twoPi * toneHz * t));
            b.setSample (c, i, pink * (0.15f + hit) + 0.3f * tone * (0.4f + 0.6f * hit));
        }
    }
    // One peak is taken over both channels, so the scaling leaves their balance as it was.
    const float peak = b.getMagnitude (0, n);
    if (peak > 0.0f)
        b.applyGain (0.9f / peak);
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

juce::AudioBuffer<float> sine (int channels, int samples, double hz, double sampleRate, float level)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, level * float (std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate)));
    for (int c = 1; c < channels; ++c)
        b.copyFrom (c, 0, b, 0, 0, samples);
    return b;
}

double kWeightedRms (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start, int length)
{
    const auto k = zr::kweighting::designAt (sampleRate);
    float state[4] {};
    const float* x = buffer.getReadPointer (channel);
    double sum = 0.0;
    // The filter's settling from zero is part of the sum, so a short range reads differently from
    // the same samples within a longer one. The range must lie inside the buffer and hold at least
    // one sample.
    for (int i = start; i < start + length; ++i)
    {
        const float z = zr::kweighting::process (k.shelf, k.highPass, x[i], state);
        sum += double (z) * z;
    }
    return std::sqrt (sum / length);
}

// The floor keeps the logarithm finite: a gain of zero reads -600 dB.
double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

Spectrum::Spectrum (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int order)
    : rate (sampleRate)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    // The buffer must hold at least 2^order samples, or this pointer falls before its start.
    const float* x = buffer.getReadPointer (channel) + buffer.getNumSamples() - n;
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = juce::MathConstants<double>::twoPi * i / (n - 1);
        // Nuttall's four-term window: its side lobes (-93 dB, falling 18 dB an
        // octave) keep a tone's leakage out of components a few hertz away.
        const double w = 0.355768 - 0.487396 * std::cos (t) + 0.144232 * std::cos (2.0 * t) - 0.012604 * std::cos (3.0 * t);
        data[(size_t) i] = float (x[i] * w);
        windowSum += w;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    magnitudes.resize ((size_t) (n / 2 + 1));
    // A sine's energy is split between positive and negative frequencies, so its bin holds half
    // its level times the window's sum; this undoes both. A constant has no such twin and reads
    // double.
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = data[k] * 2.0f / float (windowSum);
}

double Spectrum::levelDb (double hz) const
{
    const int last = int (magnitudes.size()) - 1;
    // At 48000 Hz and order 15 there are 16384 steps up to half the rate, so 1000 Hz falls at
    // 682.67 and reads bins 682 to 684. A frequency beyond the range by more than a bin reads the
    // floor, -240 dB.
    const int centre = (int) std::lround (hz / rate * 2 * last);
    float most = 0.0f;
    for (int k = std::max (centre - 1, 0); k <= std::min (centre + 1, last); ++k)
        most = std::max (most, magnitudes[(size_t) k]);
    return toDb (std::max (double (most), 1e-12));
}

// At a rate of 48000, 30000 Hz lands at 18000 and 50000 Hz at 2000.
double Spectrum::foldedHz (double hz) const { return std::abs (hz - rate * std::round (hz / rate)); }

double Spectrum::worstFoldedHarmonicDb (double toneHz) const
{
    double worst = -240.0;
    // A 5000 Hz tone at 48000 is checked from its 5th harmonic, 25000 Hz, which folds to 23000. A
    // folded harmonic that lands within a bin of an unfolded one cannot be told from it, so the
    // tone must be chosen to keep them apart.
    for (int k = 2; k <= 15; ++k)
        if (k * toneHz >= rate / 2)
            worst = std::max (worst, levelDb (foldedHz (k * toneHz)));
    return worst;
}

std::string firstBadSample (const juce::AudioBuffer<float>& buffer)
{
    // Channels are searched one after another, so the sample reported is the first of the lowest
    // bad channel, not necessarily the earliest in time.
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
