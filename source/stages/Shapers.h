#pragma once

#include <cmath>

namespace zr
{
// The curves a circuit can run.
enum class ShaperType : int
{
    Soft,
    Medium,
    Hard
};

// Each curve is odd, so its antiderivative (with F(0) = 0) is even. The stage
// applies them through first-order antiderivative anti-aliasing.
struct SoftShaper
{
    static float apply (float x) noexcept { return x / (1.0f + std::abs (x)); }
    static float antiderivative (float x) noexcept
    {
        const float a = std::abs (x);
        return a - std::log1p (a);
    }
};

struct MediumShaper
{
    static float apply (float x) noexcept { return x / std::sqrt (x * x + 1.0f); }
    static float antiderivative (float x) noexcept { return std::sqrt (x * x + 1.0f) - 1.0f; }
};

struct HardShaper
{
    static constexpr float ceiling = 2.0f / 3.0f;
    static constexpr float integralAtOne = 5.0f / 12.0f;

    static float apply (float x) noexcept
    {
        if (std::abs (x) <= 1.0f)
            return x - x * x * x / 3.0f;
        return std::copysign (ceiling, x);
    }

    static float antiderivative (float x) noexcept
    {
        const float a = std::abs (x);
        if (a <= 1.0f)
            return x * x / 2.0f - x * x * x * x / 12.0f;
        return (a - 1.0f) * ceiling + integralAtOne;
    }
};

// One anti-aliased application of curve S: the mean of f over the step from
// the previous input, which removes most of the aliasing of a plain f(u).
template <typename S>
inline float applyAntiAliased (float u, float& previousInput, float& previousIntegral) noexcept
{
    const float integral = S::antiderivative (u);
    const float diff = u - previousInput;
    const float y = std::abs (diff) < 1.0e-5f ? S::apply ((u + previousInput) * 0.5f)
                                              : (integral - previousIntegral) / diff;
    previousInput = u;
    previousIntegral = integral;
    return y;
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
