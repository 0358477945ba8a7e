#pragma once

#include <algorithm>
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

constexpr double shelfHz = 1681.97;
constexpr double highPassHz = 38.13;
// The shelf's gain A (+4 dB) and the sums the cookbook formulas use.
constexpr double shelfA = 1.2589109179631686, shelfAPlus1 = 2.258910917963169, shelfAMinus1 = 0.25891091796316856,
                 twoSqrtA = 2.244023990926272;
// Below a rate of shelfHz / this share the shelf's corner is held at it.
constexpr double maxCornerShare = 0.45;

// Cookbook high shelf (slope 1) and high-pass, designed in double precision
// for a stream at the given rate and stored as float.
inline Coefficients designAt (double rate) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const double shelfW = twoPi * std::min (maxCornerShare * rate, shelfHz) / rate;
    const double highPassW = twoPi * highPassHz / rate;

    Coefficients k {};
    const double alpha = std::sin (shelfW) / 1.4142;
    const double c = std::cos (shelfW);
    const double a0 = shelfAPlus1 - shelfAMinus1 * c + twoSqrtA * alpha;
    k.shelf[0] = float (shelfA * (shelfAPlus1 + shelfAMinus1 * c + twoSqrtA * alpha) / a0);
    k.shelf[1] = float (-2.0 * shelfA * (shelfAMinus1 + shelfAPlus1 * c) / a0);
    k.shelf[2] = float (shelfA * (shelfAPlus1 + shelfAMinus1 * c - twoSqrtA * alpha) / a0);
    k.shelf[3] = float (2.0 * (shelfAMinus1 - shelfAPlus1 * c) / a0);
    k.shelf[4] = float ((shelfAPlus1 - shelfAMinus1 * c - twoSqrtA * alpha) / a0);

    const double hpAlpha = std::sin (highPassW) / 1.0006;
    const double hpCos = std::cos (highPassW);
    const double u = 1.0 + hpAlpha;
    k.highPass[0] = float ((1.0 + hpCos) / 2.0 / u);
    k.highPass[1] = float (-(1.0 + hpCos) / u);
    k.highPass[2] = float (-2.0 * hpCos / u);
    k.highPass[3] = float ((1.0 - hpAlpha) / u);
    return k;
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
