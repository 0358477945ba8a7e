#include "Stage.h"

#include "Maths.h"

#include <algorithm>
#include <cmath>

namespace zr
{
namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float dcBlockHz = 8.0f;
} // namespace

namespace filters
{
float onePoleCoefficient (float cornerHz, float rate) noexcept
{
    const float f = std::min (std::max (cornerHz, minOnePoleHz), maxCornerRatio * rate);
    return std::tan (pi * f / rate);
}

void setPeaking (Biquad& filter, float centreHz, float q, float gainFactor, float rate) noexcept
{
    const float f = centreHz < minBiquadHz ? minBiquadHz : std::min (maxCornerRatio * rate, centreHz);
    const float w0 = 2.0f * pi * f / rate;
    const float alpha = std::sin (w0) / (2.0f * std::max (q, minQ));
    const float cosW = std::cos (w0);
    const float a0 = 1.0f + alpha / gainFactor;
    filter.b0 = (1.0f + alpha * gainFactor) / a0;
    filter.b1 = -2.0f * cosW / a0;
    filter.b2 = (1.0f - alpha * gainFactor) / a0;
    filter.a1 = -2.0f * cosW / a0;
    filter.a2 = (1.0f - alpha / gainFactor) / a0;
}
} // namespace filters

void Stage::setPrepareTimeCoefficients (Channel& ch) noexcept
{
    const float fs = float (sampleRate);
    const float fo = float (oversampledRate);
    ch.envelopeCoeff = 1.0f - std::exp (-2.0f * pi * voicing.envelopeHz * ch.detune / fo);
    // A fixed 8 Hz high-pass, the same on both channels.
    ch.dcBlock.g = std::tan (pi * std::min (filters::maxCornerRatio * fs, dcBlockHz) / fs);
    ch.noiseLowPass.g = filters::onePoleCoefficient (voicing.noiseLowPassHz, fs);
    if (voicing.interStageHighPassHz > 0.0f)
        ch.interStageHighPass.g = filters::onePoleCoefficient (voicing.interStageHighPassHz * ch.detune, fo);
}

void Stage::updateLevelDependentCoefficients (float drive, float level) noexcept
{
    if (numChannels <= 0)
        return;

    const auto& v = voicing;
    const float fs = float (sampleRate);
    const float t = clampUnit (0.6f * drive + 0.4f * level);
    const float lowPassHz = std::max (filters::lowPassFloorHz,
                                      (v.lowPassHz + t * v.lowPassSweepHz) * (1.0f - 0.14f * thermal * v.thermalDepth));
    const float midGain = std::pow (10.0f, t * v.midSweepDb / 40.0f);
    const float presenceGain = std::pow (10.0f, v.presenceDb / 40.0f);

    for (int k = 0; k < numChannels; ++k)
    {
        auto& ch = channels[k];
        const float d = ch.detune;
        ch.inputHighPass.g = filters::onePoleCoefficient (d * (v.inputHighPassHz + t * v.inputHighPassSweepHz), fs);
        ch.outputHighPass.g = filters::onePoleCoefficient (d * (v.outputHighPassHz + t * v.outputHighPassSweepHz), fs);
        ch.lowPass.g = filters::onePoleCoefficient (d * lowPassHz, fs);
        if (v.midSweepDb > 0.0f)
            filters::setPeaking (ch.mid, d * v.midHz, v.midQ, midGain, fs);
        if (v.presenceDb > 0.0f)
            filters::setPeaking (ch.presence, d * v.presenceHz, v.presenceQ, presenceGain, fs);
    }
}
} // namespace zr
