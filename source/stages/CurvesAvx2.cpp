// The curves' lanes for CPUs with AVX2: on x86-64 this file alone is compiled
// for them, and it defines nothing but templates of that instruction set, so
// no code of it can stand in for the baseline's. Nothing is fused (see SimdPath.h).
#include "Shapers.h"

namespace zr
{
template <typename S, StepRule Rule>
CurveKernels avx2CurveKernels() noexcept
{
#if defined(__AVX2__)
    // Eight lanes, then four, then one at a time: the baseline's four-lane
    // groups and its single values fall on the same samples, so that every
    // value is worked out as the baseline works it out.
    return curveKernelsOn<S, Rule, xsimd::avx2, xsimd::sse4_2>();
#else
    return curveKernelsOn<S, Rule, xsimd::default_arch>(); // never chosen: the CPU check reports the baseline
#endif
}

template <typename S>
ShadowBankKernel avx2ShadowBank() noexcept
{
#if defined(__AVX2__)
    return &shadowBankStep<S, xsimd::avx2>;
#else
    return &shadowBankStep<S, xsimd::default_arch>;
#endif
}

template CurveKernels avx2CurveKernels<SoftShaper, StepRule::quotient>() noexcept;
template CurveKernels avx2CurveKernels<SoftShaper, StepRule::conditioned>() noexcept;
template CurveKernels avx2CurveKernels<MediumShaper, StepRule::quotient>() noexcept;
template CurveKernels avx2CurveKernels<MediumShaper, StepRule::conditioned>() noexcept;
template CurveKernels avx2CurveKernels<HardShaper, StepRule::quotient>() noexcept;
template CurveKernels avx2CurveKernels<HardShaper, StepRule::conditioned>() noexcept;
template ShadowBankKernel avx2ShadowBank<SoftShaper>() noexcept;
template ShadowBankKernel avx2ShadowBank<MediumShaper>() noexcept;
template ShadowBankKernel avx2ShadowBank<HardShaper>() noexcept;
} // namespace zr
