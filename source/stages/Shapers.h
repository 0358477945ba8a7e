#pragma once

#include "ShaperType.h"
#include "SimdPath.h"

#include <xsimd/xsimd.hpp>

#include <cmath>

namespace zr
{
// The lanes of the build's baseline instruction set.
using Lanes = xsimd::batch<float>;

// Picks a where the condition holds and b elsewhere, for one value or for lanes.
inline float choose (bool condition, float a, float b) noexcept { return condition ? a : b; }
template <typename Arch>
inline xsimd::batch<float, Arch> choose (const xsimd::batch_bool<float, Arch>& condition, const xsimd::batch<float, Arch>& a,
                                         const xsimd::batch<float, Arch>& b) noexcept
{
    return xsimd::select (condition, a, b);
}

// +1 or -1 by the sign bit, as copysign (1, x).
inline float sign (float x) noexcept { return std::copysign (1.0f, x); }
template <typename Arch>
inline xsimd::batch<float, Arch> sign (const xsimd::batch<float, Arch>& x) noexcept
{
    return xsimd::copysign (xsimd::batch<float, Arch> (1.0f), x);
}

// The mean over a straight run from p to u of a function that is -outside
// below -edge, +outside above edge, and has innerMean (a, b) over [a, b]
// between: from the lengths of the run in each region, so no digits cancel
// however short the run. `fallback` where the run has no length.
template <typename T, typename InnerMean>
inline T meanOverRegions (T u, T p, float edge, float outside, InnerMean&& innerMean, T fallback) noexcept
{
    using std::max;
    using std::min;
    const T lo = min (u, p), hi = max (u, p), total = hi - lo;
    const T a = max (lo, T (-edge)), b = min (hi, T (edge));
    const T inner = max (b - a, T (0.0f));
    const T above = max (hi - max (lo, T (edge)), T (0.0f)), below = max (min (hi, T (-edge)) - lo, T (0.0f));
    const T sum = (above - below) * outside + inner * innerMean (a, b);
    return choose (total > 0.0f, sum / choose (total > 0.0f, total, T (1.0f)), fallback);
}

// Each curve is odd, so its antiderivative (with F(0) = 0) is even. The stage
// applies them through first-order antiderivative anti-aliasing. Each is
// written once for T = float and T = Lanes, with the same arithmetic.
struct SoftShaper
{
    template <typename T>
    static T apply (T x) noexcept
    {
        using std::abs;
        return x / (1.0f + abs (x));
    }
    template <typename T>
    static T antiderivative (T x) noexcept
    {
        using std::abs;
        using std::log1p;
        const T a = abs (x);
        return a - log1p (a);
    }

    // The curve's mean from p to u, given their antiderivatives. Close
    // together on one side of zero the quotient of antiderivatives loses its
    // digits, so there the mean is 1 - log1p (q) / (q (1 + b)) with log1p (q) / q
    // as a series in q = (a - b) / (1 + b).
    template <typename T>
    static T meanOver (T u, T p, T F, T Fp) noexcept
    {
        using std::abs;
        const T a = abs (u), b = abs (p), d = u - p;
        const T q = (a - b) / (1.0f + b);
        const T logRatio = 1.0f + q * (-0.5f + q * (1.0f / 3 + q * (-0.25f + q * (0.2f + q * (-1.0f / 6 + q * (1.0f / 7 - q * 0.125f))))));
        const T near = sign (u + p) * (1.0f - logRatio / (1.0f + b));
        const T far = (F - Fp) / choose (d == 0.0f, T (1.0f), d);
        return choose (u * p >= 0.0f && abs (q) < 0.1f, near, far);
    }
};

struct MediumShaper
{
    template <typename T>
    static T apply (T x) noexcept
    {
        using std::sqrt;
        return x / sqrt (x * x + 1.0f);
    }
    template <typename T>
    static T antiderivative (T x) noexcept
    {
        using std::sqrt;
        return sqrt (x * x + 1.0f) - 1.0f;
    }

    // The curve's mean from p to u, given their antiderivatives: the
    // difference of the square roots divided out, so no digits cancel.
    template <typename T>
    static T meanOver (T u, T p, T F, T Fp) noexcept
    {
        return (u + p) / (F + Fp + 2.0f);
    }
};

struct HardShaper
{
    static constexpr float ceiling = 2.0f / 3.0f;
    static constexpr float integralAtOne = 5.0f / 12.0f;

    template <typename T>
    static T apply (T x) noexcept
    {
        using std::abs;
        return choose (abs (x) <= 1.0f, x - x * x * x / 3.0f, T (ceiling) * sign (x));
    }

