/*
 * Runs the built command-line tools as child processes and checks their exit codes, printed text
 * and written files. The RenderTool fixture gives each test a folder of its own, where writeFile
 * makes the inputs and readFile loads the results. runTool starts a tool and returns its exit code
 * with stdout and stderr in one string, so messages are found wherever they are printed. Renders
 * are compared with the processor run in this process, with the input itself or with known
 * loudness figures.
 */
#include "TestSignals.h"
#include "stages/Circuits.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// An exit code of -1 means that the process could not be started, which keeps that case apart from
// the 0 and 2 the tests expect of the tools.
struct ToolResult
{
    int exitCode;
    juce::String output;
};

ToolResult runTool (const char* path, const juce::StringArray& args)
{
    juce::StringArray command { path };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    // The output is read before waiting: a child that fills the pipe blocks until someone reads
    // it, so waiting first could use up the whole 60 seconds. The exit code is asked for last,
    // because it means something only once the process has ended.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return { (int) child.getExitCode(), output };
}

ToolResult runRender (const juce::StringArray& args) { return runTool (BRANDLE_RENDER_PATH, args); }

// Returns void because the ASSERT macros need that. A failed ASSERT here leaves this helper only,
// and the calling test runs on. An extension other than wav gives an AIFF file. A WAV written with
// 32 bits holds float samples, which tests use where the input must not be rounded.
void writeFile (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
{
    file.deleteFile(); // the stream would write over an old file from its start, leaving its tail
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    // The writer takes over the stream only if it is created. Until that is known the unique_ptr
    // stays the owner, so a failure still frees the stream; once it has succeeded, release keeps
    // the stream from being deleted twice. The file is complete when the writer is destroyed at
    // the end of the function.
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
    // A missing or unreadable file gives an empty result with no samples and 0 bits, so the
    // caller's check of the length or depth fails instead of the program.
    if (reader == nullptr)
        return r;
    r.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    r.bits = (int) reader->bitsPerSample;
    r.isFloat = reader->usesFloatingPointData;
    r.format = reader->getFormatName();
    return r;
}

// Sets a parameter in the units a user sees, not as a normalised 0 to 1 value: drive 60 here
// matches "--drive 60", and the page is given by its index, with 1 for medium.
void setPlain (BrandleProcessor& p, const char* id, float plain) { p.setPlain (id, plain); }

struct RenderTool : ::testing::Test
{
    // Supplies a unique temporary path, which the fixture uses as a folder. It has to stay a
    // member, since its destructor cleans up that path.
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }
    // Deletes the folder with its contents before the members are destroyed; the holder's own
    // clean-up cannot remove a folder that still has files in it.
    void TearDown() override { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
};
} // namespace

TEST_F (RenderTool, MatchesTheProcessorRunDirectly)
{
    const auto input = testing_signals::pinkNoise (2, 20000, 0.2f, 5);
    // 32-bit float lets the tool read exactly the samples that the processor gets below. An
    // integer file would round them, and the exact comparison at the end would fail.
    writeFile (file ("in.wav"), input, 32);
    for (int factor : { 2, 16 })
    {
        SCOPED_TRACE (factor);
        const auto result = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--page",
                                         "medium", "--drive", "60", "--blend", "70", "--block", "300", "--oversampling",
                                         juce::String (factor) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("LUFS") && result.output.contains ("dBTP")) << result.output;
        EXPECT_TRUE (result.output.contains (", " + juce::String (factor) + "x")) << result.output;
        const auto rendered = readFile (file ("out.wav"));
        EXPECT_TRUE (rendered.isFloat);
        ASSERT_EQ (rendered.audio.getNumSamples(), 20000);

        // The same blocks through the processor, with the latency trimmed by hand.
        BrandleProcessor p;
        setPlain (p, "page", 1.0f);
        setPlain (p, "drive", 60.0f);
        setPlain (p, "blend", 70.0f);
        p.setOversampling (factor);
        p.prepareToPlay (48000.0, 300);
        // Read after the oversampling factor is set and the processor prepared, because the
        // padding and the offset in the comparison both rest on this number.
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);
        juce::AudioBuffer<float> padded (2, 20000 + latency);
        // A new buffer's contents are undefined. The tail must be silent: it pushes the last input
        // samples out of the processor's delay, as many samples as the latency.
        padded.clear();
        for (int c = 0; c < 2; ++c)
            padded.copyFrom (c, 0, input, c, 0, 20000);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < padded.getNumSamples(); pos += 300)
        {
            // The last block is cut to what is left. With a latency of 50, for instance, 20050
            // samples make 66 blocks of 300 and one of 250.
            juce::AudioBuffer<float> view (padded.getArrayOfWritePointers(), 2, pos, std::min (300, padded.getNumSamples() - pos));
            p.processBlock (view, midi);
        }
        // Output sample i left the processor at i + latency, so equality here means that the tool
        // trimmed exactly the reported latency and used the same blocks.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ (rendered.audio.getSample (c, i), padded.getSample (c, i + latency)) << c << " " << i;
    }
}

