/*
 * Turns corner frequencies into the coefficients of the stage's filters, on two schedules. The
 * fixed filters are set whenever the oversampling factor is, as some of them run at the
 * oversampled rate; the moving ones follow drive, level and warmth at the host rate. Both write
 * only coefficients and leave the filter memories alone, so a filter carries on from its state
 * when its corner moves.
 */
#include "Stage.h"

#include "Maths.h"
#include "Shapers.h"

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
namespace
{
// The angle tan() takes for a corner, limited to 5 Hz .. 0.45 rate.
float onePoleAngle (float cornerHz, float rate) noexcept
{
    // The upper limit keeps the angle below a quarter turn, where tan() has its pole: at 0.45 of
    // the rate the coefficient is about 6.3.
    const float f = std::min (std::max (cornerHz, minOnePoleHz), maxCornerRatio * rate);
    return pi * f / rate;
}
} // namespace

float onePoleCoefficient (float cornerHz, float rate) noexcept
{
    return std::tan (onePoleAngle (cornerHz, rate));
}

void onePoleCoefficients (const float* cornersHz, float* coefficients, int count, float rate) noexcept
{
    constexpr int width = int (Lanes::size);
    alignas (64) float angles[maxCoefficients];
    // Corners beyond the scratch array are dropped, and their coefficients are left unwritten.
    count = std::min (count, maxCoefficients);
    for (int i = 0; i < count; ++i)
        angles[i] = onePoleAngle (cornersHz[i], rate);
    int i = 0;
    // Whole vectors first, then the rest one by one: with four lanes, six corners are one vector
    // and two single tangents.
    for (; i + width <= count; i += width)
        xsimd::tan (Lanes::load_unaligned (angles + i)).store_unaligned (coefficients + i);
    for (; i < count; ++i)
        coefficients[i] = std::tan (angles[i]);
}

// gainFactor is the square root of the peak's gain and must be above zero, which is why callers
// divide the decibels by 40: 6 dB gives 1.41, and its square, 2.0, is the gain at the centre. A
// factor of 1 makes both halves equal, so the filter passes its input unchanged.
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
    // Taken at the oversampled rate, so the step is per oversampled sample.
    ch.envelopeCoeff = 1.0f - std::exp (-2.0f * pi * voicing.envelopeHz * ch.detune / fo);
    // A fixed 8 Hz high-pass, the same on both channels.
    ch.dcBlock.g = std::tan (pi * std::min (filters::maxCornerRatio * fs, dcBlockHz) / fs);
    ch.noiseLowPass.g = filters::onePoleCoefficient (voicing.noiseLowPassHz, fs);
    if (voicing.interStageHighPassHz > 0.0f)
        ch.interStageHighPass.g = filters::onePoleCoefficient (voicing.interStageHighPassHz * ch.detune, fo);
    // The presence peak does not move.
    if (voicing.presenceDb > 0.0f)
        filters::setPeaking (ch.presence, ch.detune * voicing.presenceHz, voicing.presenceQ,
                             std::pow (10.0f, voicing.presenceDb / 40.0f), fs);
}

void Stage::updateLevelDependentCoefficients (float drive, float level) noexcept
{
    if (numChannels <= 0)
        return;

    const auto& v = voicing;
    const float fs = float (sampleRate);
    // Drive weighs more than level: a drive of 0.5 and a level of 0.25 give 0.3 + 0.1 = 0.4 of
    // each sweep.
    const float t = clampUnit (0.6f * drive + 0.4f * level);
    // Full warmth at a depth of 1 lowers the corner by 14%, from 10000 Hz to 8600 Hz; the floor
    // holds after that.
    const float lowPassHz = std::max (filters::lowPassFloorHz,
                                      (v.lowPassHz + t * v.lowPassSweepHz) * (1.0f - 0.14f * thermal * v.thermalDepth));
    const float midGain = std::pow (10.0f, t * v.midSweepDb / 40.0f);

    // The three moving one-pole corners of each channel, their tangents taken together.
    constexpr int perChannel = 3;
    float corners[perChannel * 2], g[perChannel * 2];
    for (int k = 0; k < numChannels; ++k)
    {
        const float d = channels[k].detune;
        corners[perChannel * k] = d * (v.inputHighPassHz + t * v.inputHighPassSweepHz);
        corners[perChannel * k + 1] = d * (v.outputHighPassHz + t * v.outputHighPassSweepHz);
        corners[perChannel * k + 2] = d * lowPassHz;
    }
    filters::onePoleCoefficients (corners, g, perChannel * numChannels, fs);

    for (int k = 0; k < numChannels; ++k)
    {
        auto& ch = channels[k];
        // Read back in the order the corners were laid out above; the two must change together.
        ch.inputHighPass.g = g[perChannel * k];
        ch.outputHighPass.g = g[perChannel * k + 1];
        ch.lowPass.g = g[perChannel * k + 2];
        if (v.midSweepDb > 0.0f)
            filters::setPeaking (ch.mid, ch.detune * v.midHz, v.midQ, midGain, fs);
    }
}
} // namespace zr
