// The standalone app's entry: --help and --version answer on the terminal
// (and give the man page its text) without opening a window; anything else
// starts the framework's standalone app as before.
#include "CommandLine.h"
#include "FrameworkApp.h"

int main (int argc, char* argv[])
{
    CLI::App app { "Brandle: three obscure preamps, one knob each, in three strengths: rare, medium and well. "
                   "Opens the plug-in as an app of its own, playing from and to the audio device chosen in its "
                   "settings.",
                   "brandle" };
    app.allow_extras();
    app.footer ("The plug-ins (CLAP, VST3, LV2) are installed for hosts; this app needs none.");
    if (const auto status = command_line::parseCommandLine (app, argc, argv))
        return *status;

    return runFrameworkApp (argc, argv);
}
