/*
 * Streams an audio file through a BrandleProcessor block by block, writes what comes out and
 * prints a summary as text or JSON. The files, the format and the rate are checked before the
 * output is opened, so a refused job leaves an existing output alone. In the loop a block goes
 * from the reader through the processor to the loudness summary, then the clip count and dither,
 * then the writer. The start of the output is dropped to hide the plug-in's latency, and the same
 * number of silent samples is fed at the end to make up for it. The summary is printed only after
 * the commit.
 */
#include "Renderer.h"

#include "AudioFiles.h"
#include "CommandLine.h"
#include "LoudnessSummary.h"
#include "processor/PluginProcessor.h"

#include <filesystem>
#include <iostream>

namespace render
{
namespace
{
constexpr double progressMinimumSeconds = 5.0;

class Progress
{
public:
    // A length of 0 counts as 1, so that update never divides by zero.
    Progress (bool enabled, juce::int64 length) : show (enabled), total (std::max<juce::int64> (1, length)) {}

    void update (juce::int64 done)
    {
        // Whole percents, rounded down, so 100 appears only once done reaches total. A percent
        // already shown draws nothing, which keeps small blocks from flooding the terminal.
        const int percentDone = int (100 * done / total);
        if (! show || percentDone == last)
            return;
        last = percentDone;
        // At 50 percent 20 of the 40 cells are filled; the carriage return below draws over the
        // previous bar.
        const int width = 40, filled = width * percentDone / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ')
                  << "] " << percentDone << "%" << std::flush;
        if (percentDone == 100)
            std::cerr << "\n";
    }

private:
    bool show;
    juce::int64 total;
    int last = -1;
};

// Hands back the exit status, so that a caller can report and leave in one return statement.
int fail (const juce::String& message)
{
    std::cerr << "brandle-render: " << message << "\n";
    return 2;
}
} // namespace

void addOptions (CLI::App& app, Options& o)
{
    app.add_option ("IN", o.input, "WAV or AIFF file to render (mono or stereo)")->required();
    app.add_option ("OUT", o.output, "where to write the result (.wav, .aif or .aiff)")->required();
    command_line::addPageOption (app, o.page);
    app.add_option ("--drive", o.drive, "drive in percent")
        ->check (command_line::finiteNumber() & CLI::Range (0.0f, 100.0f))
        ->capture_default_str();
    app.add_option ("--blend", o.blend, "wet share in percent")
        ->check (command_line::finiteNumber() & CLI::Range (0.0f, 100.0f))
        ->capture_default_str();
    // The lower limit of 1 also keeps the render loop moving, as it advances by this many samples.
    app.add_option ("--block", o.block, "samples per processing block")
        ->check (CLI::Range (1, maxBlock))
        ->capture_default_str();
    app.add_option ("--oversampling", o.oversampling, "oversampling factor of the circuit and the dry path")
        ->check (CLI::IsMember ({ 2, 4, 8, 16 }))
        ->capture_default_str();
    app.add_flag ("--bypass", o.bypass, "play the plug-in bypassed (the latency-matched dry path)");
    app.add_flag ("--no-latency-trim", o.keepLatency, "keep the plug-in's latency at the start instead of trimming it");
    // Has no default to show: an empty string means the input's format. The parser refuses it
    // together with --float, so the two can't disagree.
    auto* bits = app.add_option ("--bits", o.bits, "output sample format (default: the input's)")
                     ->check (CLI::IsMember ({ "16", "24", "32f" }));
    app.add_flag ("--float", o.floatOutput, "short for --bits 32f")->excludes (bits);
    app.add_flag ("--no-dither", o.noDither, "reduce to 16 bits without TPDF dither");
    app.add_flag ("--json", o.json, "print the summary as one JSON object");
}

namespace
{
struct OutputFormat
{
    int bits;
    bool isFloat;
    bool dither; // TPDF dither on reduction to 16 bits

    juce::String describe() const
    {
        return isFloat ? "32-bit float" : juce::String (bits) + "-bit" + (dither ? " dithered" : "");
    }
};

// Starts from the input's own format and lets --float or --bits replace it; the dither is decided
// last, from the final bit depth.
OutputFormat outputFormatFor (const Options& o, const juce::AudioFormatReader& reader)
{
    const std::string bits = o.floatOutput ? "32f" : o.bits;
    // A 32-bit input counts as float even if it holds integers, so without --bits its output is
    // 32-bit float.
    OutputFormat f { (int) reader.bitsPerSample, reader.usesFloatingPointData || reader.bitsPerSample == 32, false };
    if (bits == "16" || bits == "24")
        f = { std::stoi (bits), false, false };
    else if (bits == "32f")
        f = { 32, true, false };
    // Looks at the output alone: a 16-bit input written as 16 bits is dithered too, since the
    // plug-in's result is float.
    f.dither = f.bits == 16 && ! o.noDither;
    return f;
}

// Counts the samples an integer format clips, then adds TPDF dither (the sum
// of two uniform draws, +-1 LSB) where the output is reduced to 16 bits.
class OutputStage
{
public:
    explicit OutputStage (OutputFormat f) : format (f) {}

