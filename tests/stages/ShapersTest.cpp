/*
 * Checks the shaping curves at three levels: each curve against its antiderivative, the
 * anti-aliased pass that divides differences of that antiderivative by the step, and the stage's
 * whole shaping loop. The first two levels call free functions and hold the running state in local
 * variables. The third reaches into a stage through the probe, sets voicing, limits and
 * coefficients by hand without preparing the stage, shapes a buffer in place and then reads back
 * samples, counters and channel memories.
 */
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zr;

namespace
{
// The step h is wide on purpose: the antiderivatives return floats, and a much smaller h would
// magnify their rounding in the quotient. The points include 1.0, where the hard curve's cubic
// meets its flat part.
template <typename S>
void expectCurvePair (float tolerance)
{
    EXPECT_EQ (S::antiderivative (0.0f), 0.0f);
    for (float x : { -7.0f, -2.5f, -1.0f, -0.4f, 0.1f, 0.9f, 1.0f, 1.3f, 4.0f })
    {
        SCOPED_TRACE (x);
        EXPECT_FLOAT_EQ (S::apply (-x), -S::apply (x));                 // odd
        EXPECT_FLOAT_EQ (S::antiderivative (-x), S::antiderivative (x)); // even
        // F' = f, by a central difference in double around x.
        const float h = 1.0e-2f;
        const double slope = (double (S::antiderivative (x + h)) - double (S::antiderivative (x - h))) / (2.0 * h);
        EXPECT_NEAR (slope, S::apply (x), tolerance);
    }
}

// A fresh pass (p = Fp = 0) fed u returns the anti-aliased value for the step 0 -> u.
template <typename S>
float firstStep (float u)
{
    // Zero is a matching pair only because every antiderivative is 0 at 0, which expectCurvePair
    // checks.
    float p = 0.0f, fp = 0.0f;
    return applyAntiAliased<S> (u, p, fp);
}

// GoogleTest builds a new fixture for each test, so settings made through the probe never carry
// over. The buffer's samples start undefined: a test has to write them before shaping.
struct ShapeFixture : ::testing::Test
{
    Stage stage;
    juce::AudioBuffer<float> buffer { 2, 64 };

    template <typename S>
    void shape (int channels)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        probe (stage).shapeBlock<S> (block, channels);
    }
};
} // namespace

