/*
 * Works out the fastest instruction set once and keeps the path in use in a single atomic, which
 * starts from that result and which a test can change while other threads read it.
 */
#include "SimdPath.h"

#include <atomic>

namespace zr
{
namespace
{
SimdPath detectFastest() noexcept
{
#if BRANDLE_HAS_AVX2_PATH
    // The compiler's CPU model also checks that the system saves the AVX registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return SimdPath::avx2;
#endif
    return SimdPath::baseline;
}

std::atomic<SimdPath>& active() noexcept
{
    static std::atomic<SimdPath> path { fastestSimdPath() };
    return path;
}
} // namespace

SimdPath fastestSimdPath() noexcept
{
    static const SimdPath fastest = detectFastest();
    return fastest;
}

SimdPath activeSimdPath() noexcept { return active().load (std::memory_order_relaxed); }

void forceSimdPath (SimdPath path) noexcept
{
    // Only a request for AVX2 needs the check; without it, later curves could run instructions the
    // CPU lacks.
    active().store (path == SimdPath::avx2 && fastestSimdPath() != SimdPath::avx2 ? SimdPath::baseline : path,
                    std::memory_order_relaxed);
}

const char* simdPathName (SimdPath path) noexcept { return path == SimdPath::avx2 ? "AVX2" : "baseline"; }
} // namespace zr
