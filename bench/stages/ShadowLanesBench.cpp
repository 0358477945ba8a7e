// The learner's eight shadows are evaluated as plain 8-lane arrays that the
// compiler vectorises. This compares them with the same arithmetic written
// with juce::dsp::SIMDRegister, two registers of four lanes.
#include "BenchSignals.h"
#include "stages/LoudnessMatch.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int frames = 4096;

// Both benchmarks start from these settings, so they share the same gains and filter coefficients.
zr::LoudnessMatch preparedLearner()
{
    zr::LoudnessMatch lm;
    lm.prepare (zr::ShaperType::Medium, 0.859f, 19.5f, 1.15f, 1.6f, bench::sampleRate, 2);
    return lm;
}
} // namespace

// The product's learner, measured per measurement sample.
static void ShadowLanesPlainArrays (benchmark::State& state)
{
    auto lm = preparedLearner();
    const auto input = bench::programme (2, frames);
    for (auto _ : state)
    {
        lm.beginBlock (3, 0.5f);
        lm.observeShadows (input, 2, true);
        benchmark::DoNotOptimize (lm.blockShadowPower[7]);
    }
    // Only one frame in every lm.decimation is measured, so items count measurements, not frames.
    state.SetItemsProcessed (state.iterations() * frames / lm.decimation);
}
BENCHMARK (ShadowLanesPlainArrays);

// The same measurement with SIMDRegister lanes (Medium curve and K-weighting).
static void ShadowLanesSimdRegister (benchmark::State& state)
{
    using Reg = juce::dsp::SIMDRegister<float>;
    static_assert (Reg::SIMDNumElements == 4 || Reg::SIMDNumElements == 8);
    // Eight shadows fill two registers of four lanes or one of eight, depending on the build's
    // register width.
    constexpr int groups = zr::LoudnessMatch::numShadows / (int) Reg::SIMDNumElements;

    const auto lm = preparedLearner();
    const auto input = bench::programme (2, frames);
    // fromRawArray needs an aligned address; 32 bytes suits both register widths.
    alignas (32) float gains[8];
    std::copy (std::begin (lm.shadowGain), std::end (lm.shadowGain), gains);
    // st is indexed by channel, then filter memory (0 and 1 for the shelf, 2 and 3 for the
    // high-pass), then register group.
    Reg gain[groups], st[2][4][groups], sum[groups];
    for (int g = 0; g < groups; ++g)
    {
        gain[g] = Reg::fromRawArray (gains + (size_t) g * Reg::SIMDNumElements);
        sum[g] = Reg (0.0f);
        for (auto& channel : st)
            for (auto& s : channel)
                s[g] = Reg (0.0f);
    }
    const Reg one (1.0f), stageGain (lm.stageGain), outScale (lm.outputScale);
    const Reg sb0 (lm.shelf[0]), sb1 (lm.shelf[1]), sb2 (lm.shelf[2]), sa1 (lm.shelf[3]), sa2 (lm.shelf[4]);
    // Three distinct numerator terms are not needed: the last equals the first, so hb0 is used
    // again for s[3].
    const Reg hb0 (lm.highPass[0]), hb1 (lm.highPass[1]), ha1 (lm.highPass[2]), ha2 (lm.highPass[3]);
    // Computes u / sqrt (1 + u * u), which stays within ±1; u = 1 gives about 0.707. SIMDRegister
    // has no square root, so the lanes go through a plain array for that step.
    const auto curve = [&] (Reg u) {
        alignas (32) float v[Reg::SIMDNumElements];
        (u * u + one).copyToRawArray (v);
        for (auto& x : v)
            x = 1.0f / std::sqrt (x);
        return u * Reg::fromRawArray (v);
    };

    for (auto _ : state)
    {
        unsigned toggle = 0;
        for (int i = 0; i < frames; i += lm.decimation)
        {
            // Measurements alternate between the channels: the first reads channel 0, the second
            // channel 1. Each channel has its own filter memory, so the two signals never mix.
            const int c = (int) (toggle++ & 1u);
            const Reg x (input.getSample (c, i));
            for (int g = 0; g < groups; ++g)
            {
                // Two curves in series: the shadow's own gain drives the first, the shared
                // stageGain the second.
                const Reg y = curve (stageGain * curve (x * gain[g])) * outScale;
                auto& s = st[c];
                // Each filter's output uses the memories left by the previous sample. The order
                // matters: s[0] must take the old s[1] before the next line overwrites it, and
                // likewise s[2] and s[3].
                const Reg w = sb0 * y + s[0][g];
                s[0][g] = sb1 * y - sa1 * w + s[1][g];
                s[1][g] = sb2 * y - sa2 * w;
                const Reg z = hb0 * w + s[2][g];
                s[2][g] = hb1 * w - ha1 * z + s[3][g];
                s[3][g] = hb0 * w - ha2 * z;
                sum[g] += z * z;
            }
        }
        benchmark::DoNotOptimize (sum[0]);
    }
    state.SetItemsProcessed (state.iterations() * frames / lm.decimation);
}
BENCHMARK (ShadowLanesSimdRegister);
