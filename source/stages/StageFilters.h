#pragma once

namespace zr
{
// One step of a topology-preserving one-pole with state s and the gain
// G = g / (1 + g) taken out of the loop; returns the low-pass output.
inline float onePoleStep (float x, float& s, float gain) noexcept
{
    const float v = (x - s) * gain;
    const float lp = s + v;
    s = lp + v;
    return lp;
}

// Topology-preserving one-pole; g is the prewarped coefficient tan(pi f / rate).
struct OnePole
{
    float g = 0.0f;
    float s = 0.0f;

    float gain() const noexcept { return g / (1.0f + g); }

    // One step; returns the low-pass output (the high-pass output is x minus it).
    float lowPass (float x) noexcept { return onePoleStep (x, s, gain()); }

    float highPass (float x) noexcept { return x - lowPass (x); }
};

// Transposed direct form II biquad with normalised coefficients (a0 = 1).
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Runs step (c, i) over n frames of 1 or 2 channels. Two channels go side by
// side in one loop, so that each channel's recurrence (a filter's memory, an
// envelope) overlaps the other's in the processor instead of waiting on itself.
template <typename Step>
inline void forEachFrame (int channels, int n, Step&& step) noexcept
{
    if (channels >= 2)
        for (int i = 0; i < n; ++i)
        {
            step (0, i);
            step (1, i);
        }
    else
        for (int i = 0; i < n; ++i)
            step (0, i);
}

namespace filters
{
constexpr float minOnePoleHz = 5.0f;
constexpr float minBiquadHz = 20.0f;
constexpr float maxCornerRatio = 0.45f; // of the filter's own rate
constexpr float minQ = 0.05f;
constexpr float lowPassFloorHz = 2000.0f;

// tan(pi F / rate) with F limited to 5 Hz .. 0.45 rate.
float onePoleCoefficient (float cornerHz, float rate) noexcept;

// The same for up to maxCoefficients corners at once, in SIMD lanes.
constexpr int maxCoefficients = 16;
void onePoleCoefficients (const float* cornersHz, float* coefficients, int count, float rate) noexcept;

// Audio-cookbook peaking equaliser; keeps the filter's state.
void setPeaking (Biquad& filter, float centreHz, float q, float gainFactor, float rate) noexcept;
} // namespace filters
} // namespace zr
