#pragma once

#include "Shapers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace zr
{
// Learns the K-weighted loudness of the input, of eight static copies of the
// circuit's curve at fixed drives (the shadows) and of the heard output, on a
// decimated, channel-alternating stream. The stage turns it into makeup gain.
class LoudnessMatch
{
public:
    static constexpr int numShadows = 8;
    static constexpr float driveGrid[numShadows] = { 0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f };

    // Four shadows at once: S(stageGain * S(x * gain)) * outputScale.
    struct SoftShadow
    {
        static float curve (float u) noexcept { return u / (std::abs (u) + 1.0f); }
    };
    struct MediumShadow
    {
        static float curve (float u) noexcept { return u / std::sqrt (u * u + 1.0f); }
    };
    struct HardShadow
    {
        static float curve (float u) noexcept
        {
            const float c = u < -1.0f ? -1.0f : (u > 1.0f ? 1.0f : u);
            return c - c * c * c * (1.0f / 3.0f);
        }
    };

    void prepare (ShaperType shaperType, float inputTrim, float driveDb, float driveTaper, float interStageGain,
                  double sampleRate, int channels) noexcept;

    void observeInput (const juce::AudioBuffer<float>& input, int channels, float drive, bool withDrive) noexcept;

    template <typename Shadow>
    void observeWith (const juce::AudioBuffer<float>& input, int channels, bool withDrive) noexcept;

    void observeOutput (const juce::AudioBuffer<float>& output, int channels) noexcept;
    void learn (bool withDrive) noexcept;

    // Starts a measurement block at a drive's grid interval and fraction;
    // idle stages start theirs at (0, 0).
    void beginBlock (int driveSegment, float driveFraction) noexcept;
    // The observe pass matching `type`; measures nothing for an unknown type.
    void observeShadows (const juce::AudioBuffer<float>& input, int channels, bool withDrive) noexcept;
    // Clears everything learned or measured across blocks.
    void reset() noexcept;

    ShaperType type = ShaperType::Soft;
    int numChannels = 2;
    int decimation = 1;
    float slowWindow = 144000.0f;
    float shadowGain[numShadows] {};
    float stageGain = 1.6f;
    float outputScale = 1.0f;
    float shelf[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };  // b0 b1 b2 a1 a2
    float highPass[4] { 1.0f, 0.0f, 0.0f, 0.0f };      // b0 b1 a1 a2, b2 = b0
    float shadowState[2][4][numShadows] {};
    float inputState[2][4] {};
    float outputState[2][4] {};
    float blockShadowPower[numShadows] {};
    float shadowPower[numShadows] {};
    float blockInputPower = 0.0f;
    float blockOutputPower = 0.0f;
    float blockShadowAtDrive = 0.0f;
    float inputPower = 0.0f;
    float outputPower = 0.0f;
    float shadowAtDrive = 0.0f;
    double slowCount = 0.0;
    double fastCount = 0.0;
    int blockSamples = 0;
    int segment = 0;
    float segmentFraction = 0.0f;
    std::uint32_t clock = 0;
    std::uint32_t clockAtBlockStart = 0;
    std::uint32_t channelToggle = 0;
    std::uint32_t channelToggleAtBlockStart = 0;
    float smoothedGain = -1.0f;

private:
    float weigh (float x, float* state) const noexcept;
    void clearFilterStates() noexcept;
};
} // namespace zr
