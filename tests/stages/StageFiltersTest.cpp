/*
 * Checks the filter coefficients a Stage computes by turning them back into corner frequencies and
 * comparing those with expected values in Hz. StageAt fills in by hand what
 * updateLevelDependentCoefficients is to work from, so those tests run without prepare; the others
 * call prepare to reach the coefficients that are set there. Stages are read and written through
 * probe, whose references lead into the stage itself. The peaking design is also called directly,
 * to test its limits on Q and centre.
 */
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zr;

namespace
{
constexpr float pi = 3.14159265358979f;

// The corner a one-pole coefficient stands for.
float cornerOf (float g, double rate) { return float (std::atan (g) * rate / pi); }

// Holds a stage set up for the level-dependent update alone. The channels are detuned by 2 %
// either way, so an expected corner must be scaled by 0.98 on channel 0 and by 1.02 on channel 1.
struct StageAt
{
    Stage stage;
    StageAt (int type, double rate)
    {
        probe (stage).voicing = circuitAt (type).voicing;
        probe (stage).sampleRate = rate;
        probe (stage).oversampledRate = 2 * rate;
        probe (stage).numChannels = 2;
        probe (stage).channels[0].detune = 0.98f;
        probe (stage).channels[1].detune = 1.02f;
    }
};
} // namespace

TEST (StageFilters, CornersAtLevelZeroAndOne)
{
    const struct
    {
        int type;
        float drive, level;
        float inputHz, outputHz, lowPassHz; // before detune
    } cases[] = {
        { 0, 0.0f, 0.0f, 14.0f, 16.0f, 20000.0f },
        { 0, 1.0f, 1.0f, 39.0f, 46.0f, 9000.0f },
        { 1, 1.0f, 0.0f, 28.0f, 51.0f, 17300.0f },   // t = 0.6
        { 2, 2.0f, 0.0f, 50.0f, 72.0f, 11000.0f },   // t limited to 1
        { 2, -3.0f, 0.5f, 20.0f, 22.0f, 19000.0f },  // t limited to 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " drive " << c.drive);
        StageAt s (c.type, 96000.0);
        probe (s.stage).updateLevelDependentCoefficients (c.drive, c.level);
        const auto& ch = probe (s.stage).channels[0];
        // cornerOf undoes g = tan (pi * f / rate), so it needs the rate the filter runs at: the
        // plain 96 kHz here, not the oversampled 192 kHz. The first row expects 0.98 * 14 = 13.72
        // Hz.
        EXPECT_NEAR (cornerOf (ch.inputHighPass.g, 96000.0), 0.98f * c.inputHz, 0.01f);
        EXPECT_NEAR (cornerOf (ch.outputHighPass.g, 96000.0), 0.98f * c.outputHz, 0.01f);
        EXPECT_NEAR (cornerOf (ch.lowPass.g, 96000.0), 0.98f * c.lowPassHz, 1.0f);
    }
}

TEST (StageFilters, UpperLimitAt44k)
{
    StageAt s (0, 44100.0);
    probe (s.stage).updateLevelDependentCoefficients (0.0f, 0.0f);
    // The corner is capped at 0.45 of the rate, 19845 Hz here. Channel 0 wants 0.98 * 20000 =
    // 19600 Hz and stays below the cap; channel 1 wants 20400 Hz and is held at it.
    EXPECT_NEAR (cornerOf (probe (s.stage).channels[0].lowPass.g, 44100.0), 19600.0f, 1.0f);
    EXPECT_NEAR (cornerOf (probe (s.stage).channels[1].lowPass.g, 44100.0), 19845.0f, 1.0f);
}

TEST (StageFilters, ThermalSinksTheRareLowPassToItsFloor)
{
    StageAt s (0, 96000.0);
    probe (s.stage).thermal = 1.0f;
    probe (s.stage).updateLevelDependentCoefficients (1.0f, 1.0f);
    // Full heat takes the 9000 Hz corner of drive 1 and level 1 down by a factor of 0.86, to 7740
    // Hz.
    EXPECT_NEAR (cornerOf (probe (s.stage).channels[0].lowPass.g, 96000.0), 0.98f * 7740.0f, 1.0f);

    probe (s.stage).voicing.thermalDepth = 6.0f;
    probe (s.stage).updateLevelDependentCoefficients (1.0f, 1.0f);
    // The detune comes after the floor, so channel 0 ends at 1960 Hz, below the 2000 Hz floor
    // itself.
    EXPECT_NEAR (cornerOf (probe (s.stage).channels[0].lowPass.g, 96000.0), 0.98f * 2000.0f, 0.5f);
}

