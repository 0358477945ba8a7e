#include "TestSignals.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace
{
struct ToolResult
{
    int exitCode;
    juce::String output;
};

ToolResult runRender (const juce::StringArray& args)
{
    juce::StringArray command { BRANDLE_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return { (int) child.getExitCode(), output };
}

void writeFile (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

struct Read
{
    juce::AudioBuffer<float> audio;
    int bits = 0;
    bool isFloat = false;
    juce::String format;
};

Read readFile (const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    Read r;
    if (reader == nullptr)
        return r;
    r.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    r.bits = (int) reader->bitsPerSample;
    r.isFloat = reader->usesFloatingPointData;
    r.format = reader->getFormatName();
    return r;
}

void setPlain (BrandleProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

struct RenderTool : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
};
} // namespace

TEST_F (RenderTool, MatchesTheProcessorRunDirectly)
{
    const auto input = testing_signals::pinkNoise (2, 20000, 0.2f, 5);
    writeFile (file ("in.wav"), input, 32);
    const auto result = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--page",
                                     "medium", "--drive", "60", "--blend", "70", "--block", "300" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("in peak") && result.output.contains ("LUFS")) << result.output;
    const auto rendered = readFile (file ("out.wav"));
    EXPECT_TRUE (rendered.isFloat);
    ASSERT_EQ (rendered.audio.getNumSamples(), 20000);

    // The same blocks through the processor, with the latency trimmed by hand.
    BrandleProcessor p;
    setPlain (p, "page", 1.0f);
    setPlain (p, "drive", 60.0f);
    setPlain (p, "blend", 70.0f);
    p.prepareToPlay (48000.0, 300);
    const int latency = p.getLatencySamples();
    ASSERT_GT (latency, 0);
    juce::AudioBuffer<float> padded (2, 20000 + latency);
    padded.clear();
    for (int c = 0; c < 2; ++c)
        padded.copyFrom (c, 0, input, c, 0, 20000);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < padded.getNumSamples(); pos += 300)
    {
        juce::AudioBuffer<float> view (padded.getArrayOfWritePointers(), 2, pos, std::min (300, padded.getNumSamples() - pos));
        p.processBlock (view, midi);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (rendered.audio.getSample (c, i), padded.getSample (c, i + latency)) << c << " " << i;
}

TEST_F (RenderTool, KeepsChannelsDepthAndFormat)
{
    const struct
    {
        const char* in;
        const char* out;
        int channels, bits;
        bool isFloat;
        const char* extra;
    } cases[] = {
        { "mono.wav", "mono-out.wav", 1, 24, false, "--bypass" },
        { "stereo.aiff", "stereo-out.aiff", 2, 16, false, "--no-latency-trim" },
        { "float.wav", "float-out.wav", 2, 32, true, "--bypass" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        const auto input = testing_signals::pinkNoise (c.channels, 4000, 0.2f);
        writeFile (file (c.in), input, c.bits, 44100.0);
        const auto result = runRender ({ file (c.in).getFullPathName(), file (c.out).getFullPathName(), c.extra });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto rendered = readFile (file (c.out));
        EXPECT_EQ (rendered.audio.getNumChannels(), c.channels);
        EXPECT_EQ (rendered.audio.getNumSamples(), 4000);
        EXPECT_EQ (rendered.bits, c.bits);
        EXPECT_EQ (rendered.isFloat, c.isFloat);
        if (c.isFloat) // bypassed and trimmed: the input itself
            for (int i = 0; i < 4000; ++i)
                ASSERT_EQ (rendered.audio.getSample (1, i), input.getSample (1, i));
    }
}

TEST_F (RenderTool, BadInputGivesOneLineExitTwoAndNoFile)
{
    writeFile (file ("in.wav"), testing_signals::pinkNoise (2, 1000, 0.2f), 24);
    writeFile (file ("six.wav"), testing_signals::pinkNoise (6, 1000, 0.2f), 24);
    file ("text.wav").replaceWithText ("not audio at all");
    ASSERT_TRUE (file ("in.wav").createSymbolicLink (file ("link.wav"), true));
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, "no such file" },
        { { file ("text.wav").getFullPathName(), out }, "not a WAV or AIFF file" },
        { { file ("six.wav").getFullPathName(), out }, "has 6 channels" },
        { { in, in }, "same file" },
        { { in, file ("link.wav").getFullPathName() }, "same file" },
        { { in, file ("out.mp3").getFullPathName() }, ".wav, .aif or .aiff" },
        { { in, file ("no/such/dir/out.wav").getFullPathName() }, "folder does not exist" },
        { { in, out, "--drive", "101" }, "--drive must be a number from 0 to 100" },
        { { in, out, "--blend", "-1" }, "--blend must be a number from 0 to 100" },
        { { in, out, "--drive", "nan" }, "--drive must be a number" },
        { { in, out, "--block", "0" }, "--block must be a whole number" },
        { { in, out, "--block", "99999999999" }, "--block must be a whole number" },
        { { in, out, "--page", "raw" }, "--page must be rare, medium or well" },
        { { in, out, "--drive" }, "--drive needs a value" },
        { { in, out, "--loud" }, "unknown option --loud" },
        { { in }, "expected IN and OUT" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runRender (c.args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << result.output;
        EXPECT_FALSE (file ("out.wav").exists());
        EXPECT_FALSE (file ("out.mp3").exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*.part"), 0);
    }
    EXPECT_EQ (readFile (file ("in.wav")).audio.getNumSamples(), 1000); // the input is untouched
}
