#include "Oversampler.h"

#include "StageFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <type_traits>

#include <xsimd/xsimd.hpp>

namespace zr
{
namespace
{
// A halfband design: normalised transition width (of the octave's upper
// rate, centred on a quarter of it) and stopband level.
struct HalfbandSpec
{
    float transition, stopbandDb;
};

// 2x, up and down: the framework's choice for its best-quality 2x IIR, the
// sound the plug-in has always had.
constexpr HalfbandSpec upAt2x { 0.05f, -90.0f }, downAt2x { 0.06f, -75.0f };
// Above 2x the host-rate octave is deeper and steeper, so that what the
// shaper makes just above half the host rate (a bright tone's third
// harmonic at 44.1 kHz) does not fold back through its transition band.
constexpr HalfbandSpec firstUpDeep { 0.035f, -110.0f }, firstDownDeep { 0.035f, -110.0f };
// The higher octaves only keep the images and folds out of the host band
// (their stop bands begin at 0.36, 0.42 and 0.45 of their rate, below
// where anything would land under half the host rate), so they are wide
// and cheap.
constexpr HalfbandSpec higherOctaves[Oversampler::maxLevels - 1] = { { 0.22f, -115.0f }, { 0.34f, -115.0f },
                                                                       { 0.40f, -115.0f } };

// Below this fractional delay a first-order allpass's delay is not flat
// enough, so the allpass takes one more whole sample.
constexpr float minAllpassDelay = 0.618f;

// Filter memories this small are set to zero after each block.
constexpr float snapLevel = 1.0e-8f;

// The frequency (of the octave's upper rate) at which a halfband's delay is
// taken: low enough to be its delay for everything audible.
constexpr double delayFrequency = 0.0001;

Oversampler::Halfband design (HalfbandSpec spec)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (spec.transition, spec.stopbandDb);
    Oversampler::Halfband h;
    int k = 0;
    for (int i = 0; i < structure.directPath.size() && k < Oversampler::maxSections; ++i)
        h.coefficients[(size_t) k++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    h.directSections = k;
    // The delayed branch's first element is its pure delay.
    for (int i = 1; i < structure.delayedPath.size() && k < Oversampler::maxSections; ++i)
        h.coefficients[(size_t) k++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    h.allSections = k;
    jassert (structure.directPath.size() + structure.delayedPath.size() - 1 == k);
    return h;
}

// The phase delay of a halfband, 0.5 (A0(z^2) + z^-1 A1(z^2)), at a low
// frequency, in samples of its upper rate.
float phaseDelay (const Oversampler::Halfband& h)
{
    const double w = juce::MathConstants<double>::twoPi * delayFrequency;
    const std::complex<double> z2 = std::polar (1.0, -2.0 * w); // z^-2
    const auto branch = [&] (int from, int to) {
        std::complex<double> a (1.0);
        for (int k = from; k < to; ++k)
        {
            const double c = h.coefficients[(size_t) k];
            a *= (c + z2) / (1.0 + c * z2);
        }
        return a;
    };
    const auto response = 0.5 * (branch (0, h.directSections) + std::polar (1.0, -w) * branch (h.directSections, h.allSections));
    return float (-std::arg (response) / w);
}

// The allpass's delay that makes the filters' delay whole; 0 when it already is.
float wholeUpDelay (float latency)
{
    const float delay = 1.0f - (latency - std::floor (latency));
    if (delay == 1.0f)
        return 0.0f;
    return delay < minAllpassDelay ? delay + 1.0f : delay;
}

// Everything a factor runs with. None of it depends on the rate or the block
// size: worked out once for the process, not on every preparation.
struct FactorDesign
{
    int levels = 1;
    Oversampler::Halfband up[Oversampler::maxLevels], down[Oversampler::maxLevels];
    float filterDelay = 0.0f, allpassDelay = 0.0f;

    explicit FactorDesign (int levelCount) : levels (levelCount)
    {
        for (int k = 0; k < levels; ++k)
        {
            up[k] = design (k > 0 ? higherOctaves[k - 1] : levels == 1 ? upAt2x : firstUpDeep);
            down[k] = design (k > 0 ? higherOctaves[k - 1] : levels == 1 ? downAt2x : firstDownDeep);
            // Each octave's delay counts in samples of its upper rate.
            const float octave = phaseDelay (up[k]) + phaseDelay (down[k]);
            filterDelay += octave / float (2 << k);
        }
        allpassDelay = wholeUpDelay (filterDelay);
    }
};

const FactorDesign& designOf (int factor)
{
    static const FactorDesign designs[] = { FactorDesign (1), FactorDesign (2), FactorDesign (3), FactorDesign (4) };
    return designs[Oversampler::levelsOf (Oversampler::isFactor (factor) ? factor : Oversampler::defaultFactor) - 1];
}

template <int Direct, int All>
using Counts = std::pair<std::integral_constant<int, Direct>, std::integral_constant<int, All>>;

// The designs' cascades run with their section counts known at compile time,
// so that the memories stay in registers; any other design runs the same
// arithmetic with counts read at run time.
template <typename Run, typename First, typename... Rest>
void withCountsFrom (const Oversampler::Halfband& h, Run&& run, First, Rest... rest)
{
    if (h.directSections == First::first_type::value && h.allSections == First::second_type::value)
        run (typename First::first_type {}, typename First::second_type {});
    else if constexpr (sizeof...(Rest) > 0)
        withCountsFrom (h, run, rest...);
    else
        run (h.directSections, h.allSections);
}

template <typename Run>
void withSectionCounts (const Oversampler::Halfband& h, Run&& run)
{
    withCountsFrom (h, run, Counts<4, 7> {}, Counts<3, 6> {}, Counts<5, 10> {}, Counts<3, 5> {},
                    Counts<2, 3> {});
}

// Both channels and both branches of an octave run side by side in four
// lanes: (left direct, left delayed, right direct, right delayed). The two
// branches' sections run in step; a branch shorter than the other is padded
// with sections of coefficient 1 and memory 0, which pass their input
// through exactly, so each lane does the arithmetic the scalar cascade did.
using Quad = xsimd::make_sized_batch_t<float, 4>;

struct QuadCascade
{
    Quad a[Oversampler::maxSections], m[Oversampler::maxSections];
    int chans;

    QuadCascade (const Oversampler::Halfband& h, int channels) noexcept : chans (channels)
    {
        const int delayedSections = h.allSections - h.directSections;
        const int depth = std::max (h.directSections, delayedSections);
        const auto& c = h.coefficients;
        for (int k = 0; k < depth; ++k)
        {
            const bool inDirect = k < h.directSections, inDelayed = k < delayedSections;
            const float direct = inDirect ? c[(size_t) k] : 1.0f;
            const float delayed = inDelayed ? c[(size_t) (h.directSections + k)] : 1.0f;
            const auto memory = [&] (int ch, bool in, int index) { return in ? h.memory[ch < chans ? ch : 0][index] : 0.0f; };
            a[k] = Quad { direct, delayed, direct, delayed };
            m[k] = Quad { memory (0, inDirect, k), memory (0, inDelayed, h.directSections + k), memory (1, inDirect, k),
                         memory (1, inDelayed, h.directSections + k) };
        }
    }

    // One sample through every section, each lane on its own branch.
    template <typename Depth>
    Quad run (Quad x, Depth depth) noexcept
    {
        for (int k = 0; k < int (depth); ++k)
        {
            const Quad out = a[k] * x + m[k];
            m[k] = x - a[k] * out;
            x = out;
        }
        return x;
    }

    // Back into the halfband, snapping the tiny memories to zero.
    void store (Oversampler::Halfband& h) const noexcept
    {
        const int delayedSections = h.allSections - h.directSections;
        const int depth = std::max (h.directSections, delayedSections);
        const auto snapped = [] (float v) { return (v < -snapLevel || v > snapLevel) ? v : 0.0f; };
        for (int k = 0; k < depth; ++k)
        {
            alignas (16) float lanes[4];
            m[k].store_aligned (lanes);
            for (int ch = 0; ch < chans; ++ch)
            {
                if (k < h.directSections)
                    h.memory[ch][k] = snapped (lanes[2 * ch]);
                if (k < delayedSections)
                    h.memory[ch][h.directSections + k] = snapped (lanes[2 * ch + 1]);
            }
        }
    }
};

// The deeper branch's section count, at compile time for the designs in use.
template <typename Run>
void withDepth (const Oversampler::Halfband& h, Run&& run)
{
    withSectionCounts (h, [&] (auto direct, auto all) {
        if constexpr (std::is_integral_v<decltype (direct)>)
            run (std::max (direct, all - direct));
        else
            run (std::integral_constant<int, std::max (decltype (direct)::value, decltype (all)::value - decltype (direct)::value)> {});
    });
}

// Above 2x every octave runs in one loop, a host sample at a time through
// all of them. Each octave's cascade is a chain of dependent steps from one
// sample to the next, and the octaves' chains are independent, so in one
// loop they overlap instead of running one after the other. The arithmetic
// of each lane is that of the octave at a time.
template <int... Depths>
struct OctaveChain
{
    static constexpr int levels = int (sizeof...(Depths));
    static constexpr int depths[sizeof...(Depths)] = { Depths... };

    template <int Level>
    static constexpr auto depthOf = std::integral_constant<int, depths[std::size_t (Level)]> {};

    static bool matches (const Oversampler::Halfband* filters) noexcept
    {
        for (int k = 0; k < levels; ++k)
        {
            const auto& h = filters[k];
            if (std::max (h.directSections, h.allSections - h.directSections) != depths[k])
                return false;
        }
        return true;
    }
};

// The first-order allpass that tops the delay up to whole samples.
inline float fractionalDelayStep (float in, float coefficient, float& previousIn, float& previousOut) noexcept
{
    previousOut = previousIn + coefficient * (in - previousOut);
    previousIn = in;
    return previousOut;
}

template <std::size_t... K>
std::array<QuadCascade, sizeof...(K)> cascadesOf (const Oversampler::Halfband* filters, int chans, std::index_sequence<K...>) noexcept
{
    return { QuadCascade (filters[K], chans)... };
}

// The designs above 2x: 4x, 8x and 16x.
using ChainOf4x = OctaveChain<5, 3>;
using ChainOf8x = OctaveChain<5, 3, 2>;
using ChainOf16x = OctaveChain<5, 3, 2, 2>;

template <typename Run>
bool withOctaveChain (const Oversampler::Halfband* filters, int levels, Run&& run)
{
    const auto tryChain = [&] (auto chain) {
        using Chain = decltype (chain);
        if (levels != Chain::levels || ! Chain::matches (filters))
            return false;
        run (chain);
        return true;
    };
    return tryChain (ChainOf4x {}) || tryChain (ChainOf8x {}) || tryChain (ChainOf16x {});
}

using LaneOrder = xsimd::batch_constant<xsimd::batch<std::uint32_t, Quad::arch_type>, 0, 0, 2, 2>;
using OddLaneOrder = xsimd::batch_constant<xsimd::batch<std::uint32_t, Quad::arch_type>, 1, 1, 3, 3>;
using ChannelLanes = xsimd::batch_constant<xsimd::batch<std::uint32_t, Quad::arch_type>, 0, 2, 0, 2>;

// (left even, left odd, right even, right odd) from the even outputs' lanes 0
// and 2 in `even` and the odd outputs' in `odd`.
inline Quad pairUp (Quad even, Quad odd) noexcept
{
    return xsimd::zip_lo (xsimd::swizzle (even, ChannelLanes {}), xsimd::swizzle (odd, ChannelLanes {}));
}

// One sample of octave Level's lower rate, in lanes (left, left, right,
// right), up through it and every octave above: two samples of the top
// rate per channel and call of the top octave.
template <typename Chain, int Level>
inline void upThrough (QuadCascade* cascades, Quad in, float* const* y, int& at, int chans) noexcept
{
    const Quad out = cascades[Level].run (in, Chain::template depthOf<Level>);
    if constexpr (Level + 1 == Chain::levels)
    {
        alignas (16) float lanes[4];
        out.store_aligned (lanes);
        y[0][at] = lanes[0];
        y[0][at + 1] = lanes[1];
        y[1][at] = lanes[2 * (chans - 1)];
        y[1][at + 1] = lanes[2 * (chans - 1) + 1];
        at += 2;
    }
    else
    {
        upThrough<Chain, Level + 1> (cascades, xsimd::swizzle (out, LaneOrder {}), y, at, chans);
        upThrough<Chain, Level + 1> (cascades, xsimd::swizzle (out, OddLaneOrder {}), y, at, chans);
    }
}

// One sample of octave Level's lower rate, down from the top rate through
// every octave from the top to Level, in lanes 0 (left) and 2 (right);
// `delayed` holds each octave's delayed branch's last output in the same lanes.
template <typename Chain, int Level>
inline Quad downThrough (QuadCascade* cascades, Quad* delayed, const float* const* y, int& at) noexcept
{
    Quad in;
    if constexpr (Level + 1 == Chain::levels)
    {
        in = Quad { y[0][at], y[0][at + 1], y[1][at], y[1][at + 1] };
        at += 2;
    }
    else
    {
        const Quad even = downThrough<Chain, Level + 1> (cascades, delayed, y, at);
        const Quad odd = downThrough<Chain, Level + 1> (cascades, delayed, y, at);
        in = pairUp (even, odd);
    }
    const Quad out = cascades[Level].run (in, Chain::template depthOf<Level>);
    const Quad joined = (delayed[Level] + out) * 0.5f;
    delayed[Level] = xsimd::swizzle (out, OddLaneOrder {});
    return joined;
}
} // namespace

bool Oversampler::isFactor (int factor) noexcept
{
    return std::find (std::begin (factors), std::end (factors), factor) != std::end (factors);
}

void Oversampler::Halfband::clear() noexcept
{
    for (auto& m : memory)
        std::fill (std::begin (m), std::end (m), 0.0f);
}

int Oversampler::levelsOf (int factor) noexcept
{
    int levels = 1;
    while ((defaultFactor << levels) <= factor && levels < maxLevels)
        ++levels;
    return levels;
}

// Only the octaves the chosen factors run are allocated: 2x needs one, 16x four.
void Oversampler::prepare (int channels, int maxBlock, int largestFactor)
{
    numChannels = std::clamp (channels, 1, 2);
    maxBlockSize = std::max (maxBlock, 1);
    buffers[0].setSize (numChannels, 2 * maxBlockSize);
    for (int k = 1; k < maxLevels; ++k)
        buffers[k].setSize (0, 0);
    allocatedLevels.store (1, std::memory_order_release);
    reserve (largestFactor);
    currentFactor = 0; // so that the selection below takes
    setFactor (defaultFactor);
}

void Oversampler::reserve (int factor)
{
    if (! isPrepared() || ! isFactor (factor))
        return;
    const int allocated = allocatedLevels.load (std::memory_order_acquire);
    const int needed = levelsOf (factor);
    for (int k = allocated; k < needed; ++k)
    {
        buffers[k].setSize (numChannels, maxOversampledPiece);
        buffers[k].clear();
    }
    if (needed > allocated)
        allocatedLevels.store (needed, std::memory_order_release);
}

bool Oversampler::canRun (int factor) const noexcept
{
    return isFactor (factor) && levelsOf (factor) <= allocatedLevels.load (std::memory_order_acquire);
}

void Oversampler::setFactor (int factor, int paddedLatency) noexcept
{
    if (! canRun (factor))
        factor = defaultFactor;
    const int newPadding = std::clamp (paddedLatency - latencySamples (factor), 0, maxPadding);
    if (factor == currentFactor && newPadding == padding)
        return;

    const auto& d = designOf (factor);
    currentFactor = factor;
    levelsInUse = d.levels;
    padding = newPadding;
    for (int k = 0; k < d.levels; ++k)
    {
        upFilters[k] = d.up[k];
        downFilters[k] = d.down[k];
    }
    delays = d.allpassDelay > 0.0f;
    allpass = (1.0f - d.allpassDelay) / (1.0f + d.allpassDelay);
    reset();
}

void Oversampler::reset() noexcept
{
    for (int k = 0; k < maxLevels; ++k)
    {
        upFilters[k].clear();
        downFilters[k].clear();
        std::fill (std::begin (downDelayed[k]), std::end (downDelayed[k]), 0.0f);
    }
    // The octave buffers are scratch, written before they are read; only the
    // ones in use are cleared, since others may be being allocated.
    for (int k = 0; k < levelsInUse; ++k)
        buffers[k].clear();
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
    for (auto& line : padLine)
        std::fill (std::begin (line), std::end (line), 0.0f);
    padPosition = 0;
}

int Oversampler::maxBlockPerCall() const noexcept
{
    if (currentFactor == defaultFactor)
        return maxBlockSize;
    return std::max (1, std::min (maxBlockSize, maxOversampledPiece / currentFactor));
}

// Each input sample gives an even output through the direct branch and an odd one through the delayed branch.
void Oversampler::upOctave (int level, const float* const* in, int chans, int n) noexcept
{
    auto& filter = upFilters[level];
    const float* x[2] = { in[0], in[chans - 1] };
    float* y[2] = { buffers[level].getWritePointer (0), buffers[level].getWritePointer (chans - 1) };
    QuadCascade cascade (filter, chans);
    withDepth (filter, [&] (auto depth) {
        alignas (16) float lanes[4];
        for (int i = 0; i < n; ++i)
        {
            cascade.run (Quad { x[0][i], x[0][i], x[1][i], x[1][i] }, depth).store_aligned (lanes);
            y[0][2 * i] = lanes[0];
            y[0][2 * i + 1] = lanes[1];
            y[1][2 * i] = lanes[2 * (chans - 1)];
            y[1][2 * i + 1] = lanes[2 * (chans - 1) + 1];
        }
    });
    cascade.store (filter);
}

// The even samples through the direct branch, the odd ones through the
// delayed branch, whose output joins one sample later; into the host rate,
// then the allpass that tops the filters' delay up to a whole number of
// samples, in the same pass.
void Oversampler::downOctave (int level, float* const* out, int chans, int n) noexcept
{
    auto& filter = downFilters[level];
    float* x[2] = { out[0], out[chans - 1] };
    const float* y[2] = { buffers[level].getReadPointer (0), buffers[level].getReadPointer (chans - 1) };
    float delayed[2] = { downDelayed[level][0], downDelayed[level][1] };
    float previousIn[2] = { lastInput[0], lastInput[1] }, previousOut[2] = { lastOutput[0], lastOutput[1] };
    const float ap = allpass;
    const bool fractional = level == 0 && delays;
    QuadCascade cascade (filter, chans);
    withDepth (filter, [&] (auto depth) {
        alignas (16) float lanes[4];
        for (int i = 0; i < n; ++i)
        {
            cascade.run (Quad { y[0][2 * i], y[0][2 * i + 1], y[1][2 * i], y[1][2 * i + 1] }, depth).store_aligned (lanes);
            for (int c = 0; c < chans; ++c)
            {
                const float joined = (delayed[c] + lanes[2 * c]) * 0.5f;
                delayed[c] = lanes[2 * c + 1];
                x[c][i] = fractional ? fractionalDelayStep (joined, ap, previousIn[c], previousOut[c]) : joined;
            }
        }
    });
    cascade.store (filter);
    for (int c = 0; c < chans; ++c)
    {
        downDelayed[level][c] = delayed[c];
        if (fractional)
        {
            lastInput[c] = previousIn[c];
            lastOutput[c] = previousOut[c];
        }
    }
}

// Above 2x, every octave up in one loop (see OctaveChain); false for a
// design it does not know, which then runs an octave at a time.
bool Oversampler::upAllOctaves (const float* const* host, int chans, int n) noexcept
{
    auto& top = buffers[levelsInUse - 1];
    float* y[2] = { top.getWritePointer (0), top.getWritePointer (chans - 1) };
    return withOctaveChain (upFilters, levelsInUse, [&] (auto chain) {
        using Chain = decltype (chain);
        auto cascades = cascadesOf (upFilters, chans, std::make_index_sequence<Chain::levels> {});
        int at = 0;
        for (int i = 0; i < n; ++i)
            upThrough<Chain, 0> (cascades.data(), Quad { host[0][i], host[0][i], host[1][i], host[1][i] }, y, at, chans);
        for (int k = 0; k < Chain::levels; ++k)
            cascades[(size_t) k].store (upFilters[k]);
    });
}

bool Oversampler::downAllOctaves (float* const* host, int chans, int n) noexcept
{
    const auto& top = buffers[levelsInUse - 1];
    const float* y[2] = { top.getReadPointer (0), top.getReadPointer (chans - 1) };
    return withOctaveChain (downFilters, levelsInUse, [&] (auto chain) {
        using Chain = decltype (chain);
        auto cascades = cascadesOf (downFilters, chans, std::make_index_sequence<Chain::levels> {});
        Quad delayed[Chain::levels];
        for (int k = 0; k < Chain::levels; ++k)
            delayed[k] = Quad { downDelayed[k][0], downDelayed[k][0], downDelayed[k][chans - 1], downDelayed[k][chans - 1] };
        float previousIn[2] = { lastInput[0], lastInput[1] }, previousOut[2] = { lastOutput[0], lastOutput[1] };
        int at = 0;
        for (int i = 0; i < n; ++i)
        {
            alignas (16) float lanes[4];
            downThrough<Chain, 0> (cascades.data(), delayed, y, at).store_aligned (lanes);
            for (int c = 0; c < chans; ++c)
                host[c][i] = delays ? fractionalDelayStep (lanes[2 * c], allpass, previousIn[c], previousOut[c]) : lanes[2 * c];
        }
        for (int k = 0; k < Chain::levels; ++k)
        {
            cascades[(size_t) k].store (downFilters[k]);
            alignas (16) float lanes[4];
            delayed[k].store_aligned (lanes);
            for (int c = 0; c < chans; ++c)
                downDelayed[k][c] = lanes[2 * c];
        }
        if (delays)
            for (int c = 0; c < chans; ++c)
            {
                lastInput[c] = previousIn[c];
                lastOutput[c] = previousOut[c];
            }
    });
}

// Whole samples more, up to a latency longer than the factor's own.
void Oversampler::pad (float* const* out, int chans, int n) noexcept
{
    if (padding <= 0)
        return;
    int position = padPosition;
    for (int c = 0; c < chans; ++c)
    {
        float* line = padLine[c];
        position = padPosition;
        for (int i = 0; i < n; ++i)
        {
            const float delayed = line[position];
            line[position] = out[c][i];
            out[c][i] = delayed;
            position = position + 1 == padding ? 0 : position + 1;
        }
    }
    padPosition = position;
}

juce::dsp::AudioBlock<float> Oversampler::up (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int chans = std::min (int (block.getNumChannels()), numChannels);
    const int n = std::min (int (block.getNumSamples()), maxBlockPerCall());
    if (chans <= 0 || n <= 0)
        return {};

    const float* host[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    if (! upAllOctaves (host, chans, n))
    {
        upOctave (0, host, chans, n);
        for (int k = 1; k < levelsInUse; ++k)
            upOctave (k, buffers[k - 1].getArrayOfReadPointers(), chans, n << k);
    }
    return juce::dsp::AudioBlock<float> (buffers[levelsInUse - 1])
        .getSubBlock (0, size_t (currentFactor * n))
        .getSubsetChannelBlock (0, size_t (chans));
}

void Oversampler::down (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int chans = std::min (int (block.getNumChannels()), numChannels);
    const int n = std::min (int (block.getNumSamples()), maxBlockPerCall());
    if (chans <= 0 || n <= 0)
        return;

    float* host[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    if (! downAllOctaves (host, chans, n))
    {
        for (int k = levelsInUse - 1; k > 0; --k)
            downOctave (k, buffers[k - 1].getArrayOfWritePointers(), chans, n << k);
        downOctave (0, host, chans, n);
    }
    pad (host, chans, n);
}

void Oversampler::roundTrip (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int n = int (block.getNumSamples()), piece = maxBlockPerCall();
    for (int start = 0; start < n; start += piece)
    {
        auto part = block.getSubBlock (size_t (start), size_t (std::min (piece, n - start)));
        up (part);
        down (part);
    }
}

int Oversampler::latencySamples (int factor)
{
    const auto& d = designOf (factor);
    return (int) std::lround (d.filterDelay + d.allpassDelay);
}
} // namespace zr
