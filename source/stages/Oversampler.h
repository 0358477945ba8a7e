#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace zr
{
// The 2x oversampler every stage runs through, and the dry path too: the
// blend's phase alignment depends on both having the same delay. Polyphase
// IIR halfband filters (two cascades of first-order allpass sections per
// direction, designed by the framework), both channels side by side, then a
// first-order allpass (Thiran) that tops their fractional delay up to a whole
// number of samples.
class Oversampler
{
public:
    // Allocates for up to maxBlock host samples per call on 1 or 2 channels.
    void prepare (int channels, int maxBlock);
    // Clears every filter memory.
    void reset() noexcept;
    // Upsamples a block of host samples; the result lives until the next call.
    juce::dsp::AudioBlock<float> up (juce::dsp::AudioBlock<float>& block) noexcept;
    // Downsamples the upsampled block back into `block`, delayed to a whole number of samples.
    void down (juce::dsp::AudioBlock<float>& block) noexcept;
    bool isPrepared() const noexcept { return upsampled.getNumSamples() > 0; }

    // The delay of up and down together, in host samples: the same at every
    // rate, so it is known before preparing.
    static int latencySamples();

    static constexpr int maxSections = 16;

    // One direction's halfband filter: the direct branch's allpass
    // coefficients, then the delayed branch's, with a memory per section.
    struct Halfband
    {
        std::vector<float> coefficients;
        int directSections = 0;
        std::vector<float> memory[2]; // per channel, one per section
        void clear() noexcept;
    };

private:
    Halfband upFilter, downFilter;
    float downDelayed[2] {}; // the delayed branch's last output, per channel
    juce::AudioBuffer<float> upsampled;
    float allpass = 0.0f; // (1 - d) / (1 + d) for the fractional delay d
    bool delays = false;
    float lastInput[2] {}, lastOutput[2] {};
};
} // namespace zr
