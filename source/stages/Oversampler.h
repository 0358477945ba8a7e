#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace zr
{
// The oversampler every stage runs through, and the dry path too: the blend's
// phase alignment depends on both having the same delay. 2x, 4x, 8x or 16x
// as a cascade of polyphase IIR halfband filters (two cascades of
// first-order allpass sections per direction and octave, designed by the
// framework), both channels side by side, then a first-order allpass
// (Thiran) that tops their fractional delay up to a whole number of samples,
// and an optional whole-sample delay that pads it to a longer latency.
class Oversampler
{
public:
    static constexpr int factors[] = { 2, 4, 8, 16 };
    static constexpr int defaultFactor = 2;
    static constexpr int maxFactor = 16;
    static constexpr int maxLevels = 4; // octaves of the largest factor
    static constexpr int maxSections = 16;
    static constexpr int maxPadding = 32;
    // Above 2x a call works on at most this many oversampled samples per
    // channel, so the buffers stay small and in cache; longer blocks run in pieces.
    static constexpr int maxOversampledPiece = 8192;

    static bool isFactor (int factor) noexcept;

    // Allocates for up to maxBlock host samples per call on 1 or 2 channels,
    // at every factor up to the largest given; starts at 2x.
    void prepare (int channels, int maxBlock, int largestFactor = maxFactor);
    // Allocates what a factor needs beyond what is allocated, so that it can
    // be selected later without allocating. It never touches what the
    // selected factor uses, so it may run beside the audio thread; the
    // factor must reach that thread only after this returns.
    void reserve (int factor);
    bool canRun (int factor) const noexcept;
    // Selects a factor (anything else, or one not allocated, counts as 2x)
    // and the latency to pad the delay to (when longer than the factor's
    // own); clears every memory when either changes. Allocates nothing.
    void setFactor (int factor, int paddedLatency = 0) noexcept;
    int factor() const noexcept { return currentFactor; }
    // Clears every filter memory.
    void reset() noexcept;
    // The most host samples one call of up and down takes at the current factor.
    int maxBlockPerCall() const noexcept;
    // Upsamples a block of at most maxBlockPerCall() host samples; the result lives until the next call.
    juce::dsp::AudioBlock<float> up (juce::dsp::AudioBlock<float>& block) noexcept;
    // Downsamples the upsampled block back into `block`, delayed to a whole number of samples.
    void down (juce::dsp::AudioBlock<float>& block) noexcept;
    // Up and straight down again, in pieces of any length: the delay and
    // filtering of the trip without anything in between.
    void roundTrip (juce::dsp::AudioBlock<float>& block) noexcept;
    bool isPrepared() const noexcept { return buffers[0].getNumSamples() > 0; }

    // The delay of up and down together at a factor, in host samples, before
    // any padding: the same at every rate, so it is known before preparing.
    static int latencySamples (int factor);
    // Octaves of 2x each: 1 for 2x up to 4 for 16x.
    static int levelsOf (int factor) noexcept;

    // One direction's halfband filter of one octave: the direct branch's
    // allpass coefficients, then the delayed branch's, with a memory per
    // section and channel.
    struct Halfband
    {
        std::array<float, maxSections> coefficients {};
        int directSections = 0, allSections = 0;
        float memory[2][maxSections] {};
        void clear() noexcept;
    };

private:
    void upOctave (int level, const float* const* in, int chans, int n) noexcept;
    void downOctave (int level, float* const* out, int chans, int n) noexcept;
    bool upAllOctaves (const float* const* host, int chans, int n) noexcept;
    bool downAllOctaves (float* const* host, int chans, int n) noexcept;
    void pad (float* const* x, int chans, int n) noexcept;

    int numChannels = 0;
    int maxBlockSize = 0;
    int currentFactor = defaultFactor, levelsInUse = 1, padding = 0;
    Halfband upFilters[maxLevels], downFilters[maxLevels];
    float downDelayed[maxLevels][2] {}; // each octave's delayed branch's last output, per channel
    juce::AudioBuffer<float> buffers[maxLevels]; // the signal at 2x, 4x, ... of the host rate
    std::atomic<int> allocatedLevels { 0 };
    float allpass = 0.0f; // (1 - d) / (1 + d) for the fractional delay d
    bool delays = false;
    float lastInput[2] {}, lastOutput[2] {};
    float padLine[2][maxPadding] {};
    int padPosition = 0;
};
} // namespace zr
