#pragma once

#include <cmath>

namespace zr::kweighting
{
// The two-filter loudness weighting: a +4 dB high shelf at 1681.97 Hz, then a
// 38.13 Hz high-pass, both in transposed direct form II.
struct Coefficients
{
    float shelf[5];    // b0 b1 b2 a1 a2
    float highPass[4]; // b0 b1 a1 a2; b2 equals b0
};

// Cookbook high shelf (slope 1) and high-pass from their angular corners in
// radians per sample, computed in T and stored as float. The shelf's gain
// constants are passed in so that each caller keeps its own precision.
template <typename T>
Coefficients design (T shelfW, T highPassW, T a, T aPlus1, T aMinus1, T twoSqrtA) noexcept
{
    Coefficients k {};
    const T alpha = std::sin (shelfW) / T (1.4142);
    const T c = std::cos (shelfW);
    const T a0 = aPlus1 - aMinus1 * c + twoSqrtA * alpha;
    k.shelf[0] = float (a * (aPlus1 + aMinus1 * c + twoSqrtA * alpha) / a0);
    k.shelf[1] = float (T (-2) * a * (aMinus1 + aPlus1 * c) / a0);
    k.shelf[2] = float (a * (aPlus1 + aMinus1 * c - twoSqrtA * alpha) / a0);
    k.shelf[3] = float (T (2) * (aMinus1 - aPlus1 * c) / a0);
    k.shelf[4] = float ((aPlus1 - aMinus1 * c - twoSqrtA * alpha) / a0);

    const T hpAlpha = std::sin (highPassW) / T (1.0006);
    const T hpCos = std::cos (highPassW);
    const T u = T (1) + hpAlpha;
    k.highPass[0] = float ((T (1) + hpCos) / T (2) / u);
    k.highPass[1] = float (-(T (1) + hpCos) / u);
    k.highPass[2] = float (T (-2) * hpCos / u);
    k.highPass[3] = float ((T (1) - hpAlpha) / u);
    return k;
}

// The weighting designed in double precision for a stream at the given rate.
inline Coefficients designAt (double rate) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    return design<double> (twoPi * 1681.97 / rate, twoPi * 38.13 / rate, 1.2589109179631686, 2.258910917963169,
                           0.25891091796316856, 2.244023990926272);
}

// One weighted sample through the four states {shelf s1, s2, high-pass s1, s2}.
inline float process (const float* shelf, const float* highPass, float x, float* state) noexcept
{
    const float y = shelf[0] * x + state[0];
    state[0] = shelf[1] * x - shelf[3] * y + state[1];
    state[1] = shelf[2] * x - shelf[4] * y;
    const float z = highPass[0] * y + state[2];
    state[2] = highPass[1] * y - highPass[2] * z + state[3];
    state[3] = highPass[0] * y - highPass[3] * z;
    return z;
}
} // namespace zr::kweighting
