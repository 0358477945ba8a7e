#include "Renderer.h"

#include "AudioFiles.h"
#include "LoudnessSummary.h"
#include "processor/PluginProcessor.h"

#include <filesystem>
#include <iostream>

namespace render
{
const char* const usage = "usage: brandle-render IN OUT [--page rare|medium|well] [--drive 0..100] [--blend 0..100] "
                          "[--block N] [--bypass] [--no-latency-trim]";

namespace
{
constexpr double progressMinimumSeconds = 5.0;
const juce::StringArray pageNames { "rare", "medium", "well" };

std::optional<float> percent (const juce::String& text)
{
    if (! text.containsOnly ("0123456789.") || text.isEmpty())
        return std::nullopt;
    const float v = text.getFloatValue();
    return v >= 0.0f && v <= 100.0f ? std::optional<float> (v) : std::nullopt;
}

void setPlain (BrandleProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

class Progress
{
public:
    Progress (bool enabled, juce::int64 length) : show (enabled), total (std::max<juce::int64> (1, length)) {}

    void update (juce::int64 done)
    {
        const int percentDone = int (100 * done / total);
        if (! show || percentDone == last)
            return;
        last = percentDone;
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

int fail (const juce::String& message)
{
    std::cerr << "brandle-render: " << message << "\n";
    return 2;
}
} // namespace

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Options o;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&] () -> std::optional<juce::String> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };

        if (arg == "--page" || arg == "--drive" || arg == "--blend" || arg == "--block")
        {
            const auto v = value();
            if (! v)
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            if (arg == "--page")
            {
                o.page = pageNames.indexOf (v->toLowerCase());
                if (o.page < 0)
                {
                    error = "--page must be rare, medium or well, not '" + *v + "'";
                    return std::nullopt;
                }
            }
            else if (arg == "--block")
            {
                o.block = v->containsOnly ("0123456789") && v->length() <= 6 ? v->getIntValue() : 0;
                if (o.block < 1 || o.block > maxBlock)
                {
                    error = "--block must be a whole number from 1 to " + juce::String (maxBlock) + ", not '" + *v + "'";
                    return std::nullopt;
                }
            }
            else
            {
                const auto p = percent (*v);
                if (! p)
                {
                    error = arg + " must be a number from 0 to 100, not '" + *v + "'";
                    return std::nullopt;
                }
                (arg == "--drive" ? o.drive : o.blend) = *p;
            }
        }
        else if (arg == "--bypass")
            o.bypass = true;
        else if (arg == "--no-latency-trim")
            o.trimLatency = false;
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    if (positional.size() != 2)
    {
        error = "expected IN and OUT";
        return std::nullopt;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    o.input = cwd.getChildFile (positional[0]);
    o.output = cwd.getChildFile (positional[1]);
    return o;
}

int run (const Options& o, bool showProgress)
{
    juce::String error;
    auto reader = tools::openAudioFile (o.input, error);
    if (reader == nullptr)
        return fail (error);

    const int channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        return fail (o.input.getFileName() + " has " + juce::String (channels) + " channels; only mono and stereo are supported");
    if (o.output.exists() && (o.output == o.input || std::filesystem::equivalent (o.input.getFullPathName().toStdString(),
                                                                                  o.output.getFullPathName().toStdString())))
        return fail ("OUT is the same file as IN");
    if (! tools::isWritableAudioPath (o.output))
        return fail (o.output.getFileName() + ": the output must be a .wav, .aif or .aiff file");

    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;

    BrandleProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    setPlain (processor, "page", float (o.page));
    setPlain (processor, "drive", o.drive);
    setPlain (processor, "blend", o.blend);
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);
    const int latency = o.trimLatency ? processor.getLatencySamples() : 0;

    tools::AtomicAudioFileWriter writer;
    if (! writer.open (o.output, rate, channels, (int) reader->bitsPerSample, error))
        return fail (error);

    tools::LoudnessSummary inSummary (rate, channels), outSummary (rate, channels);
    Progress progress (showProgress && length > juce::int64 (progressMinimumSeconds * rate), length + latency);
    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;

    // The input, then `latency` samples of silence, so the trimmed output has
    // the input's length and lines up with it sample for sample.
    juce::int64 skip = latency;
    for (juce::int64 pos = 0; pos < length + latency; pos += o.block)
    {
        const int n = (int) std::min<juce::int64> (o.block, length + latency - pos);
        block.clear();
        if (pos < length)
        {
            const int fromFile = (int) std::min<juce::int64> (n, length - pos);
            reader->read (&block, 0, fromFile, pos, true, channels > 1);
            inSummary.add (block, fromFile);
        }
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, 0, n);
        if (o.bypass)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        const int dropped = (int) std::min<juce::int64> (skip, n);
        skip -= dropped;
        const int keep = (int) std::min<juce::int64> (n - dropped, length - (pos + dropped - latency));
        if (keep > 0)
        {
            juce::AudioBuffer<float> kept (block.getArrayOfWritePointers(), channels, dropped, keep);
            outSummary.add (kept, keep);
            if (! writer.write (kept, keep))
                return fail ("cannot write " + o.output.getFullPathName());
        }
        progress.update (pos + n);
    }

    if (! writer.commit (error))
        return fail (error);

    std::cout << o.input.getFileName() << " -> " << o.output.getFileName() << " (" << pageNames[o.page] << ", drive "
              << juce::String (o.drive, 1) << " %, blend " << juce::String (o.blend, 1) << " %"
              << (o.bypass ? ", bypassed" : "") << "): in " << inSummary.describe() << "; out " << outSummary.describe()
              << "\n";
    return 0;
}
} // namespace render
