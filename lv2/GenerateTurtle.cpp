// Writes an LV2 bundle's description from the processor itself:
//   <program> BUNDLE_FOLDER BINARY_NAME
#include "TurtleWriter.h"
#include "lv2juce/Lv2Product.h"

#include <iostream>

// Creates the processor, has its description written into the given folder and reports by exit
// code: 0 when written, 1 when that failed, 2 for a wrong argument count. The framework is
// declared first so it outlives the processor.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_FOLDER BINARY_NAME\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioProcessor> processor (lv2juce::product().createProcessor());
    if (processor == nullptr || ! lv2juce::writeBundleDescription (*processor, juce::File (argv[1]), argv[2]))
    {
        std::cerr << "could not write the description into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