    void apply (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        // Float output keeps values above full scale, so its samples stay untouched and the clip
        // count stays 0.
        if (format.isFloat)
            return;
        constexpr float lsb16 = 1.0f / 32768.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
            {
                // Counted before the dither is added, so noise can't push a sample into the count.
                // A sample at exactly full scale is not counted.
                clipped += std::abs (x[i]) > 1.0f ? 1 : 0;
                // Each sample of each channel takes two draws of its own, so the noise differs
                // between left and right and centres on zero.
                if (format.dither)
                    x[i] += (random.nextFloat() - random.nextFloat()) * lsb16;
            }
        }
    }

    // Counts samples, not frames: a stereo frame over full scale on both sides adds 2.
    juce::int64 clipped = 0;

private:
    OutputFormat format;
    // The fixed seed makes the dither the same on every run with the same input and settings.
    juce::Random random { 0x5eed };
};

// The page as the command lines name it, whatever case it was given in.
const std::string& pageName (const Options& o) { return command_line::pageNames()[(std::size_t) command_line::pageIndex (o.page)]; }

juce::String summaryText (const Options& o, const OutputFormat& format, int latency,
                          const tools::LoudnessSummary& in, const tools::LoudnessSummary& out, juce::int64 clipped)
{
    juce::String text;
    text << juce::File (o.input).getFileName() << " -> " << juce::File (o.output).getFileName() << " ("
         << pageName (o)
         << ", drive " << juce::String (o.drive, 1) << " %, blend " << juce::String (o.blend, 1) << " %, "
         << o.oversampling << "x"
         << (o.bypass ? ", bypassed" : "") << ", " << format.describe() << "): in " << in.describe() << "; out "
         << out.describe() << "; latency " << latency << (o.keepLatency ? " samples kept" : " samples trimmed") << "; ";
    if (clipped > 0)
        text << clipped << " samples clipped at full scale (--float keeps them)";
    else
        text << "nothing clipped";
    return text;
}

juce::String summaryJson (const Options& o, const OutputFormat& format, int latency,
                          const tools::LoudnessSummary& in, const tools::LoudnessSummary& out, juce::int64 clipped)
{
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("page", juce::String (pageName (o)));
    settings->setProperty ("drive", o.drive);
    settings->setProperty ("blend", o.blend);
    settings->setProperty ("bypass", o.bypass);
    settings->setProperty ("block", o.block);
    settings->setProperty ("oversampling", o.oversampling);
    auto* written = new juce::DynamicObject();
    written->setProperty ("bits", format.bits);
    written->setProperty ("float", format.isFloat);
    written->setProperty ("dither", format.dither);
    auto* summary = new juce::DynamicObject();
    summary->setProperty ("input", juce::String (o.input));
    summary->setProperty ("output", juce::String (o.output));
    // The var takes over the raw pointer by reference count, so none of these objects needs a
    // delete.
    summary->setProperty ("settings", juce::var (settings));
    summary->setProperty ("format", juce::var (written));
    summary->setProperty ("latency_samples", latency);
    summary->setProperty ("latency_trimmed", ! o.keepLatency);
    summary->setProperty ("in", in.toJson());
    summary->setProperty ("out", out.toJson());
    summary->setProperty ("clipped_samples", clipped);
    return juce::JSON::toString (juce::var (summary), true);
}
} // namespace

