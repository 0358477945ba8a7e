// Fuzz target: the input is a sequence of host calls on one processor
// (layouts, changed with or without a new preparation, preparations at any
// rate, blocks of any length and content, parameter values,
// play head positions, bypass, reset, state round trips, oversampling
// settings and the switch to offline rendering). Every output sample
// must be finite and not subnormal.
#include "FuzzInput.h"
#include "processor/PluginProcessor.h"
#include "processor/TestPlayHead.h"

#include <optional>

namespace
{
using fuzzing::FuzzInput;

// A block's content: ordinary audio, silence, tiny or huge values, or the input's own bytes.
void fill (juce::AudioBuffer<float>& buffer, FuzzInput& in, std::uint32_t& noise)
{
    const std::uint8_t kind = in.byte() % 6;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float white = float (noise >> 8) / float (1u << 23) - 1.0f;
            float x = 0.5f * white;
            if (kind == 1)
                x = 0.0f;
            else if (kind == 2)
                x = 1.0e-30f * white;
            else if (kind == 3 && i % 61 == 7)
                x = fuzzing::hostileValue (in);
            else if (kind == 4 && i % 997 == 3)
                x = white > 0.0f ? 3.0e38f : -3.0e38f;
            else if (kind == 5 && ! in.empty())
                x = in.raw<float>();
            buffer.setSample (c, i, x);
        }
}

void checkAudible (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            fuzzing::check (fuzzing::isAudible (buffer.getSample (c, i)), "output is finite and normal");
}

class Session
{
public:
    void run (FuzzInput& in)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, maxBlock);
        for (int step = 0; step < 64 && ! in.empty(); ++step)
            apply (in.byte() % 11, in);
    }

private:
    void apply (int op, FuzzInput& in)
    {
        static const double rates[] = { 48000.0, 44100.0, 96000.0, 8000.0, 1.0, 384000.0, 0.0,
                                        std::numeric_limits<double>::quiet_NaN(), -48000.0, 1000.0, 1536000.0,
                                        std::numeric_limits<double>::denorm_min(), 1.0e-30, 1.0e10, 1.0e300,
                                        std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity() };
        static const int maxBlocks[] = { 512, 64, 1, 4096, 0, 16384 };
        static const int lengths[] = { 0, 1, 2, 3, 15, 16, 17, 64, 255, 256, 511, 512, 513, 1024, 4096, 4097, 10000 };
        static const juce::int64 times[] = { 0, 1, 512, -1, std::numeric_limits<juce::int64>::max(),
                                             std::numeric_limits<juce::int64>::min(),
                                             std::numeric_limits<juce::int64>::max() - 100 };
        static const char* const ids[] = { "drive", "blend", "page" };
        switch (op)
        {
            case 0: // a new preparation, a few per input: they cost the most
                if (preparations++ < 3)
                {
                    rate = in.pick (rates);
                    maxBlock = in.pick (maxBlocks);
                    processor.releaseResources();
                    processor.prepareToPlay (rate, maxBlock);
                }
                break;
            case 1: // a layout change, as hosts make it (released, changed, prepared again) or without preparing
                if (preparations++ < 3)
                {
                    const auto how = in.byte();
                    const auto set = how % 2 == 0 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
                    juce::AudioProcessor::BusesLayout layout;
                    layout.inputBuses.add (set);
                    layout.outputBuses.add (set);
                    processor.releaseResources();
                    processor.setBusesLayout (layout);
                    if (how % 4 < 2)
                        processor.prepareToPlay (rate, maxBlock);
                }
                break;
            case 2:
            case 3: // a block, or a bypassed one
            {
                const int n = in.byte() < 200 ? in.pick (lengths) : int (in.raw<std::uint16_t>() % 12000);
                const int channels = std::max (1, std::max (processor.getTotalNumInputChannels(),
                                                            processor.getTotalNumOutputChannels()));
                buffer.setSize (channels, n, false, false, true);
                fill (buffer, in, noise);
                if (op == 2)
                    processor.processBlock (buffer, midi);
                else
                    processor.processBlockBypassed (buffer, midi);
                checkAudible (buffer);
                break;
            }
            case 4: // a raw value, as a misbehaving host or damaged automation writes it
                processor.parameters.getRawParameterValue (in.pick (ids))->store (fuzzing::hostileValue (in));
                break;
            case 5: // a value through the framework's setter, any normalised number
                processor.parameters.getParameter (in.pick (ids))->setValueNotifyingHost (fuzzing::hostileValue (in));
                break;
            case 6:
                if (in.byte() % 4 == 0)
                    playHead.time.reset();
                else
                    playHead.time = in.byte() % 2 == 0 ? in.pick (times) : in.raw<juce::int64>();
                break;
            case 7:
                processor.reset();
                break;
            case 9: // the settings menu, or a caller passing any number
            {
                static const int factors[] = { 2, 4, 8, 16, 0, 3, -1, 32 };
                if (in.byte() % 2 == 0)
                    processor.setOversampling (in.pick (factors));
                else
                    processor.setRenderOversampling (in.pick (factors));
                break;
            }
            case 10: // a host going offline to render, or back
                processor.setNonRealtime (in.byte() % 2 == 0);
                break;
            default:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                fuzzing::check (BrandleProcessor::isLoadableState (state.getData(), state.getSize()),
                                "our own state loads");
                processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
        }
    }

    BrandleProcessor processor;
    processor_testing::TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate = 48000.0;
    int maxBlock = 512;
    int preparations = 0;
    std::uint32_t noise = 1;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzInput in (data, size);
    Session().run (in);
    return 0;
}
