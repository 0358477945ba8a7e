#include "Shapers.h"
#include "Stage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zr
{
namespace
{
constexpr float secondPassBiasShare = 0.5f;

// The mean of clamp (e, -limit, limit) as e runs straight from e0 to e1
// where the run crosses an edge of the limit: the rare case, kept out of the
// loop and free of branches. The run's part inside has the mean of its ends,
// the parts beyond sit at the edges; crossing, the run has length, and from
// the parts' lengths nothing cancels.
[[gnu::noinline]] float meanClampedAcrossEdges (float e0, float e1, float limit) noexcept
{
    const float lo = std::min (e0, e1), hi = std::max (e0, e1);
    const float a = std::max (lo, -limit), b = std::min (hi, limit);
    const float above = hi - b, below = a - lo; // each 0 unless the run goes beyond that edge
    return ((b - a) * (a + b) * 0.5f + (above - below) * limit) / (hi - lo);
}

} // namespace

// Well's slew limit above 2x. Each step moves by the mean of the clamped
// error while the input runs straight from its last sample to this one, so
// where the limit takes hold or lets go moves smoothly with the input
// instead of snapping to the sample grid (a jump once a cycle, which folds
// back at every factor). It follows the input half a sample late. Returns the
// samples held by the limit.
int Stage::slewBandLimited (float* const* x, int chans, int n) noexcept
{
    int hits = 0;
    for (int c = 0; c < chans; ++c)
        hits += slewChannel (x[c], n, channels[c].slewPrevious, channels[c].slewInput);
    return hits;
}

// One channel of the limit. While it follows, each output is the mean of two
// inputs, and whether the next sample follows on depends on the inputs
// alone: both are worked out for the whole piece first, and the walk
// sample by sample jumps over the runs that follow.
int Stage::slewChannel (float* x, int n, float& previous, float& previousInput) noexcept
{
    const float limit = slewLimit;
    float* in = shapeInput.data(); // in[k + 1] is x[k]; in[0] the input before the piece
    in[0] = previousInput;
    std::copy (x, x + n, in + 1);
    for (int k = 0; k < n; ++k)
        x[k] = (in[k] + in[k + 1]) * 0.5f;

    // followsOn[k]: sample k follows, given that sample k - 1 did; 1 or 0,
    // never at 0, and 0 in the padding past the piece.
    std::uint8_t* followsOn = slewFollowsOn.data();
    followsOn[0] = 0;
    for (int k = 1; k < n; ++k)
    {
        const float y = x[k - 1];
        followsOn[k] = std::uint8_t (unsigned (std::abs (in[k] - y) <= limit) & unsigned (std::abs (in[k + 1] - y) <= limit));
    }
    std::fill (followsOn + n, followsOn + n + followsOnPadding, std::uint8_t (0));
    // The first sample at or after k that does not follow on, eight at a time.
    const auto nextStop = [followsOn] (int k) {
        for (;; k += 8)
        {
            std::uint64_t eight;
            std::memcpy (&eight, followsOn + k, sizeof (eight));
            if (const std::uint64_t stops = ~eight & 0x0101010101010101u; stops != 0)
                return k + __builtin_ctzll (stops) / 8;
        }
    };

    int hits = 0;
    float y = previous;
    for (int k = 0; k < n;)
    {
        const float e0 = in[k] - y, e1 = in[k + 1] - y;
        if (std::abs (e0) <= limit && std::abs (e1) <= limit)
        {
            k = nextStop (k + 1); // x holds the means up to there
            y = x[k - 1];
            continue;
        }
        hits += std::abs (e1) > limit ? 1 : 0;
        if (std::min (e0, e1) >= limit || std::max (e0, e1) <= -limit)
            y += e0 >= limit ? limit : -limit;
        else
            y += meanClampedAcrossEdges (e0, e1, limit);
        x[k++] = y;
    }
    previous = y;
    previousInput = in[n];
    return hits;
}

// Above 2x the linear recurrences run four samples to a step (see
// recurInFours); the oversampled pieces always start on a multiple of four
// from the reset, so the steps fall on the same samples however a host cuts
// its blocks.

// The envelope bias without the grid's charge (Rare and Well): the follower
// e = (1 - c) e + c |x|, then the bias from it, in lanes.
void Stage::followEnvelopeInFours (float* const* x, float* const* u, float* const* bias, int chans, int n,
                                   float biasScale) noexcept
{
    for (int c = 0; c < chans; ++c)
    {
        const float coeff = channels[c].envelopeCoeff;
        const float* in = x[c];
        float* e = bias[c];
        for (int i = 0; i < n; ++i)
            e[i] = coeff * std::abs (in[i]);
        channels[c].envelope = recurInFours (e, e, n, 1.0f - coeff, channels[c].envelope);
        for (int i = 0; i < n; ++i)
        {
            e[i] = e[i] / (e[i] + 1.0f) * biasScale;
            u[c][i] = in[i] + e[i];
        }
    }
}

// The coupling into the second pass through its high-pass (Rare): the
// one-pole's state s = (1 - 2G) s + 2G y, its low-pass (1 - G) s' + G y from
// the state before.
void Stage::coupleInFours (float* const* x, float* const* u, float* const* bias, int chans, int n) noexcept
{
    for (int c = 0; c < chans; ++c)
    {
        auto& filter = channels[c].interStageHighPass;
        const float g = filter.gain();
        const float* y = x[c];
        float* state = u[c];
        for (int i = 0; i < n; ++i)
            state[i] = 2.0f * g * y[i];
        float before = filter.s;
        filter.s = recurInFours (state, state, n, 1.0f - 2.0f * g, filter.s);
        for (int i = 0; i < n; ++i)
        {
            const float lowPass = (1.0f - g) * before + g * y[i];
            before = state[i];
            u[c][i] = (y[i] - lowPass) * interStageGain + bias[c][i] * secondPassBiasShare;
        }
    }
}

void Stage::shape (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept
{
    withShaper (circuitRow->shaper, [&] (auto shaper) { shapeBlock<decltype (shaper)> (block, channelCount); });
}

// One shaper pass over a channel: at 2x the quotient of antiderivatives it
// was made with, above 2x the well-conditioned mean.
template <typename Shaper>
void Stage::runPass (const float* in, float* out, int n, float& previousInput, float& previousIntegral) noexcept
{
    if (runsOnClock())
        runAntiAliased<Shaper, StepRule::conditioned> (in, out, shapeIntegral.data(), n, previousInput, previousIntegral);
    else
        runAntiAliased<Shaper, StepRule::quotient> (in, out, shapeIntegral.data(), n, previousInput, previousIntegral);
}

template <typename Shaper>
void Stage::shapeBlock (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept
{
    const int chans = std::min (channelCount, 2);
    const int n = std::min (int (block.getNumSamples()), int (shapeInput.size()) / 2);
    const int stride = n; // the channels' scratch side by side, as long as this piece
    if (chans <= 0 || n <= 0)
        return;

    const float biasScale = voicing.biasDepth * driveCurve;
    const bool blocking = blockingDepth > 0.0f;
    const float depth = blockingDepth;
    float* x[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    float* u[2] = { shapeInput.data(), shapeInput.data() + stride };
    float* bias[2] = { shapeBias.data(), shapeBias.data() + stride };

    // The envelope bias and the grid's blocking charge follow the input alone.
    if (runsOnClock() && ! blocking)
        followEnvelopeInFours (x, u, bias, chans, n, biasScale);
    else
    {
        float envelope[2] = { channels[0].envelope, channels[1].envelope };
        float charge[2] = { channels[0].blockingCharge, channels[1].blockingCharge };
        const float envCoeff[2] = { channels[0].envelopeCoeff, channels[1].envelopeCoeff };
        forEachFrame (chans, n, [&] (int c, int i) {
            const float in = x[c][i];
            envelope[c] += (std::abs (in) - envelope[c]) * envCoeff[c];
            if (blocking)
            {
                const float d = std::abs (in) - blockingThreshold;
                if (d > charge[c])
                    charge[c] += (d - charge[c]) * blockingAttack;
                charge[c] = std::min (blockingCeiling, charge[c] * blockingRelease);
            }
            bias[c][i] = envelope[c] / (envelope[c] + 1.0f) * biasScale;
            u[c][i] = in + bias[c][i] - charge[c] * depth;
        });
        for (int c = 0; c < chans; ++c)
        {
            channels[c].envelope = envelope[c];
            channels[c].blockingCharge = charge[c];
        }
    }

    // The first pass.
    for (int c = 0; c < chans; ++c)
        runPass<Shaper> (u[c], x[c], n, channels[c].firstPrevInput, channels[c].firstPrevIntegral);

    // The inter-stage coupling into the second pass.
    if (runsOnClock() && voicing.interStageHighPassHz > 0.0f)
        coupleInFours (x, u, bias, chans, n);
    else
    {
        const bool interStage = voicing.interStageHighPassHz > 0.0f;
        float s[2] = { channels[0].interStageHighPass.s, channels[1].interStageHighPass.s };
        const float g[2] = { channels[0].interStageHighPass.gain(), channels[1].interStageHighPass.gain() };
        forEachFrame (chans, n, [&] (int c, int i) {
            float y = x[c][i];
            if (interStage)
                y -= onePoleStep (y, s[c], g[c]);
            u[c][i] = y * interStageGain + bias[c][i] * secondPassBiasShare;
        });
        for (int c = 0; c < chans; ++c)
            channels[c].interStageHighPass.s = s[c];
    }

    // The second pass.
    for (int c = 0; c < chans; ++c)
        runPass<Shaper> (u[c], x[c], n, channels[c].secondPrevInput, channels[c].secondPrevIntegral);

    // Well's slew limit.
    if (slewLimit > 0.0f && runsOnClock())
    {
        slewHits += slewBandLimited (x, chans, n);
        slewSamples += chans * n;
    }
    else if (slewLimit > 0.0f)
    {
        const float limit = slewLimit;
        float previous[2] = { channels[0].slewPrevious, channels[1].slewPrevious };
        int hits = 0;
        forEachFrame (chans, n, [&] (int c, int i) {
            const float e = x[c][i] - previous[c];
            hits += std::abs (e) > limit ? 1 : 0;
            previous[c] += std::clamp (e, -limit, limit);
            x[c][i] = previous[c];
        });
        slewHits += hits;
        slewSamples += chans * n;
        for (int c = 0; c < chans; ++c)
            channels[c].slewPrevious = previous[c];
    }
}
} // namespace zr