int run (const Options& o, bool showProgress)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (juce::String (o.input));
    const auto outputFile = cwd.getChildFile (juce::String (o.output));
    juce::String error;
    auto reader = tools::openAudioFile (inputFile, error);
    if (reader == nullptr)
        return fail (error);

    const int channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        return fail (inputFile.getFileName() + " has " + juce::String (channels) + " channels; only mono and stereo are supported");
    // The paths are compared first, then the files behind them, as a link can give one file two
    // names. exists() comes before both because equivalent throws when a path is missing.
    if (outputFile.exists() && (outputFile == inputFile || std::filesystem::equivalent (inputFile.getFullPathName().toStdString(),
                                                                                        outputFile.getFullPathName().toStdString())))
        return fail ("OUT is the same file as IN");
    if (! tools::isWritableAudioPath (outputFile))
        return fail (outputFile.getFileName() + ": the output must be a .wav, .aif or .aiff file");
    const auto format = outputFormatFor (o, *reader);
    // Needs the resolved format, as float can come from the input alone: a 32-bit float file with
    // no --bits and an .aiff output ends here.
    if (format.isFloat && ! outputFile.hasFileExtension ("wav"))
        return fail (outputFile.getFileName() + ": float samples need a .wav output");

    const double rate = reader->sampleRate;
    if (! BrandleProcessor::isSupportedSampleRate (rate))
        return fail (inputFile.getFileName() + " is at " + juce::String (rate) + " Hz; Brandle runs at "
                     + juce::String ((int) BrandleProcessor::minSampleRate) + " to " + juce::String ((int) BrandleProcessor::maxSampleRate)
                     + " Hz");
    const juce::int64 length = reader->lengthInSamples;
    const int page = command_line::pageIndex (o.page);

    BrandleProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setPlain (parameter_ids::page, float (page));
    processor.setPlain (parameter_ids::drive, o.drive);
    processor.setPlain (parameter_ids::blend, o.blend);
    processor.setOversampling (o.oversampling);
    processor.setRateAndBufferSizeDetails (rate, o.block);
    // The layout, the parameters and the oversampling are set before this call, and the latency is
    // read after it.
    processor.prepareToPlay (rate, o.block);
    const int latency = processor.getLatencySamples();
    // With 0 the loop runs for just the input's length: the output then starts with the latency
    // and loses as many samples at its end.
    const int trimmed = o.keepLatency ? 0 : latency;

    tools::AtomicAudioFileWriter writer;
    if (! writer.open (outputFile, rate, channels, format.bits, error))
        return fail (error);

    tools::LoudnessSummary inSummary (rate, channels), outSummary (rate, channels);
    OutputStage outputStage (format);
    // The bar needs more than 5 seconds of input, which is 240000 samples at 48 kHz. Its total
    // includes the silent tail, so it ends at 100.
    Progress progress (showProgress && length > juce::int64 (progressMinimumSeconds * rate), length + trimmed);
    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;

    // The input, then `trimmed` samples of silence, so the trimmed output has
    // the input's length and lines up with it sample for sample.
    juce::int64 skip = trimmed;
    // With 1000 input samples, a latency of 100 and blocks of 512, the passes take 512, 512 and 76
    // samples and keep 412, 512 and 76, which is 1000 again.
    for (juce::int64 pos = 0; pos < length + trimmed; pos += o.block)
    {
        const int n = (int) std::min<juce::int64> (o.block, length + trimmed - pos);
        // The block still holds the last pass's output, as processing is in place; without
        // clearing, that would be fed back in after the end of the file.
        block.clear();
        if (pos < length)
        {
            // In the example above the second pass reads 488 samples from the file and leaves 24
            // silent.
            const int fromFile = (int) std::min<juce::int64> (n, length - pos);
            reader->read (&block, 0, fromFile, pos, true, channels > 1);
            inSummary.add (block, fromFile);
        }
        // Shares the block's memory but is only n long, so a short last pass processes no stale
        // samples and the result lands in block.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, 0, n);
        if (o.bypass)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        // A latency longer than a block is dropped over several passes: 700 samples in blocks of
        // 512 go as 512, then 188.
        const int dropped = (int) std::min<juce::int64> (skip, n);
        skip -= dropped;
        // pos + dropped - trimmed is the place in the output of the first sample kept, so the
        // second limit stops the output at the input's length.
        const int keep = (int) std::min<juce::int64> (n - dropped, length - (pos + dropped - trimmed));
        if (keep > 0)
        {
            juce::AudioBuffer<float> kept (block.getArrayOfWritePointers(), channels, dropped, keep);
            // Measured before the output stage, which changes the samples in place, so the
            // loudness figures hold no dither.
            outSummary.add (kept, keep);
            outputStage.apply (kept, keep);
            if (! writer.write (kept, keep))
                return fail ("cannot write " + outputFile.getFullPathName());
        }
        progress.update (pos + n);
    }

    // Success is reported only after this; a failed write above returns without reaching it.
    if (! writer.commit (error))
        return fail (error);

    std::cout << (o.json ? summaryJson (o, format, latency, inSummary, outSummary, outputStage.clipped)
                         : summaryText (o, format, latency, inSummary, outSummary, outputStage.clipped))
              << "\n";
    return 0;
}
} // namespace render
