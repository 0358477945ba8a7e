// brandle-demo-signal: writes the demo piece, 48 kHz stereo 24-bit.
#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoSignal.h"

#include <iostream>

// Exits with 0 once the piece is in place and with 2 when the file cannot be opened, written or
// committed.
int main (int argc, char** argv)
{
    double seconds = 6.0;
    std::string outPath;
    CLI::App app { "Writes the demo piece (drums, bass and a tone, 48 kHz stereo 24-bit) to a WAV file.",
                   "brandle-demo-signal" };
    app.add_option ("OUT", outPath, "the WAV file to write")->required();
    app.add_option ("--seconds", seconds, "length")
        ->check (command_line::finiteNumber() & CLI::Range (0.001, 600.0))
        ->capture_default_str();
    // A set status, not a value of zero or non-zero, ends the program here, before any audio is
    // made.
    if (const auto status = command_line::parseCommandLine (app, argc, argv))
        return *status;

    constexpr double rate = 48000.0;
    const auto signal = tools::makeDemoSignal (rate, seconds);
    tools::AtomicAudioFileWriter writer;
    juce::String error;
    // A relative path starts from the working directory; an absolute one is taken as it stands.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (outPath));
    // The chain stops at the first failure, so commit runs only after a full write. write takes no
    // error string, which is why an empty error gets a message of its own below.
    if (! writer.open (out, rate, signal.getNumChannels(), 24, error) || ! writer.write (signal, signal.getNumSamples())
        || ! writer.commit (error))
    {
        std::cerr << "brandle-demo-signal: " << (error.isEmpty() ? "cannot write " + out.getFullPathName() : error) << "\n";
        return 2;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << seconds << " s)\n";
    return 0;
}
