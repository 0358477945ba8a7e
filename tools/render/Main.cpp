// brandle-render: runs an audio file through the whole plug-in and writes the result.
#include "CommandLine.h"
#include "Renderer.h"

#include <unistd.h>

int main (int argc, char** argv)
{
    render::Options options;
    CLI::App app { "Runs a WAV or AIFF file through Brandle, as a host would, and writes the result.",
                   "brandle-render" };
    render::addOptions (app, options);
    if (const auto status = command_line::parseCommandLine (app, argc, argv))
        return *status;
    return render::run (options, isatty (STDERR_FILENO) != 0);
}