TEST_F (RenderTool, KeepsChannelsDepthAndFormat)
{
    // Without a format option the output takes its channel count, bit depth and sample type from
    // the input. The length stays at 4000 samples whether or not the latency is trimmed.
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
        {
            // An exact match is possible only in the float case, where nothing is rounded on
            // writing.
            for (int i = 0; i < 4000; ++i)
                ASSERT_EQ (rendered.audio.getSample (1, i), input.getSample (1, i));
        }
    }
}

TEST_F (RenderTool, BadInputGivesOneLineExitTwoAndNoFile)
{
    writeFile (file ("in.wav"), testing_signals::pinkNoise (2, 1000, 0.2f), 24);
    writeFile (file ("six.wav"), testing_signals::pinkNoise (6, 1000, 0.2f), 24);
    writeFile (file ("slow.wav"), testing_signals::pinkNoise (2, 1000, 0.2f), 24, 500.0);
    file ("text.wav").replaceWithText ("not audio at all");
    // The link has another name but leads to in.wav. Comparing the two paths as text would miss
    // that, and the render would write over its own input.
    ASSERT_TRUE (file ("in.wav").createSymbolicLink (file ("link.wav"), true));
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    // Each row pairs the arguments with a piece of the message they must produce. NaN needs its
    // own rejection, since comparisons with it are false and a plain range check can let it
    // through. 99999999999 does not fit a 32-bit int, whose largest value is 2147483647, so it
    // must fail as a number that is too large and not wrap round to a valid block size.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, "no such file" },
        { { file ("text.wav").getFullPathName(), out }, "not a WAV or AIFF file" },
        { { file ("six.wav").getFullPathName(), out }, "has 6 channels" },
        { { file ("slow.wav").getFullPathName(), out }, "is at 500 Hz; Brandle runs at 1000 to 1536000 Hz" },
        { { in, in }, "same file" },
        { { in, file ("link.wav").getFullPathName() }, "same file" },
        { { in, file ("out.mp3").getFullPathName() }, ".wav, .aif or .aiff" },
        { { in, file ("no/such/dir/out.wav").getFullPathName() }, "folder does not exist" },
        { { in, out, "--drive", "101" }, "--drive: Value 101 not in range" },
        { { in, out, "--blend", "-1" }, "--blend" },
        { { in, out, "--drive", "nan" }, "--drive: 'nan' is not a number" },
        { { in, out, "--block", "0" }, "--block: Value 0 not in range" },
        { { in, out, "--block", "99999999999" }, "--block" },
        { { in, out, "--page", "raw" }, "--page: raw not in {rare,medium,well}" },
        { { in, out, "--oversampling", "3" }, "--oversampling: 3 not in {2,4,8,16}" },
        { { in, out, "--drive" }, "--drive" },
        { { in, out, "--loud" }, "--loud" },
        { { in, out, "--bits", "12" }, "--bits: 12 not in {16,24,32f}" },
        { { in, out, "--bits", "16", "--float" }, "--bits excludes --float" },
        { { in, file ("out.aiff").getFullPathName(), "--float" }, "float samples need a .wav output" },
        { { in }, "OUT is required" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runRender (c.args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // trimEnd drops the final line break, so a newline found after that means a second line of
        // output.
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << result.output;
        // The folder is shared by the rows, so a file left behind by one of them makes the later
        // rows fail as well.
        EXPECT_FALSE (file ("out.wav").exists());
        EXPECT_FALSE (file ("out.mp3").exists());
        EXPECT_FALSE (file ("out.aiff").exists());
        // Looks for partly written output, such as a file called .out.wav.part. findFiles without
        // the ignore-hidden flag also counts names that start with a dot.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*.part"), 0);
    }
    EXPECT_EQ (readFile (file ("in.wav")).audio.getNumSamples(), 1000); // the input is untouched
}

namespace
{
// 997 shares no factor with 48000, so one second of the sine visits 48000 different phases and its
// samples come very close to the true peak. The channels are identical, and a peak of 0.1 is -20
// dBFS.
juce::AudioBuffer<float> sine (int channels, int samples, float peak, double hz = 997.0, double rate = 48000.0)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

// Takes the RMS over the samples of all channels together, where a constant 1.0 would give 0 dB.
// The divisor is at least 1, so an empty buffer counts as silence. Silence returns -400 instead of
// the logarithm's minus infinity, and tests use that number to ask for exact digital zero.
double rmsDb (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += double (b.getSample (c, i)) * b.getSample (c, i);
    const double mean = sum / std::max (1, b.getNumChannels() * b.getNumSamples());
    return mean > 0.0 ? 10.0 * std::log10 (mean) : -400.0;
}
} // namespace

// The summary's figures are the standard's: gated integrated loudness, range
// and true peak, "n/a" (null in JSON) where the file is too short for them.
TEST_F (RenderTool, SummaryGivesStandardLoudnessFigures)
{
    // Pink noise scaled to -23 LUFS by its K-weighted level; stationary, so gating changes nothing.
    auto pink = testing_signals::pinkNoise (2, 20 * 48000, 0.1f, 9);
    const double level = 0.5 * (testing_signals::toDb (testing_signals::kWeightedRms (pink, 0, 48000.0, 0, pink.getNumSamples()))
                                + testing_signals::toDb (testing_signals::kWeightedRms (pink, 1, 48000.0, 0, pink.getNumSamples())));
    // Loudness is -0.691 dB plus the summed K-weighted power of the channels, and two equally loud
    // channels add 3.0103 dB. An average level of -20 dB would thus be -17.68 LUFS and need a gain
    // of -5.32 dB to reach -23.
    pink.applyGain ((float) juce::Decibels::decibelsToGain (-23.0 - (-0.691 + 3.0103 + level)));

    const struct
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        // Empty where the row makes no claim about the true peak or expects no loudness figure. A
        // sine with peak 0.1 has a mean square of 0.005, or -23 dB; K-weighting near 1 kHz cancels
        // the -0.691 dB, so one channel reads -23 LUFS and two read -20. The 9000 samples last
        // 187.5 ms, less than the 400 ms block that gating needs, yet still have a peak.
        std::optional<double> lufs, truePeak;
    } cases[] = {
        { "pink noise at -23 LUFS, 20 s", pink, -23.0, std::nullopt },
        // A 997 Hz sine at -20 dBFS: -20 LUFS on both channels, -23 LUFS on one.
        { "stereo sine", sine (2, 5 * 48000, 0.1f), -20.0, -20.0 },
        { "mono sine", sine (1, 5 * 48000, 0.1f), -23.0, -20.0 },
        { "too short to gate", sine (2, 9000, 0.1f), std::nullopt, -20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (file ("in.wav"), c.audio, 32);
        const auto text = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--bypass" });
        ASSERT_EQ (text.exitCode, 0) << text.output;
        const auto result = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--bypass",
                                         "--json" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The string holds stderr as well as stdout, so with --json a message printed ahead of the
        // object would stop it from parsing.
        const auto json = juce::JSON::parse (result.output);
        ASSERT_TRUE (json.isObject()) << result.output;
        // Bypassed and trimmed, the output is the input, so both sides are held to the same
        // figures.
        for (const char* side : { "in", "out" })
        {
            const auto figures = json[side];
            if (c.lufs)
            {
                EXPECT_NEAR ((double) figures["integrated_lufs"], *c.lufs, 0.15) << side;
            }
            else
            {
                // A JSON null is read as a void var.
                EXPECT_TRUE (figures["integrated_lufs"].isVoid()) << side;
                EXPECT_TRUE (figures["range_lu"].isVoid()) << side;
            }
            if (c.truePeak)
            {
                EXPECT_NEAR ((double) figures["true_peak_dbtp"], *c.truePeak, 0.15) << side;
            }
        }
        EXPECT_EQ ((int) json["clipped_samples"], 0);
        const auto inLufs = json["in"]["integrated_lufs"];
        // The text summary must agree with the JSON of the other run, rounded to one decimal.
        EXPECT_TRUE (text.output.contains ("in " + (inLufs.isVoid() ? juce::String ("n/a") : juce::String ((double) inLufs, 1))
                                           + " LUFS"))
            << text.output;
    }
}

// An integer output that clips says so; --float keeps the overs.
TEST_F (RenderTool, ClippingIsCountedAndSaid)
{
    // A full-scale square wave: the oversampling filters ring above full scale.
    juce::AudioBuffer<float> square (2, 48000);
    // The sign changes every 48 samples, so a period is 96 samples, or 500 Hz at 48 kHz. The
    // square's own level, 0.999, stays just below full scale; samples 0 to 47 are positive and 48
    // to 95 negative.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            square.setSample (c, i, (i / 48) % 2 == 0 ? 0.999f : -0.999f);
    writeFile (file ("in.wav"), square, 16);

    const auto clipped = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--json" });
    ASSERT_EQ (clipped.exitCode, 0) << clipped.output;
    const auto count = (int) juce::JSON::parse (clipped.output)["clipped_samples"];
    EXPECT_GT (count, 0);
    const auto said = runRender ({ file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    // The count comes from the JSON run and is looked for in the text of a second run, so two
    // renders of one input must clip the same number of samples.
    EXPECT_TRUE (said.output.contains (juce::String (count) + " samples clipped at full scale")) << said.output;
    EXPECT_EQ (readFile (file ("out.wav")).bits, 16);

    const auto kept = runRender ({ file ("in.wav").getFullPathName(), file ("float.wav").getFullPathName(), "--float" });
    EXPECT_TRUE (kept.output.contains ("nothing clipped")) << kept.output;
    const auto floatOut = readFile (file ("float.wav"));
    EXPECT_TRUE (floatOut.isFloat);
    // A magnitude above 1 shows that the overs reached the file; integer samples could not hold
    // them.
    EXPECT_GT (floatOut.audio.getMagnitude (0, floatOut.audio.getNumSamples()), 1.0f);
}

// --bits chooses the output format; a reduction to 16 bits is TPDF-dithered
// unless --no-dither: digital silence then carries the dither's noise floor.
TEST_F (RenderTool, BitsAndDither)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    writeFile (file ("in.wav"), silence, 24);
    const struct
    {
        juce::StringArray options;
        int bits;
        bool isFloat;
        // One 16-bit step is 1 / 32768, or -90.3 dBFS, so -95 to -91.5 dB allows an RMS of about
        // 0.58 to 0.87 steps. Where both limits are -400 the output must be exactly zero, since
        // rmsDb returns that number for silence alone.
        double minDb, maxDb; // the output's RMS
    } cases[] = {
        // TPDF of +-1 LSB, then rounding: about 0.7 LSB RMS, -93 dBFS.
        { { "--bits", "16" }, 16, false, -95.0, -91.5 },
        { { "--bits", "16", "--no-dither" }, 16, false, -400.0, -400.0 },
        { { "--bits", "24" }, 24, false, -400.0, -400.0 },
        { { "--float" }, 32, true, -400.0, -400.0 },
        { { "--bits", "32f" }, 32, true, -400.0, -400.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        // Bypassing keeps the stage's hiss out of the output, so what is measured there comes from
        // the conversion to the output format.
        juce::StringArray args { file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(), "--bypass" };
        args.addArray (c.options);
        const auto result = runRender (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto out = readFile (file ("out.wav"));
        EXPECT_EQ (out.bits, c.bits);
        EXPECT_EQ (out.isFloat, c.isFloat);
        const double db = rmsDb (out.audio);
        EXPECT_GE (db, c.minDb);
        EXPECT_LE (db, c.maxDb);
    }
}

// The three command-line tools share their conventions: --help lists every
// option with its default, --version prints the version, and an error names
// the option, exits 2 and writes nothing.
// Scripts learn the pages from the tools instead of repeating them.
TEST_F (RenderTool, ToolsListThePagesTheyTake)
{
    for (const char* path : { BRANDLE_RENDER_PATH, BRANDLE_SNAPSHOT_PATH })
    {
        SCOPED_TRACE (path);
        const auto listing = runTool (path, { "--list-pages" });
        EXPECT_EQ (listing.exitCode, 0);
        // Without trimEnd the last newline would add an empty line, and the count would be one
        // more than the number of pages.
        const auto lines = juce::StringArray::fromLines (listing.output.trimEnd());
        ASSERT_EQ (lines.size(), zr::numCircuits);
        // A line is the page's key, a tab and its name, in the order of the circuits table.
        // Scripts can split on the tab, so the separator is part of what is promised.
        for (int i = 0; i < zr::numCircuits; ++i)
            EXPECT_EQ (lines[i], juce::String (zr::circuits[i].key) + "\t" + zr::circuits[i].name);
    }
}

TEST_F (RenderTool, EveryToolFollowsTheCommandLineConventions)
{
    const struct
    {
        const char* path;
        const char* out; // the file it writes, if any
        const char* badOption;
        const char* badValue;
        // Matched against the help text as it is printed: "--drive FLOAT:FLOAT in [0 - 100]=0"
        // holds the type, the range and, after the equals sign, the default. Changing an option's
        // range or default in a tool means changing its row here.
        const char* option; // one that --help must list with its default
    } tools[] = {
        { BRANDLE_RENDER_PATH, "out.wav", "--drive", "200", "--drive FLOAT:FLOAT in [0 - 100]=0" },
        { BRANDLE_DEMO_SIGNAL_PATH, "out.wav", "--seconds", "-1", "--seconds FLOAT:" },
        { BRANDLE_SNAPSHOT_PATH, "out.png", "--scale", "9", "--scale FLOAT:" },
        { BRANDLE_SPURS_PATH, nullptr, "--at", "30000", "--tones INT:INT in [2 - 400]=24" },
    };
    writeFile (file ("in.wav"), testing_signals::pinkNoise (2, 1000, 0.2f), 24);
    for (const auto& t : tools)
    {
        SCOPED_TRACE (t.path);
        const auto help = runTool (t.path, { "--help" });
        EXPECT_EQ (help.exitCode, 0);
        EXPECT_TRUE (help.output.contains (t.option)) << help.output;
        const auto version = runTool (t.path, { "--version" });
        EXPECT_EQ (version.exitCode, 0);
        // The tools report the plugin's own version string, so they cannot drift apart from the
        // plugin.
        EXPECT_EQ (version.output.trim(), JucePlugin_VersionString);

        juce::StringArray args;
        // Of these tools the render tool alone is given an input file, which goes before the
        // output. Comparing through juce::String compares the text; two char pointers would
        // compare addresses.
        if (juce::String (t.path) == BRANDLE_RENDER_PATH)
            args.add (file ("in.wav").getFullPathName());
        if (t.out != nullptr)
            args.add (file (t.out).getFullPathName());
        // The bad value comes last, after valid paths, so that the option is the one thing the
        // tool can complain about.
        args.addArray ({ t.badOption, t.badValue });
        const auto bad = runTool (t.path, args);
        EXPECT_EQ (bad.exitCode, 2);
        EXPECT_TRUE (bad.output.contains (t.badOption)) << bad.output;
        EXPECT_EQ (bad.output.trimEnd().indexOfChar ('\n'), -1) << bad.output;
        if (t.out != nullptr)
        {
            EXPECT_FALSE (file (t.out).exists());
        }
    }
}

// The analyzer sweep measures exactly the tones it is given, one case each,
// and says where the loudest line of each lies.
TEST_F (RenderTool, SpursMeasuresTheChosenTones)
{
    // One page, factor, rate and drive with two tones make two cases. The single thread runs them
    // one after the other.
    const auto run = runTool (BRANDLE_SPURS_PATH, { "--pages", "rare", "--factors", "2", "--rates", "48000", "--drives", "100",
                                                    "--at", "997", "1499", "--every-tone", "--threads", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::StringArray cases;
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("Rare 2x 48.0 kHz drive 100"))
            cases.add (line.fromFirstOccurrenceOf (" tone ", false, false).upToFirstOccurrenceOf (" Hz:", false, false));
    // Sorted as text, so 1499.0 comes before 997.0. The check then does not depend on the order in
    // which the cases are printed.
    cases.sort (false);
    EXPECT_EQ (cases.joinIntoString (","), "1499.0,997.0") << run.output;
    // The table row starts with a bar, so the loop above does not count it as a case. The minus
    // sign asks for a negative level in it.
    EXPECT_TRUE (run.output.contains ("| Rare 2x 48.0 kHz | -")) << run.output;
}
