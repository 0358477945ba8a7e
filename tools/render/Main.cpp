// brandle-render: runs an audio file through the whole plug-in and writes the result.
#include "Renderer.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = render::parseOptions (args, error);
    if (! options)
    {
        std::cerr << "brandle-render: " << (args.isEmpty() ? juce::String (render::usage) : error) << "\n";
        return 2;
    }
    return render::run (*options, isatty (STDERR_FILENO) != 0);
}
