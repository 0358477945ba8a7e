#pragma once

#include <cmath>

// zr: the tone stages, the DSP of the three circuits (no editor, no host).
namespace zr
{
// Clamps to 0..1; a NaN reads as 0, so a bad control value cannot reach the audio.
inline float clampUnit (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Decibels to gain, where -100 dB or less means silence.
inline float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace zr
