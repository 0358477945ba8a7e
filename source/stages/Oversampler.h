#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace zr
{
// The 2x oversampler every stage runs through, and the dry path too: the
// blend's phase alignment depends on both having the same delay. The
// framework's polyphase IIR halfband filters, then a first-order allpass
// (Thiran) that tops their fractional delay up to a whole number of samples.
class Oversampler
{
public:
    // Allocates for up to maxBlock host samples per call on 1 or 2 channels.
    void prepare (int channels, int maxBlock);
    // Clears the filters' and the allpass's memories.
    void reset() noexcept;
    // Upsamples a block of host samples; the result lives until the next call.
    juce::dsp::AudioBlock<float> up (juce::dsp::AudioBlock<float>& block) noexcept;
    // Downsamples the upsampled block back into `block`, delayed to a whole number of samples.
    void down (juce::dsp::AudioBlock<float>& block) noexcept;
    bool isPrepared() const noexcept { return filters != nullptr; }

    // The delay of up and down together, in host samples: the same at every
    // rate, so it is known before preparing.
    static int latencySamples();

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> filters;
    float allpass = 0.0f; // (1 - d) / (1 + d) for the fractional delay d; 0 when none is needed
    bool delays = false;
    float lastInput[2] {}, lastOutput[2] {};
};
} // namespace zr
