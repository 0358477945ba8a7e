/*
 * Synthesises a stereo piece by adding voices into one buffer: a chord over its whole length, then
 * plucked bass and drums on a sixteenth-note grid, and last a gain that sets the peak. One random
 * generator with a fixed seed feeds the plucks, snares and hats in turn, so changing the order,
 * number or length of those calls changes the noise in later ones.
 */
#include "DemoSignal.h"

#include <cmath>
#include <vector>

namespace tools
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr double tempoBpm = 110.0;
constexpr float peakLevel = 0.7079f; // -3 dBFS

float midiToHz (int note) { return 440.0f * std::pow (2.0f, float (note - 69) / 12.0f); }

// Karplus-Strong string: a noise burst circulating in a damped delay line.
void pluck (juce::AudioBuffer<float>& out, int start, float hz, float gain, double rate, juce::Random& random)
{
    // Whole samples only, so the pitch is slightly off: at 48 kHz note 28 (41.2 Hz) gives 1164.
    const int period = std::max (2, int (rate / hz));
    std::vector<float> line ((size_t) period);
    for (auto& s : line)
        s = 2.0f * random.nextFloat() - 1.0f;
    const int length = std::min (out.getNumSamples() - start, int (rate * 1.2));
    float previous = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const size_t k = (size_t) (i % period);
        const float y = line[k];
        // Averaging neighbouring samples dulls the high partials first, and 0.996 makes the whole
        // string die away. The slot is rewritten for the next pass only after y was read.
        line[k] = 0.996f * 0.5f * (y + previous);
        previous = y;
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addSample (c, start + i, gain * y);
    }
}

// Kick: a falling sine with a fast decay; snare and hat: shaped noise bursts.
void drum (juce::AudioBuffer<float>& out, int start, int kind, double rate, juce::Random& random)
{
    const int length = std::min (out.getNumSamples() - start, int (rate * (kind == 0 ? 0.35 : kind == 1 ? 0.2 : 0.05)));
    float phase = 0.0f, lp = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float t = float (i / rate);
        float s;
        if (kind == 0)
        {
            // The pitch falls from 135 Hz towards 45 Hz, so the phase is summed step by step to
            // follow the sweep.
            phase += twoPi * (45.0f + 90.0f * std::exp (-t * 30.0f)) / float (rate);
            s = 0.9f * std::sin (phase) * std::exp (-t * 9.0f);
        }
        else
        {
            const float noise = 2.0f * random.nextFloat() - 1.0f;
            lp += 0.3f * (noise - lp);
            // lp is a low-passed copy of the noise: adding it gives the snare body, subtracting it
            // leaves the hat mostly highs.
            s = kind == 1 ? 0.5f * (noise + lp) * std::exp (-t * 22.0f) : 0.25f * (noise - lp) * std::exp (-t * 90.0f);
        }
        out.addSample (0, start + i, s);
        if (out.getNumChannels() > 1)
            out.addSample (1, start + i, kind == 2 ? 0.6f * s : s); // the hat sits a little left
    }
}

// A soft, slightly detuned chord held over the whole piece.
void chord (juce::AudioBuffer<float>& out, double rate)
{
    const int notes[] = { 52, 56, 59, 64 }; // E major
    const int n = out.getNumSamples();
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int note : notes)
        {
            const float hz = midiToHz (note) * (c == 0 ? 0.998f : 1.002f);
            float phase = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                phase += twoPi * hz / float (rate);
                if (phase > twoPi)
                    phase -= twoPi;
                const float t = float (i / rate);
                // Fades in over 0.8 s and out over 0.5 s. The factors multiply, so a piece under
                // 1.3 s never reaches full level.
                const float envelope = std::min (1.0f, t / 0.8f) * std::min (1.0f, float ((n - i) / rate) / 0.5f);
                const float tone = std::sin (phase) + 0.3f * std::sin (2.0f * phase) + 0.12f * std::sin (3.0f * phase);
                out.addSample (c, i, 0.035f * envelope * tone);
            }
        }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    const int n = std::max (1, int (sampleRate * seconds));
    juce::AudioBuffer<float> out (2, n);
    out.clear();
    juce::Random random (1977);

    chord (out, sampleRate);

    // At 48 kHz this is 6545 samples, truncated once so that the grid stays even.
    const int step = int (sampleRate * 60.0 / tempoBpm / 4.0); // sixteenth notes
    const int bass[] = { 28, 28, 40, 28, 31, 28, 33, 35 };      // E1 riff
    // k advances only on plucks, every second step, so the eight bass notes fill sixteen steps.
    // Within those, kicks fall on steps 0 and 8, snares on 4 and 12.
    for (int s = 0, k = 0; s * step < n; ++s)
    {
        const int at = s * step;
        if (s % 2 == 0)
            pluck (out, at, midiToHz (bass[k++ % 8]), 0.5f, sampleRate, random);
        if (s % 8 == 0)
            drum (out, at, 0, sampleRate, random);
        if (s % 8 == 4)
            drum (out, at, 1, sampleRate, random);
        drum (out, at, 2, sampleRate, random);
    }

    // One peak over both channels and one gain keep the stereo balance.
    const float peak = out.getMagnitude (0, n);
    if (peak > 0.0f)
        out.applyGain (peakLevel / peak);
    return out;
}
} // namespace tools
