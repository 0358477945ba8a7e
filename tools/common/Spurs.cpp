/*
 * Finds the strongest spectral lines in the plugin's output that are not harmonics of its test
 * tone. measure runs a sine through a fresh processor with render, then loudestNonHarmonic takes
 * the worst channel from loudestLines, which windows one FFT frame, picks local peaks and drops
 * those near harmonics. Rendering and analysis share one layout: a stretch to skip, then a full
 * frame. sweepTones supplies tones to try.
 */
#include "Spurs.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace spurs
{
namespace
{
constexpr double lowestTone = 997.0, highestTone = 18000.0;

// The 7-term Blackman-Harris window: side lobes below -180 dB, so a line
// 100 dB under the tone stands clear a few hertz from it.
constexpr double windowTerms[] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                   0.01081174209837, 0.00077658482522, 0.00001388721735 };

// Built on the first call and shared by later ones.
const std::vector<double>& window()
{
    static const std::vector<double> w = [] {
        std::vector<double> values ((size_t) fftSize);
        for (int i = 0; i < fftSize; ++i)
        {
            double v = 0.0, sign = 1.0;
            // The terms alternate in sign, so they nearly cancel at the frame's edges and add up
            // to about 1 in its middle.
            for (size_t k = 0; k < std::size (windowTerms); ++k, sign = -sign)
                v += sign * windowTerms[k] * std::cos (juce::MathConstants<double>::twoPi * double (k) * i / fftSize);
            values[(size_t) i] = v;
        }
        return values;
    }();
    return w;
}

// Whether a bin lies within the guard of a harmonic of the tone below half the rate.
bool nearHarmonic (int bin, double binHz, double toneHz, double sampleRate)
{
    const double hz = bin * binHz;
    // Harmonic numbers start at 1, so a bin far below the tone is compared with the tone itself,
    // not with 0 Hz.
    const double k = std::max (1.0, std::round (hz / toneHz));
    // Harmonics at or above half the rate get no guard, so their folded images count as spurs: at
    // 48 kHz the second harmonic of 17989 Hz, 35978 Hz, folds to 12022 Hz and can be reported.
    return k * toneHz < sampleRate / 2 && std::abs (hz - k * toneHz) <= harmonicGuardBins * binHz;
}
} // namespace

int samplesNeeded (double sampleRate) { return int (std::ceil (skipSeconds * sampleRate)) + fftSize; }

std::vector<Line> loudestLines (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double toneHz,
                                int count)
{
    const int start = int (std::ceil (skipSeconds * sampleRate));
    if (buffer.getNumSamples() < start + fftSize || count <= 0)
        return {};

    const auto& w = window();
    // The transform works in place and needs room for twice fftSize floats; magnitudes replace the
    // samples.
    std::vector<float> data ((size_t) (2 * fftSize), 0.0f);
    const float* x = buffer.getReadPointer (channel) + start;
    double windowSum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        data[(size_t) i] = float (double (x[i]) * w[(size_t) i]);
        windowSum += w[(size_t) i];
    }
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data());

    const double binHz = sampleRate / fftSize;
    const int first = int (std::ceil (lowestHz / binHz));
    // Stopping at fftSize / 2 - 1 keeps the upper neighbour read below no higher than the
    // half-rate bin.
    const int last = std::min (int (std::floor (std::min (highestHz, sampleRate / 2) / binHz)), fftSize / 2 - 1);
    std::vector<Line> peaks;
    for (int bin = first; bin <= last; ++bin)
    {
        const float m = data[(size_t) bin];
        const bool peak = m >= data[(size_t) bin - 1] && m >= data[(size_t) bin + 1];
        // A sine of amplitude A centred on a bin has magnitude A * windowSum / 2, so this scaling
        // reads a full-scale sine as 0 dB. The floor avoids the logarithm of zero.
        if (peak && ! nearHarmonic (bin, binHz, toneHz, sampleRate))
            peaks.push_back ({ bin * binHz, 20.0 * std::log10 (std::max (1.0e-300, 2.0 * double (m) / windowSum)) });
    }
    const auto louder = [] (const Line& a, const Line& b) { return a.db > b.db; };
    const auto kept = std::min (peaks.size(), size_t (count));
    std::partial_sort (peaks.begin(), peaks.begin() + (std::ptrdiff_t) kept, peaks.end(), louder);
    peaks.resize (kept);
    return peaks;
}

