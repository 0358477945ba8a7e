// The curves run on the baseline lanes everywhere and on AVX2 where the CPU
// has them. Both paths are forced here and compared: they do the same
// operations in the same order, so they must give the same bits (a fused
// multiply-add, for one, moves the quotient of antiderivatives at 2x by -55 dB).
#include "TestSignals.h"
#include "stages/Shapers.h"
#include "stages/SimdPath.h"
#include "stages/Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zr;

namespace
{
// Restores the path the curves ran on before the test.
struct ForcedPath
{
    SimdPath before = activeSimdPath();
    explicit ForcedPath (SimdPath path) { forceSimdPath (path); }
    ~ForcedPath() { forceSimdPath (before); }
};

bool withoutAvx2() { return fastestSimdPath() != SimdPath::avx2; }

// Every circuit through the stage at a factor, on the path active now.
juce::AudioBuffer<float> playCircuit (int page, int factor, const juce::AudioBuffer<float>& input)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    Stage stage;
    stage.prepare (page, rate, block, 2, factor);
    stage.setOversampling (factor);
    auto out = input;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (block, input.getNumSamples() - start));
        stage.process (view, 0.8f, true);
    }
    return out;
}

// Where two runs differ: "" when they are the same bits, otherwise the
// count and the loudest difference against the loudest sample, in dB.
std::string differences (const float* a, const float* b, int n)
{
    double peak = 1e-30, diff = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max (peak, double (std::abs (a[i])));
        diff = std::max (diff, double (std::abs (a[i] - b[i])));
        count += std::memcmp (a + i, b + i, sizeof (float)) != 0 ? 1 : 0;
    }
    return count == 0 ? std::string() : std::to_string (count) + " samples differ, by up to "
                                          + std::to_string (testing_signals::toDb (diff / peak)) + " dB";
}

// A driven sine with steps and a stretch of tiny values: every region of
// every curve, and steps short enough for the well-conditioned means.
std::vector<float> curveInput (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 6.0f * std::sin (0.0123f * float (i)) + (i % 97 == 0 ? 3.0f : 0.0f)
                        + (i > n / 2 && i < n / 2 + 40 ? 1.0e-4f * float (i % 5) : 0.0f);
    return x;
}

template <typename S, StepRule Rule>
std::vector<float> pass (const std::vector<float>& in, SimdPath path)
{
    ForcedPath forced (path);
    std::vector<float> out (in.size()), integral (in.size());
    float previousInput = 0.0f, previousIntegral = 0.0f;
    // Runs of odd lengths, so the lanes and the value-by-value rest both take part.
    for (size_t start = 0; start < in.size(); start += 37)
    {
        const int n = int (std::min<size_t> (37, in.size() - start));
        runAntiAliased<S, Rule> (in.data() + start, out.data() + start, integral.data(), n, previousInput, previousIntegral);
    }
    return out;
}

template <typename S, StepRule Rule>
void expectPathsAgree()
{
    const auto in = curveInput (4000);
    const auto baseline = pass<S, Rule> (in, SimdPath::baseline);
    const auto avx2 = pass<S, Rule> (in, SimdPath::avx2);
    EXPECT_EQ (differences (baseline.data(), avx2.data(), int (in.size())), "");
}
} // namespace

TEST (SimdPaths, ForcingAPathTheCpuCannotRunFallsBackToTheBaseline)
{
    {
        ForcedPath forced (SimdPath::avx2);
        EXPECT_EQ (activeSimdPath(), fastestSimdPath());
    }
    ForcedPath forced (SimdPath::baseline);
    EXPECT_EQ (activeSimdPath(), SimdPath::baseline);
}

TEST (SimdPaths, EveryCurveGivesTheSameValuesOnBothPaths)
{
    if (withoutAvx2())
        GTEST_SKIP() << "this CPU has no AVX2; only the baseline can run";
    expectPathsAgree<SoftShaper, StepRule::quotient>();
    expectPathsAgree<SoftShaper, StepRule::conditioned>();
    expectPathsAgree<MediumShaper, StepRule::quotient>();
    expectPathsAgree<MediumShaper, StepRule::conditioned>();
    expectPathsAgree<HardShaper, StepRule::quotient>();
    expectPathsAgree<HardShaper, StepRule::conditioned>();
}

// Every circuit, whole, on a programme with dynamics: the paths sound the same.
TEST (SimdPaths, EveryCircuitSoundsTheSameOnBothPaths)
{
    if (withoutAvx2())
        GTEST_SKIP() << "this CPU has no AVX2; only the baseline can run";
    const auto input = testing_signals::programme (48000.0, 1.0);
    for (int page = 0; page < numCircuits; ++page)
        for (int factor : { 2, 16 })
        {
            SCOPED_TRACE (testing::Message() << circuits[page].name << " at " << factor << "x");
            juce::AudioBuffer<float> out[2];
            for (int p = 0; p < 2; ++p)
            {
                ForcedPath forced (p == 0 ? SimdPath::baseline : SimdPath::avx2);
                out[p] = playCircuit (page, factor, input);
            }
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (differences (out[0].getReadPointer (c), out[1].getReadPointer (c), input.getNumSamples()), "");
        }
}

// The path this CPU picks plays every circuit. Run under an emulated CPU
// without AVX2 (see CMakeLists.txt), it must pick the baseline and never
// meet an instruction that CPU lacks.
TEST (SimdPaths, TheFastestPathThisCpuHasPlaysEveryCircuit)
{
    if (const char* expected = std::getenv ("BRANDLE_EXPECTED_SIMD_PATH"))
    {
        EXPECT_STREQ (simdPathName (fastestSimdPath()), expected);
    }
    const auto input = testing_signals::programme (48000.0, 0.25);
    for (int page = 0; page < numCircuits; ++page)
        for (int factor : { 2, 16 })
        {
            SCOPED_TRACE (testing::Message() << circuits[page].name << " at " << factor << "x");
            const auto out = playCircuit (page, factor, input);
            EXPECT_EQ (testing_signals::firstBadSample (out), "");
            EXPECT_GT (out.getMagnitude (0, input.getNumSamples()), 0.01f);
        }
}
