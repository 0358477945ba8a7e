#include "Oversampler.h"

#include "StageFilters.h"

#include <algorithm>
#include <cmath>

namespace zr
{
namespace
{
// Below this fractional delay a first-order allpass's delay is not flat
// enough, so the allpass takes one more whole sample.
constexpr float minAllpassDelay = 0.618f;

std::unique_ptr<juce::dsp::Oversampling<float>> makeFilters (int channels, int maxBlock)
{
    auto filters = std::make_unique<juce::dsp::Oversampling<float>> (
        size_t (channels), 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    filters->initProcessing (size_t (maxBlock));
    return filters;
}

// The allpass's delay that makes the filters' delay whole; 0 when it already is.
float wholeUpDelay (float filterLatency)
{
    const float delay = 1.0f - (filterLatency - std::floor (filterLatency));
    if (delay == 1.0f)
        return 0.0f;
    return delay < minAllpassDelay ? delay + 1.0f : delay;
}
} // namespace

void Oversampler::prepare (int channels, int maxBlock)
{
    filters = makeFilters (std::clamp (channels, 1, 2), maxBlock);
    const float d = wholeUpDelay (filters->getLatencyInSamples());
    delays = d > 0.0f;
    allpass = (1.0f - d) / (1.0f + d);
    reset();
}

void Oversampler::reset() noexcept
{
    if (filters != nullptr)
        filters->reset();
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
}

juce::dsp::AudioBlock<float> Oversampler::up (juce::dsp::AudioBlock<float>& block) noexcept
{
    return filters->processSamplesUp (block);
}

void Oversampler::down (juce::dsp::AudioBlock<float>& block) noexcept
{
    filters->processSamplesDown (block);
    if (! delays)
        return;
    const int chans = int (std::min (block.getNumChannels(), size_t (2)));
    float* x[2] = { block.getChannelPointer (0), block.getChannelPointer (size_t (chans - 1)) };
    float previousIn[2] = { lastInput[0], lastInput[1] }, previousOut[2] = { lastOutput[0], lastOutput[1] };
    const float a = allpass;
    forEachFrame (chans, int (block.getNumSamples()), [&] (int c, int i) {
        const float in = x[c][i];
        previousOut[c] = previousIn[c] + a * (in - previousOut[c]);
        previousIn[c] = in;
        x[c][i] = previousOut[c];
    });
    for (int c = 0; c < chans; ++c)
    {
        lastInput[c] = previousIn[c];
        lastOutput[c] = previousOut[c];
    }
}

int Oversampler::latencySamples()
{
    static const int latency = [] {
        const float filterLatency = makeFilters (1, 16)->getLatencyInSamples();
        return (int) std::lround (filterLatency + wholeUpDelay (filterLatency));
    }();
    return latency;
}
} // namespace zr