TEST (ShaperCurves, ValuesAtSamplePoints)
{
    EXPECT_FLOAT_EQ (SoftShaper::apply (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (SoftShaper::antiderivative (1.0f), 1.0f - std::log (2.0f));
    EXPECT_FLOAT_EQ (MediumShaper::apply (1.0f), 1.0f / std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (MediumShaper::antiderivative (1.0f), std::sqrt (2.0f) - 1.0f);
    // The cubic x - x^3/3 reaches 2/3 at 1 and is held there, so 3 gives exactly the same value.
    EXPECT_FLOAT_EQ (HardShaper::apply (1.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (HardShaper::apply (0.5f), 0.5f - 0.125f / 3.0f);
    EXPECT_EQ (HardShaper::apply (3.0f), 2.0f / 3.0f);
    EXPECT_EQ (HardShaper::apply (-3.0f), -2.0f / 3.0f);
    EXPECT_FLOAT_EQ (HardShaper::antiderivative (1.0f), 5.0f / 12.0f);
    // Past the knee the integral grows in a straight line: 5/12 up to 1, plus 2/3 for the next
    // unit.
    EXPECT_FLOAT_EQ (HardShaper::antiderivative (2.0f), 2.0f / 3.0f + 5.0f / 12.0f);
}

TEST (ShaperCurves, AntiderivativesMatchTheirCurves)
{
    expectCurvePair<SoftShaper> (2.0e-3f);
    expectCurvePair<MediumShaper> (2.0e-3f);
    expectCurvePair<HardShaper> (2.0e-3f);
}

TEST (AntiAliasedPass, StepFromRestGivesTheAntiderivative)
{
    // From rest the quotient is (F(1) - F(0)) / 1 = F(1), the curve's mean over the step, hence
    // 0.30685 where the curve itself reads 0.5.
    EXPECT_NEAR (firstStep<SoftShaper> (1.0f), 0.30685f, 1e-5f);
    EXPECT_NEAR (firstStep<MediumShaper> (1.0f), 0.41421f, 1e-5f);
    EXPECT_NEAR (firstStep<HardShaper> (1.0f), 0.41667f, 1e-5f);
    // A tiny step uses the midpoint instead of dividing by it.
    EXPECT_FLOAT_EQ (firstStep<SoftShaper> (5.0e-6f), SoftShaper::apply (2.5e-6f));
}

TEST (AntiAliasedPass, ConstantInputSettlesOnTheCurve)
{
    float p = 0.0f, fp = 0.0f;
    // This call still steps from 0 to 0.8, so its result is not compared. Later calls have a step
    // of zero and return the curve at the midpoint, 0.8 itself.
    applyAntiAliased<MediumShaper> (0.8f, p, fp);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (applyAntiAliased<MediumShaper> (0.8f, p, fp), MediumShaper::apply (0.8f));
    EXPECT_EQ (p, 0.8f);
    EXPECT_EQ (fp, MediumShaper::antiderivative (0.8f));
}

TEST (AntiAliasedPass, HardCurveBeyondTheKnee)
{
    // p and fp must be set as a pair, fp being the antiderivative at p, or the quotient is
    // meaningless. Both ends lie on the flat part here, so the mean is 2/3.
    float p = 1.5f, fp = HardShaper::antiderivative (1.5f);
    EXPECT_FLOAT_EQ (applyAntiAliased<HardShaper> (3.0f, p, fp), 2.0f / 3.0f);
    // The antiderivative is even, so F(2) - F(-2) = 0: a symmetric swing averages to nothing.
    p = -2.0f;
    fp = HardShaper::antiderivative (-2.0f);
    EXPECT_FLOAT_EQ (applyAntiAliased<HardShaper> (2.0f, p, fp), 0.0f);
    // The midpoint form clips too.
    p = 1.7f;
    fp = HardShaper::antiderivative (1.7f);
    EXPECT_EQ (applyAntiAliased<HardShaper> (1.7f, p, fp), 2.0f / 3.0f);
}

TEST_F (ShapeFixture, SilenceStaysExactlySilent)
{
    probe (stage).voicing = circuitAt (1).voicing;
    probe (stage).driveCurve = 1.0f;
    probe (stage).blockingDepth = 0.9f;
    buffer.clear();
    shape<MediumShaper> (2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

TEST_F (ShapeFixture, NoChannelsOrNoSamplesTouchNothing)
{
    // Samples are counted only while a limit is set, so without this line the zero counts below
    // would prove nothing.
    probe (stage).slewLimit = 0.22f;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    shape<HardShaper> (0);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (probe (stage).slewSamples, 0);

    juce::dsp::AudioBlock<float> empty (buffer.getArrayOfWritePointers(), 2, 0);
    probe (stage).shapeBlock<HardShaper> (empty, 2);
    EXPECT_EQ (probe (stage).slewSamples, 0);
    EXPECT_EQ (probe (stage).channels[0].envelope, 0.0f);
}

TEST_F (ShapeFixture, SlewLimiterSpreadsAStepAndCountsEverySample)
{
    probe (stage).voicing = circuitAt (2).voicing;
    probe (stage).slewLimit = 0.22f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, i < 4 ? 0.0f : 1.0f);
    shape<HardShaper> (2);

    // Both channels add to the same counters: 2 x 64 = 128. More than two hits means at least one
    // channel was held back for more than one sample.
    EXPECT_EQ (probe (stage).slewSamples, 128);
    EXPECT_GT (probe (stage).slewHits, 2);
    for (int i = 1; i < 64; ++i)
        EXPECT_LE (std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)), 0.22f + 1e-6f);

    // Without a limit the same step jumps further than the limit in one sample.
    Stage free;
    // With the voicing shared, the slew limit is the setting that differs between the two stages.
    probe (free).voicing = probe (stage).voicing;
    juce::AudioBuffer<float> step (1, 8);
    for (int i = 0; i < 8; ++i)
        step.setSample (0, i, i < 4 ? 0.0f : 1.0f);
    juce::dsp::AudioBlock<float> block (step);
    probe (free).shapeBlock<HardShaper> (block, 1);
    EXPECT_GT (step.getSample (0, 4) - step.getSample (0, 3), 0.22f);
    EXPECT_EQ (probe (free).slewSamples, 0);
}

TEST_F (ShapeFixture, BlockingChargesOnlyWithDepth)
{
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.0f);
    // Starting from a nonzero charge shows that, without depth, the charge neither grows nor
    // decays.
    probe (stage).channels[0].blockingCharge = 0.25f;
    shape<MediumShaper> (1);
    EXPECT_EQ (probe (stage).channels[0].blockingCharge, 0.25f);

    probe (stage).blockingDepth = 0.9f;
    probe (stage).blockingAttack = 1.0f; // grows straight to abs(x) - threshold
    probe (stage).channels[0].blockingCharge = 0.0f;
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.0f);
    shape<MediumShaper> (1);
    // An input of 1.0 less a threshold of 0.3 gives 0.7, and the charge ends a factor of 0.9998
    // below it, at 0.69986.
    EXPECT_NEAR (probe (stage).channels[0].blockingCharge, 0.7f * 0.9998f, 1e-6f);

    // An input of 9.0 would charge far beyond 1.2. The buffer is refilled before each run because
    // shaping overwrites it.
    probe (stage).blockingCeiling = 1.2f;
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 9.0f);
    shape<MediumShaper> (1);
    EXPECT_EQ (probe (stage).channels[0].blockingCharge, 1.2f);
}

TEST_F (ShapeFixture, BiasMakesTheCurveAsymmetric)
{
    auto meanOfShapedSine = [this] (float biasDepth) {
        Stage s;
        probe (s).voicing.biasDepth = biasDepth;
        probe (s).driveCurve = 1.0f;
        probe (s).channels[0].envelopeCoeff = 0.05f;
        juce::AudioBuffer<float> sine (1, 4096);
        for (int i = 0; i < 4096; ++i)
            sine.setSample (0, i, 0.8f * std::sin (juce::MathConstants<float>::twoPi * float (i) / 128.0f));
        juce::dsp::AudioBlock<float> block (sine);
        probe (s).shapeBlock<SoftShaper> (block, 1);
        double sum = 0.0;
        // The skipped first half is run-in. The remaining 2048 samples are 16 whole periods of
        // 128, so an odd curve averages to zero and any mean left over comes from the bias.
        for (int i = 2048; i < 4096; ++i)
            sum += sine.getSample (0, i);
        return sum / 2048.0;
    };
    EXPECT_NEAR (meanOfShapedSine (0.0f), 0.0, 1e-4);
    EXPECT_GT (meanOfShapedSine (0.45f), 0.02);
}

TEST_F (ShapeFixture, InterStageHighPassRunsOnlyWhenVoiced)
{
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f);
    // A nonzero g lets the filter's state move if it runs, so s staying at 0 shows it was skipped.
    probe (stage).channels[0].interStageHighPass.g = 0.01f;
    shape<SoftShaper> (1);
    EXPECT_EQ (probe (stage).channels[0].interStageHighPass.s, 0.0f);

    // The frequency acts as the switch here, as g keeps the value set above. The buffer still
    // holds the first run's output, which serves as input again.
    probe (stage).voicing.interStageHighPassHz = 22.0f;
    shape<SoftShaper> (1);
    EXPECT_GT (probe (stage).channels[0].interStageHighPass.s, 0.0f);
}
