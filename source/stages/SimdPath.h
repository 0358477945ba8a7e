#pragma once

namespace zr
{
// The instruction sets the curves' lanes can run on. The binary is built for
// the baseline x86-64 (SSE2); where the CPU has AVX2 the curves run eight
// lanes at a time. Both do the same operations in the same order, so they
// give the same bits: fused multiply-adds would round differently, and the
// quotient of antiderivatives at 2x turns a last-bit difference into one of
// -55 dB.
enum class SimdPath
{
    baseline,
    avx2
};

// The fastest path this CPU and build can run.
SimdPath fastestSimdPath() noexcept;
// The path the curves run on now: the fastest, unless a test chose another.
SimdPath activeSimdPath() noexcept;
// Runs the curves on a path (one the CPU cannot run falls back to the
// baseline). For tests that compare the paths.
void forceSimdPath (SimdPath path) noexcept;
const char* simdPathName (SimdPath path) noexcept;
} // namespace zr
