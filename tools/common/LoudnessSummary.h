#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <ebur128.h>

#include <memory>
#include <optional>
#include <vector>

namespace tools
{
// Loudness and peaks of a stream of blocks as EBU R128 / ITU-R BS.1770-4
// define them (measured by libebur128): gated integrated loudness, loudness
// range, true peak and sample peak. A figure the audio is too short for is absent.
class LoudnessSummary
{
public:
    LoudnessSummary (double sampleRate, int channels);
    ~LoudnessSummary();

    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    struct Figures
    {
        std::optional<double> integratedLufs, rangeLu, truePeakDbtp, samplePeakDbfs;
    };
    Figures figures() const;

    juce::String describe() const;  // "-18.0 LUFS, LRA 4.2 LU, true peak -1.2 dBTP" ("n/a LUFS" where absent)
    juce::var toJson() const;       // the same figures, null where absent

private:
    struct Free
    {
        void operator() (ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Free> state;
    int channels;
    double sampleRate;
    juce::int64 frames = 0;
    std::vector<float> interleaved;
};
} // namespace tools
