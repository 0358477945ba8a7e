/*
 * Collects audio blocks in a libebur128 meter and turns its readings into optional figures. Blocks
 * of varying length can be added one after another; figures reads the totals so far, and describe
 * and toJson both format what it returns. If the meter could not be created, add does nothing and
 * the figures are absent.
 */
#include "LoudnessSummary.h"

#include <cmath>

namespace tools
{
namespace
{
std::optional<double> decibels (double gain)
{
    // A gain of 0.5 gives -6.02 dB; zero has no finite logarithm and becomes absent.
    return gain > 0.0 ? std::optional<double> (20.0 * std::log10 (gain)) : std::nullopt;
}

std::optional<double> finite (double value)
{
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

juce::String text (const std::optional<double>& value, const char* unit)
{
    return (value ? juce::String (*value, 1) : juce::String ("n/a")) + " " + unit;
}

juce::var json (const std::optional<double>& value)
{
    // Keeps two decimals, so -18.037 becomes -18.04; an empty var is written as JSON null.
    return value ? juce::var (std::round (*value * 100.0) / 100.0) : juce::var();
}
} // namespace

// ebur128_destroy wants the pointer's address and nulls it; here that is only the local copy.
void LoudnessSummary::Free::operator() (ebur128_state* s) const { ebur128_destroy (&s); }

LoudnessSummary::LoudnessSummary (double rate, int numChannels)
    : state (ebur128_init ((unsigned) numChannels, (unsigned long) std::lround (rate),
                           EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK)),
      channels (numChannels),
      sampleRate (rate)
{
}

LoudnessSummary::~LoudnessSummary() = default;

void LoudnessSummary::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;
    interleaved.resize ((size_t) numSamples * (size_t) channels);
    for (int c = 0; c < channels; ++c)
    {
        // When the buffer has fewer channels than the meter, its last channel is repeated: a mono
        // buffer fills both sides of a stereo meter. The buffer needs at least one channel.
        const float* x = buffer.getReadPointer (std::min (c, buffer.getNumChannels() - 1));
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) (i * channels + c)] = x[i];
    }
    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples);
    // The running length lets figures tell whether the range and the peaks mean anything yet.
    frames += numSamples;
}

LoudnessSummary::Figures LoudnessSummary::figures() const
{
    Figures f;
    if (state == nullptr)
        return f;
    double value = 0.0;
    // Gating needs a full 400 ms block; below that libebur128 reports -inf.
    if (ebur128_loudness_global (state.get(), &value) == EBUR128_SUCCESS)
        f.integratedLufs = finite (value);
    // The range is made of 3 s short-term blocks; it reads 0 before there are any.
    if (double (frames) >= 3.0 * sampleRate && ebur128_loudness_range (state.get(), &value) == EBUR128_SUCCESS)
        f.rangeLu = finite (value);
    // Both peaks are linear gains, and the highest channel wins.
    double truePeak = 0.0, samplePeak = 0.0;
    bool measured = false; // a file of no samples has no peaks either
    for (unsigned c = 0; c < (unsigned) channels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), c, &channelPeak) == EBUR128_SUCCESS)
        {
            truePeak = std::max (truePeak, channelPeak);
            measured = frames > 0;
        }
        if (ebur128_sample_peak (state.get(), c, &channelPeak) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, channelPeak);
    }
    // Pure silence passes this test, but its peaks are 0, which decibels turns into absent.
    if (measured)
    {
        f.truePeakDbtp = decibels (truePeak);
        f.samplePeakDbfs = decibels (samplePeak);
    }
    return f;
}

juce::String LoudnessSummary::describe() const
{
    const auto f = figures();
    return text (f.integratedLufs, "LUFS") + ", LRA " + text (f.rangeLu, "LU") + ", true peak "
           + text (f.truePeakDbtp, "dBTP");
}

juce::var LoudnessSummary::toJson() const
{
    const auto f = figures();
    // The object is reference counted, and the returned var keeps it alive.
    auto* object = new juce::DynamicObject();
    object->setProperty ("integrated_lufs", json (f.integratedLufs));
    object->setProperty ("range_lu", json (f.rangeLu));
    object->setProperty ("true_peak_dbtp", json (f.truePeakDbtp));
    object->setProperty ("sample_peak_dbfs", json (f.samplePeakDbfs));
    return juce::var (object);
}
} // namespace tools