    template <typename T>
    static T antiderivative (T x) noexcept
    {
        using std::abs;
        const T a = abs (x);
        return choose (a <= 1.0f, x * x / 2.0f - x * x * x * x / 12.0f, (a - 1.0f) * ceiling + integralAtOne);
    }

    // The curve's mean from p to u, from the lengths of the step below the
    // floor, on the cubic and above the ceiling, each with its own exact mean.
    template <typename T>
    static T meanOver (T u, T p, T, T) noexcept
    {
        const auto cubicMean = [] (T a, T b) { return (a + b) * 0.5f - (a + b) * (a * a + b * b) * (1.0f / 12); };
        return meanOverRegions (u, p, 1.0f, ceiling, cubicMean, apply (u));
    }
};

// One anti-aliased step of curve S from input p (whose antiderivative is Fp)
// to u (whose antiderivative is F): the mean of the curve over the step, which
// removes most of the aliasing of a plain S(u); the curve at the midpoint
// where the step is too small to divide by.
template <typename S, typename T>
inline T antiAliasedStep (T u, T p, T F, T Fp) noexcept
{
    using std::abs;
    const T diff = u - p;
    return choose (abs (diff) < 1.0e-5f, S::apply ((u + p) * 0.5f), (F - Fp) / diff);
}

// One anti-aliased application of curve S, remembering the step's end.
template <typename S>
inline float applyAntiAliased (float u, float& previousInput, float& previousIntegral) noexcept
{
    const float integral = S::antiderivative (u);
    const float y = antiAliasedStep<S> (u, previousInput, integral, previousIntegral);
    previousInput = u;
    previousIntegral = integral;
    return y;
}

// How a pass turns two inputs and their antiderivatives into one output.
// 2x keeps the quotient of antiderivatives it was made with; above 2x the
// curve's well-conditioned mean serves, since the quotient's rounding error
// grows as the steps shrink with the factor, and where it meets the midpoint
// rule it can jump by a thousandth, so that a difference in the last bit of
// a gain (where a host cut its blocks) would be heard.
enum class StepRule
{
    quotient,
    conditioned
};

template <typename S, StepRule Rule, typename T>
inline T curveStep (T u, T p, T F, T Fp) noexcept
{
    if constexpr (Rule == StepRule::quotient)
        return antiAliasedStep<S> (u, p, F, Fp);
    else
        return S::meanOver (u, p, F, Fp);
}

// The lane part of a pass on one instruction set: the antiderivatives of
// whole groups of lanes, and the steps of whole groups, from `from`; each
// returns where it stopped, and the caller finishes one value at a time.
template <typename S, typename Arch>
int laneAntiderivatives (const float* in, float* integral, int from, int n) noexcept
{
    using B = xsimd::batch<float, Arch>;
    constexpr int width = int (B::size);
    int i = from;
    for (; i + width <= n; i += width)
        S::antiderivative (B::load_unaligned (in + i)).store_unaligned (integral + i);
    return i;
}

template <typename S, StepRule Rule, typename Arch>
int laneSteps (const float* in, const float* integral, float* out, int from, int n) noexcept
{
    using B = xsimd::batch<float, Arch>;
    constexpr int width = int (B::size);
    int i = from;
    for (; i + width <= n; i += width)
        curveStep<S, Rule> (B::load_unaligned (in + i), B::load_unaligned (in + i - 1), B::load_unaligned (integral + i),
                            B::load_unaligned (integral + i - 1))
            .store_unaligned (out + i);
    return i;
}

struct CurveKernels
{
    int (*antiderivatives) (const float* in, float* integral, int n) noexcept;
    int (*steps) (const float* in, const float* integral, float* out, int n) noexcept;
};

// The kernels of a pass on instruction sets from the widest to the
// narrowest: each takes the whole groups it can of what the wider left.
template <typename S, StepRule Rule, typename... Archs>
constexpr CurveKernels curveKernelsOn() noexcept
{
    return { [] (const float* in, float* integral, int n) noexcept {
                int i = 0;
                ((i = laneAntiderivatives<S, Archs> (in, integral, i, n)), ...);
                return i;
            },
             [] (const float* in, const float* integral, float* out, int n) noexcept {
                 int i = 1;
                 ((i = laneSteps<S, Rule, Archs> (in, integral, out, i, n)), ...);
                 return i;
             } };
}

// The learner's shadows of a curve: eight copies of the circuit's two passes
// at the drives of its grid, S(gain S(x shadowGain)) scale, each weighted
// by a shelf and a high-pass biquad of its own.
struct ShadowBank
{
    static constexpr int size = 8;
    const float* shadowGain;            // size gains
    float stageGain, outputScale;
    const float* shelf;                 // b0 b1 b2 a1 a2
    const float* highPass;              // b0 b1 a1 a2, b2 = b0
};

// One input sample through the bank: each shadow's weighted power into
// `power` and added to `sums`; `state` holds the filters' memories.
template <typename S, typename Arch>
void shadowBankStep (float x, const ShadowBank& b, float (&state)[4][ShadowBank::size], float* power, float* sums) noexcept
{
    using B = xsimd::batch<float, Arch>;
    constexpr int lanes = int (B::size);
    static_assert (ShadowBank::size % lanes == 0, "the shadows fill whole groups of lanes");
    const float gs = b.stageGain, os = b.outputScale;
    const float sb0 = b.shelf[0], sb1 = b.shelf[1], sb2 = b.shelf[2], sa1 = b.shelf[3], sa2 = b.shelf[4];
    const float hb0 = b.highPass[0], hb1 = b.highPass[1], ha1 = b.highPass[2], ha2 = b.highPass[3];
    auto& st = state;
    for (int j = 0; j < ShadowBank::size; j += lanes)
    {
        const auto y = S::apply (gs * S::apply (x * B::load_unaligned (b.shadowGain + j))) * os;
        const auto s0 = B::load_unaligned (st[0] + j), s1 = B::load_unaligned (st[1] + j);
        const auto s2 = B::load_unaligned (st[2] + j), s3 = B::load_unaligned (st[3] + j);
        const auto w = sb0 * y + s0;
        (sb1 * y - sa1 * w + s1).store_unaligned (st[0] + j);
        (sb2 * y - sa2 * w).store_unaligned (st[1] + j);
        const auto z = hb0 * w + s2;
        (hb1 * w - ha1 * z + s3).store_unaligned (st[2] + j);
        (hb0 * w - ha2 * z).store_unaligned (st[3] + j);
        const auto p = z * z;
        p.store_unaligned (power + j);
        (B::load_unaligned (sums + j) + p).store_unaligned (sums + j);
    }
}

using ShadowBankKernel = void (*) (float, const ShadowBank&, float (&)[4][ShadowBank::size], float*, float*) noexcept;

// Compiled for AVX2 in a file of their own (where the build targets x86-64).
template <typename S, StepRule Rule>
CurveKernels avx2CurveKernels() noexcept;
template <typename S>
ShadowBankKernel avx2ShadowBank() noexcept;

// The kernels of the path the curves run on now.
template <typename S, StepRule Rule>
CurveKernels curveKernels() noexcept
{
    if (activeSimdPath() == SimdPath::avx2)
        return avx2CurveKernels<S, Rule>();
    return curveKernelsOn<S, Rule, xsimd::default_arch>();
}

// The shadow bank of the path the curves run on now.
template <typename S>
ShadowBankKernel shadowBankKernel() noexcept
{
    if (activeSimdPath() == SimdPath::avx2)
        return avx2ShadowBank<S>();
    return &shadowBankStep<S, xsimd::default_arch>;
}

// The anti-aliased curve over a run of n inputs, continuing from the previous
// run's last input and antiderivative (updated here). `integral` is scratch
// of n floats. The lanes take what they can; the rest runs value by value
// with the same arithmetic.
template <typename S, StepRule Rule>
inline void runAntiAliased (const float* in, float* out, float* integral, int n, float& previousInput,
                            float& previousIntegral) noexcept
{
    if (n <= 0)
        return;
    const auto kernels = curveKernels<S, Rule>();
    int i = kernels.antiderivatives (in, integral, n);
    for (; i < n; ++i)
        integral[i] = S::antiderivative (in[i]);

    out[0] = curveStep<S, Rule> (in[0], previousInput, integral[0], previousIntegral);
    for (i = kernels.steps (in, integral, out, n); i < n; ++i)
        out[i] = curveStep<S, Rule> (in[i], in[i - 1], integral[i], integral[i - 1]);

    previousInput = in[n - 1];
    previousIntegral = integral[n - 1];
}

// Calls f with a value of the shaper struct of a type: the one place a type
// becomes a curve, so the template code behind it is written once.
template <typename F>
inline void withShaper (ShaperType type, F&& f)
{
    switch (type)
    {
        case ShaperType::Soft: f (SoftShaper {}); return;
        case ShaperType::Medium: f (MediumShaper {}); return;
        case ShaperType::Hard: f (HardShaper {}); return;
    }
}
} // namespace zr
