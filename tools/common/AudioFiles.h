#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tools
{
// Opens a WAV or AIFF file for reading; on failure returns null and says why.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);

// Whether a path names a format we can write (.wav, .aif, .aiff).
bool isWritableAudioPath (const juce::File& file);

// Writes an audio file through a temporary sibling that is renamed over the
// destination only on commit, so a failure never leaves half a file behind.
class AtomicAudioFileWriter
{
public:
    ~AtomicAudioFileWriter();

    bool open (const juce::File& destination, double sampleRate, int channels, int bitsPerSample, juce::String& error);
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool commit (juce::String& error);

private:
    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace tools
