/*
 * Opens WAV and AIFF files by their contents, and writes them by file extension through a hidden
 * sibling that takes the destination's name only at the end. For writing, the calls go open, then
 * write as often as needed, then commit. Until commit succeeds the destination keeps its old
 * contents, and destroying the writer object removes the temporary.
 */
#include "AudioFiles.h"

namespace tools
{
namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    // The match ignores case. A null result is how isWritableAudioPath and open learn that a name
    // has no format.
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    return nullptr;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot open " + file.getFullPathName() + ": no such file";
        return nullptr;
    }
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName() + ": not readable";
        return nullptr;
    }

    // Try both formats whatever the file is called: the contents decide.
    for (const auto& format : { std::unique_ptr<juce::AudioFormat> (new juce::WavAudioFormat()),
                         std::unique_ptr<juce::AudioFormat> (new juce::AiffAudioFormat()) })
    {
        // A failed attempt may have moved the read position, so each format starts from the first
        // byte. Passing false below keeps the stream ours when no reader can be made, so the
        // second format can still use it.
        stream->setPosition (0);
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns the stream now
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    error = file.getFullPathName() + " is not a WAV or AIFF file";
    return nullptr;
}

bool isWritableAudioPath (const juce::File& file) { return formatFor (file) != nullptr; }

AtomicAudioFileWriter::~AtomicAudioFileWriter()
{
    // Closing the writer first lets go of the file before it is deleted. After a successful
    // commit, temporary is empty and nothing is deleted.
    writer.reset();
    if (temporary != juce::File())
        temporary.deleteFile();
}

bool AtomicAudioFileWriter::open (const juce::File& destination, double sampleRate, int channels, int bitsPerSample,
                                  juce::String& error)
{
    auto format = formatFor (destination);
    if (format == nullptr)
    {
        error = destination.getFileName() + ": the output must be a .wav, .aif or .aiff file";
        return false;
    }
    if (! format->getPossibleBitDepths().contains (bitsPerSample))
    {
        error = format->getFormatName() + " cannot hold " + juce::String (bitsPerSample) + "-bit samples; choose another output format";
        return false;
    }
    if (! destination.getParentDirectory().isDirectory())
    {
        error = "cannot write " + destination.getFullPathName() + ": its folder does not exist";
        return false;
    }

    target = destination;
    // For mix.wav this gives .mix.wav.part, with a number added if that is taken. Staying in the
    // destination's folder lets commit finish with a rename, not a copy across volumes.
    temporary = destination.getParentDirectory().getNonexistentChildFile ("." + destination.getFileName() + ".part", "", false);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! stream->openedOk())
    {
        temporary = juce::File();
        error = "cannot write " + destination.getFullPathName();
        return false;
    }
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    // The local pointer still owns the stream here, so returning closes it; temporary stays set
    // and the destructor deletes the file.
    if (writer == nullptr)
    {
        error = "cannot write " + juce::String (channels) + " channels at " + juce::String (bitsPerSample) + " bits to "
                + destination.getFileName();
        return false;
    }
    stream.release(); // the writer owns the stream now
    return true;
}

bool AtomicAudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

bool AtomicAudioFileWriter::commit (juce::String& error)
{
    if (writer == nullptr)
        return false;
    writer.reset(); // flushes and closes the file
    // If the move fails, temporary stays set for the destructor to clear away.
    if (! temporary.moveFileTo (target))
    {
        error = "cannot replace " + target.getFullPathName();
        return false;
    }
    temporary = juce::File();
    return true;
}
} // namespace tools