TEST (StageFilters, PeakingLimitsAndIdentity)
{
    // Medium at 8 kHz: the 14 kHz presence centre (set when preparing) is limited to 3600 Hz.
    Stage medium;
    medium.prepare (1, 8000.0, 256, 2);
    const auto& presence = probe (medium).channels[0].presence;
    // In a peaking biquad this ratio is the cosine of the centre's angle whatever the gain and Q.
    // Here 3600 / 8000 = 0.45 of a turn gives cos (162 degrees), about -0.951.
    EXPECT_NEAR (-presence.a1 / (1.0f + presence.a2), std::cos (2.0f * pi * 3600.0f / 8000.0f), 1e-4f);

    StageAt s (1, 8000.0);
    probe (s.stage).updateLevelDependentCoefficients (0.0f, 0.0f);

    // At t = 0 the mid lift has no gain: the identity filter.
    const auto& mid = probe (s.stage).channels[0].mid;
    // With equal numerator and denominator the two cancel, and the output is the input.
    EXPECT_FLOAT_EQ (mid.b0, 1.0f);
    EXPECT_FLOAT_EQ (mid.b1, mid.a1);
    EXPECT_FLOAT_EQ (mid.b2, mid.a2);

    // A Q of 0 behaves like 0.05.
    Biquad zeroQ, smallQ;
    filters::setPeaking (zeroQ, 1000.0f, 0.0f, 2.0f, 48000.0f);
    filters::setPeaking (smallQ, 1000.0f, 0.05f, 2.0f, 48000.0f);
    EXPECT_EQ (zeroQ.b0, smallQ.b0);
    EXPECT_EQ (zeroQ.a2, smallQ.a2);

    // A centre under 20 Hz is raised to 20 Hz.
    Biquad low, twenty;
    filters::setPeaking (low, 3.0f, 1.0f, 2.0f, 48000.0f);
    filters::setPeaking (twenty, 20.0f, 1.0f, 2.0f, 48000.0f);
    EXPECT_EQ (low.a1, twenty.a1);
}

TEST (StageFilters, PrepareTimeCoefficients)
{
    Stage stage;
    stage.prepare (0, 48000.0, 256, 2);
    // 21.56 and 22.44 lie 2 % either side of 22 Hz. This pass runs at the oversampled rate, twice
    // 48 kHz; the DC block and the noise low-pass below run at 48 kHz and carry no detune.
    EXPECT_NEAR (cornerOf (probe (stage).channels[0].interStageHighPass.g, 96000.0), 21.56f, 0.01f);
    EXPECT_NEAR (cornerOf (probe (stage).channels[1].interStageHighPass.g, 96000.0), 22.44f, 0.01f);
    EXPECT_NEAR (cornerOf (probe (stage).channels[1].dcBlock.g, 48000.0), 8.0f, 0.001f);
    EXPECT_NEAR (cornerOf (probe (stage).channels[1].noiseLowPass.g, 48000.0), 3000.0f, 0.5f);
    EXPECT_FLOAT_EQ (probe (stage).channels[1].envelopeCoeff, 1.0f - std::exp (-2.0f * pi * 2.55f / 96000.0f));

    // Medium has no pass between the shapers: its coefficient stays untouched.
    Stage medium;
    medium.prepare (1, 48000.0, 256, 2);
    EXPECT_EQ (probe (medium).channels[0].interStageHighPass.g, 0.0f);
}

TEST (StageFilters, MovingCornersKeepTheFilterMemory)
{
    StageAt s (2, 48000.0);
    // Recomputing coefficients while audio runs must not clear the memories, or the signal would
    // jump. The values set here have to come through unchanged.
    probe (s.stage).channels[0].lowPass.s = 0.25f;
    probe (s.stage).channels[0].mid.s1 = 0.5f;
    probe (s.stage).updateLevelDependentCoefficients (1.0f, 1.0f);
    EXPECT_EQ (probe (s.stage).channels[0].lowPass.s, 0.25f);
    EXPECT_EQ (probe (s.stage).channels[0].mid.s1, 0.5f);
}
