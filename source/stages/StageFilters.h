#pragma once

namespace zr
{
// One step of a topology-preserving one-pole with state s and the gain
// G = g / (1 + g) taken out of the loop; returns the low-pass output.
// T is a float, or SIMD lanes running channels side by side.
template <typename T>
inline T onePoleStep (T x, T& s, T gain) noexcept
{
    const T v = (x - s) * gain;
    const T lp = s + v;
    s = lp + v;
    return lp;
}

// Runs the linear recurrence s = a s + z over n inputs z from state s,
// writing each new state to out (which may be z); returns the last. Four
// inputs take one step of the recurrence: each state is a^k times the one
// before the four plus what the four added, worked out ahead of it. It
// differs from one step at a time by rounding only.
inline float recurInFours (const float* z, float* out, int n, float a, float s) noexcept
{
    const float a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float p1 = z[i];
        const float p2 = a * p1 + z[i + 1];
        const float p3 = a * p2 + z[i + 2];
        const float p4 = a * p3 + z[i + 3];
        out[i] = a * s + p1;
        out[i + 1] = a2 * s + p2;
        out[i + 2] = a3 * s + p3;
        s = a4 * s + p4;
        out[i + 3] = s;
    }
    for (; i < n; ++i)
    {
        s = a * s + z[i];
        out[i] = s;
    }
    return s;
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

    float process (float x) noexcept { return biquadStep (x, *this, s1, s2); }

    // One step with coefficients and memories taken from a biquad each, or
    // from several side by side in SIMD lanes.
    template <typename T, typename Coefficients>
    static T biquadStep (T x, const Coefficients& c, T& s1, T& s2) noexcept
    {
        const T y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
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