Line loudestNonHarmonic (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double toneHz)
{
    const auto lines = loudestLines (buffer, channel, sampleRate, toneHz, 1);
    return lines.empty() ? Line {} : lines.front();
}

Line loudestNonHarmonic (const juce::AudioBuffer<float>& buffer, double sampleRate, double toneHz)
{
    Line worst;
    // A channel with no lines yields a default Line, which cannot replace worst because the
    // comparison is strict.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (const auto line = loudestNonHarmonic (buffer, c, sampleRate, toneHz); line.db > worst.db)
            worst = line;
    return worst;
}

juce::AudioBuffer<float> render (const Case& c)
{
    BrandleProcessor processor;
    // The settings go in first, so prepareToPlay already sees the oversampling factor.
    processor.setPlain (parameter_ids::page, float (c.page));
    processor.setPlain (parameter_ids::drive, c.drive);
    processor.setPlain (parameter_ids::blend, 100.0f);
    processor.setOversampling (c.factor);
    processor.prepareToPlay (c.sampleRate, c.block);

    const int n = samplesNeeded (c.sampleRate);
    juce::AudioBuffer<float> audio (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto v = float (toneLevel * std::sin (juce::MathConstants<double>::twoPi * c.toneHz * i / c.sampleRate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    juce::MidiBuffer midi;
    // Each view points into audio, so the output replaces the tone in place. The last block may be
    // shorter than c.block.
    for (int start = 0; start < n; start += c.block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (c.block, n - start));
        processor.processBlock (view, midi);
    }
    return audio;
}

Line measure (const Case& c) { return loudestNonHarmonic (render (c), c.sampleRate, c.toneHz); }

std::vector<double> hardSpots (double sampleRate)
{
    // A harmonic a few hertz under half the rate beats against the tone and
    // its neighbours wherever the circuit measures, samples or steps.
    std::vector<double> tones;
    // At 48 kHz an offset of 3 gives 15997 Hz, whose second harmonic folds to 16006 Hz, 9 Hz from
    // the tone, and 7997 Hz, whose third harmonic lies 9 Hz under half the rate.
    for (double offset : { 3.0, 11.0 })
    {
        tones.push_back (sampleRate / 3.0 - offset);
        tones.push_back (sampleRate / 6.0 - offset);
    }
    tones.push_back (sampleRate / 4.0 - 7.0);
    return tones;
}

std::vector<double> sweepTones (double sampleRate, int evenlySpread)
{
    // The spread runs from 997.37 Hz, just above lowestTone, to 17997.37 Hz. The exponent divides
    // by evenlySpread - 1, so a spread needs at least two tones.
    std::vector<double> tones;
    // Evenly spread on a log scale, each nudged off whole hertz so no tone
    // sits on a bin or shares a period with the blocks.
    for (int i = 0; i < evenlySpread; ++i)
        tones.push_back (std::round (1000.0 * std::pow (18.0, double (i) / (evenlySpread - 1))) - 3.0 + 0.37);
    for (double hz : hardSpots (sampleRate))
        tones.push_back (hz);
    for (double hz : { 15503.0, 16997.0, 17989.0 })
        tones.push_back (hz);
    // At 32 kHz the upper limit is 14400 Hz, which drops the three fixed tones; from 40 kHz up,
    // highestTone applies.
    tones.erase (std::remove_if (tones.begin(), tones.end(),
                                [&] (double hz) { return hz > std::min (highestTone, 0.45 * sampleRate) || hz < lowestTone; }),
                tones.end());
    std::sort (tones.begin(), tones.end());
    return tones;
}
} // namespace spurs
