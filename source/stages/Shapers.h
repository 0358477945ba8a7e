#pragma once

#include "ShaperType.h"

#include <xsimd/xsimd.hpp>

#include <cmath>

namespace zr
{
// A lane type the curves run on: one float, or a SIMD batch of them.
using Lanes = xsimd::batch<float>;

// Picks a where the condition holds and b elsewhere, for one value or for lanes.
inline float choose (bool condition, float a, float b) noexcept { return condition ? a : b; }
inline Lanes choose (const Lanes::batch_bool_type& condition, const Lanes& a, const Lanes& b) noexcept
{
    return xsimd::select (condition, a, b);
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

private:
    // +1 or -1 by the sign bit, as copysign (1, x).
    static float sign (float x) noexcept { return std::copysign (1.0f, x); }
    static Lanes sign (const Lanes& x) noexcept { return xsimd::copysign (Lanes (1.0f), x); }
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

// The anti-aliased curve over a run of n inputs, continuing from the previous
// run's last input and antiderivative (updated here). `integral` is scratch
// of n floats. The antiderivatives and the steps run in SIMD lanes.
template <typename S>
inline void applyAntiAliased (const float* in, float* out, float* integral, int n, float& previousInput,
                              float& previousIntegral) noexcept
{
    if (n <= 0)
        return;
    constexpr int width = int (Lanes::size);
    int i = 0;
    for (; i + width <= n; i += width)
        S::antiderivative (Lanes::load_unaligned (in + i)).store_unaligned (integral + i);
    for (; i < n; ++i)
        integral[i] = S::antiderivative (in[i]);

    out[0] = antiAliasedStep<S> (in[0], previousInput, integral[0], previousIntegral);
    for (i = 1; i + width <= n; i += width)
        antiAliasedStep<S> (Lanes::load_unaligned (in + i), Lanes::load_unaligned (in + i - 1),
                            Lanes::load_unaligned (integral + i), Lanes::load_unaligned (integral + i - 1))
            .store_unaligned (out + i);
    for (; i < n; ++i)
        out[i] = antiAliasedStep<S> (in[i], in[i - 1], integral[i], integral[i - 1]);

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
