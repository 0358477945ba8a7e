#include "Oversampler.h"

#include "StageFilters.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zr
{
namespace
{
// The halfband filters' designs: normalised transition width and stopband
// level, up and down (the framework's choice for its best-quality 2x IIR).
constexpr float upTransition = 0.05f, upStopbandDb = -90.0f;
constexpr float downTransition = 0.06f, downStopbandDb = -75.0f;

// Below this fractional delay a first-order allpass's delay is not flat
// enough, so the allpass takes one more whole sample.
constexpr float minAllpassDelay = 0.618f;

// Filter memories this small are set to zero after each block.
constexpr float snapLevel = 1.0e-8f;

Oversampler::Halfband design (float transition, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);
    Oversampler::Halfband h;
    for (int i = 0; i < structure.directPath.size(); ++i)
        h.coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    h.directSections = int (h.coefficients.size());
    // The delayed branch's first element is its pure delay.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        h.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    return h;
}

// The filters' own delay, measured by the framework's oversampler of the same design.
float filterLatency()
{
    juce::dsp::Oversampling<float> reference (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    return reference.getLatencyInSamples();
}

// The allpass's delay that makes the filters' delay whole; 0 when it already is.
float wholeUpDelay (float latency)
{
    const float delay = 1.0f - (latency - std::floor (latency));
    if (delay == 1.0f)
        return 0.0f;
    return delay < minAllpassDelay ? delay + 1.0f : delay;
}

// The designs and the allpass's delay do not depend on the rate or the block
// size: worked out once for the process, not on every preparation.
struct Designs
{
    Oversampler::Halfband up = design (upTransition, upStopbandDb);
    Oversampler::Halfband down = design (downTransition, downStopbandDb);
    float filterDelay = filterLatency();
    float allpassDelay = wholeUpDelay (filterDelay);
};

const Designs& designs()
{
    static const Designs shared;
    return shared;
}

// One first-order allpass section of a cascade: out = a x + m; m = x - a out.
inline float section (float x, float a, float& memory) noexcept
{
    const float out = a * x + memory;
    memory = x - a * out;
    return out;
}

// Runs x through sections [from, to) of a cascade.
template <typename From, typename To>
inline float cascade (float x, const float* a, float* memory, From from, To to) noexcept
{
    for (int k = from; k < int (to); ++k)
        x = section (x, a[k], memory[k]);
    return x;
}
} // namespace

void Oversampler::Halfband::clear() noexcept
{
    for (auto& m : memory)
        std::fill (m.begin(), m.end(), 0.0f);
}

void Oversampler::prepare (int channels, int maxBlock)
{
    upFilter = designs().up;
    downFilter = designs().down;
    for (auto* filter : { &upFilter, &downFilter })
    {
        jassert (filter->coefficients.size() <= size_t (maxSections));
        filter->coefficients.resize (std::min (filter->coefficients.size(), size_t (maxSections)));
        for (auto& m : filter->memory)
            m.assign (filter->coefficients.size(), 0.0f);
    }
    upsampled.setSize (std::clamp (channels, 1, 2), 2 * std::max (maxBlock, 1));

    const float d = designs().allpassDelay;
    delays = d > 0.0f;
    allpass = (1.0f - d) / (1.0f + d);
    reset();
}

void Oversampler::reset() noexcept
{
    upFilter.clear();
    downFilter.clear();
    upsampled.clear();
    std::fill (std::begin (downDelayed), std::end (downDelayed), 0.0f);
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
}

// The usual designs' cascades run with their section counts known at compile
// time, so that the memories stay in registers; any other design runs the
// same arithmetic with counts read at run time.
template <typename Run>
void withSectionCounts (const Oversampler::Halfband& h, Run&& run)
{
    const int direct = h.directSections, all = int (h.coefficients.size());
    if (direct == 4 && all == 7)
        run (std::integral_constant<int, 4> {}, std::integral_constant<int, 7> {});
    else if (direct == 3 && all == 6)
        run (std::integral_constant<int, 3> {}, std::integral_constant<int, 6> {});
    else
        run (direct, all);
}

// Copies a cascade's memories in and out of a local array, snapping the tiny ones to zero on the way out.
struct LocalMemory
{
    float m[2][Oversampler::maxSections];

    LocalMemory (const Oversampler::Halfband& h, int chans, int all) noexcept
    {
        for (int c = 0; c < chans; ++c)
            std::copy (h.memory[c].begin(), h.memory[c].begin() + all, m[c]);
    }

    void store (Oversampler::Halfband& h, int chans, int all) const noexcept
    {
        for (int c = 0; c < chans; ++c)
            for (int k = 0; k < all; ++k)
                h.memory[c][(size_t) k] = (m[c][k] < -snapLevel || m[c][k] > snapLevel) ? m[c][k] : 0.0f;
    }
};

juce::dsp::AudioBlock<float> Oversampler::up (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int chans = std::min (int (block.getNumChannels()), upsampled.getNumChannels());
    const int n = std::min (int (block.getNumSamples()), upsampled.getNumSamples() / 2);
    const float* a = upFilter.coefficients.data();
    const float* x[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    float* y[2] = { upsampled.getWritePointer (0), upsampled.getWritePointer (chans - 1) };

    // Each input sample gives an even output through the direct branch and an odd one through the delayed branch.
    withSectionCounts (upFilter, [&] (auto direct, auto all) {
        LocalMemory memory (upFilter, chans, all);
        auto& m = memory.m;
        forEachFrame (chans, n, [&] (int c, int i) {
            y[c][2 * i] = cascade (x[c][i], a, m[c], 0, direct);
            y[c][2 * i + 1] = cascade (x[c][i], a, m[c], direct, all);
        });
        memory.store (upFilter, chans, all);
    });
    return juce::dsp::AudioBlock<float> (upsampled).getSubBlock (0, size_t (2 * n)).getSubsetChannelBlock (0, size_t (chans));
}

void Oversampler::down (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int chans = std::min (int (block.getNumChannels()), upsampled.getNumChannels());
    const int n = std::min (int (block.getNumSamples()), upsampled.getNumSamples() / 2);
    const float* a = downFilter.coefficients.data();
    float* x[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    const float* y[2] = { upsampled.getReadPointer (0), upsampled.getReadPointer (chans - 1) };
    float delayed[2] = { downDelayed[0], downDelayed[1] };
    float previousIn[2] = { lastInput[0], lastInput[1] }, previousOut[2] = { lastOutput[0], lastOutput[1] };
    const float ap = allpass;
    const bool fractional = delays;

    // The even samples through the direct branch, the odd ones through the
    // delayed branch, whose output joins one sample later; then the allpass.
    withSectionCounts (downFilter, [&] (auto direct, auto all) {
        LocalMemory memory (downFilter, chans, all);
        auto& m = memory.m;
        forEachFrame (chans, n, [&] (int c, int i) {
            const float direct0 = cascade (y[c][2 * i], a, m[c], 0, direct);
            const float out = (delayed[c] + direct0) * 0.5f;
            delayed[c] = cascade (y[c][2 * i + 1], a, m[c], direct, all);
            if (fractional)
            {
                previousOut[c] = previousIn[c] + ap * (out - previousOut[c]);
                previousIn[c] = out;
                x[c][i] = previousOut[c];
            }
            else
                x[c][i] = out;
        });
        memory.store (downFilter, chans, all);
    });
    for (int c = 0; c < chans; ++c)
    {
        downDelayed[c] = delayed[c];
        lastInput[c] = previousIn[c];
        lastOutput[c] = previousOut[c];
    }
}

int Oversampler::latencySamples()
{
    return (int) std::lround (designs().filterDelay + designs().allpassDelay);
}
} // namespace zr
