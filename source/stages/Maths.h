#pragma once

#include <cmath>
#include <cstdint>

// zr: the tone stages, the DSP of the three circuits (no editor, no host).
namespace zr
{
// Clamps to 0..1; a NaN reads as 0, so a bad control value cannot reach the audio.
inline float clampUnit (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Decibels to gain, where -100 dB or less means silence.
inline float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

// The seed of a juce::Random after `draws` draws from `seed`. Each draw is one
// step x -> (a x + c) mod 2^48; composing the step with itself by squaring
// reaches any count in O(log draws).
inline std::int64_t randomSeedAfter (std::int64_t seed, std::int64_t draws) noexcept
{
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    std::uint64_t stepA = 0x5deece66dULL, stepC = 11, totalA = 1, totalC = 0;
    for (auto n = (std::uint64_t) (draws > 0 ? draws : 0); n != 0; n >>= 1)
    {
        if ((n & 1) != 0)
        {
            totalA = (stepA * totalA) & mask;
            totalC = (stepA * totalC + stepC) & mask;
        }
        stepC = (stepA * stepC + stepC) & mask;
        stepA = (stepA * stepA) & mask;
    }
    if (totalA == 1 && totalC == 0)
        return seed; // no draw: the seed as it was set
    return (std::int64_t) ((totalA * (std::uint64_t) seed + totalC) & mask);
}
} // namespace zr
