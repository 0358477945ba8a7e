// brandle-demo-signal OUT.wav [--seconds S]: writes the demo piece, 48 kHz stereo 24-bit.
#include "AudioFiles.h"
#include "DemoSignal.h"

#include <iostream>

int main (int argc, char** argv)
{
    double seconds = 6.0;
    juce::String outPath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (outPath.isEmpty() && ! arg.startsWith ("--"))
            outPath = arg;
        else
            outPath = {};
    }
    if (outPath.isEmpty() || ! (seconds > 0.0 && seconds <= 600.0))
    {
        std::cerr << "usage: brandle-demo-signal OUT.wav [--seconds 0..600]\n";
        return 2;
    }

    constexpr double rate = 48000.0;
    const auto signal = tools::makeDemoSignal (rate, seconds);
    tools::AtomicAudioFileWriter writer;
    juce::String error;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    if (! writer.open (out, rate, signal.getNumChannels(), 24, error) || ! writer.write (signal, signal.getNumSamples())
        || ! writer.commit (error))
    {
        std::cerr << "brandle-demo-signal: " << (error.isEmpty() ? juce::String ("cannot write ") + outPath : error) << "\n";
        return 2;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << seconds << " s)\n";
    return 0;
}
