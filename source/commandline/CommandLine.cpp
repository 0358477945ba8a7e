/*
 * Reads a tool's command line and turns page names into positions in zr::circuits. A tool adds its
 * options, with addPageOption for the page, before it calls parseCommandLine, which turns CLI11's
 * exceptions into an exit status. The check of --page and the lookup by pageIndex share the list
 * that pageNames builds once, so both follow the order of the circuits.
 */
#include "CommandLine.h"

#include <juce_core/juce_core.h>

#include "stages/Circuits.h"

#include <cmath>
#include <iostream>

namespace command_line
{
std::optional<int> parseCommandLine (CLI::App& app, int argc, char** argv)
{
    app.set_version_flag ("--version", JucePlugin_VersionString);
    // Options are written the same way on every platform, so a path that
    // starts with a slash stays a path on Windows too.
    app.allow_windows_style_options (false);
    try
    {
        app.parse (argc, argv);
        return std::nullopt;
    }
    catch (const CLI::Success& help)
    {
        // Success derives from ParseError in CLI11, so it is caught first; the other way round
        // --help would end with status 2.
        return app.exit (help);
    }
    catch (const CLI::ParseError& error)
    {
        std::cerr << app.get_name() << ": " << error.what() << "\n";
        return 2;
    }
}

CLI::Validator finiteNumber()
{
    return CLI::Validator (
        [] (std::string& text) -> std::string {
            try
            {
                std::size_t used = 0;
                const double value = std::stod (text, &used);
                // stod stops at the first character it cannot use, so 1.5x fails on its length; it
                // also reads nan and inf, which isfinite refuses.
                if (used == text.size() && std::isfinite (value))
                    return {};
            }
            catch (const std::exception&)
            {
            }
            return "'" + text + "' is not a number";
        },
        "");
}

const std::vector<std::string>& pageNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> keys;
        for (const auto& circuit : zr::circuits)
            keys.emplace_back (circuit.key);
        return keys;
    }();
    return names;
}

int pageIndex (const std::string& name)
{
    const auto& names = pageNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (juce::String (names[i]).equalsIgnoreCase (juce::String (name)))
            return (int) i;
    return -1;
}
void addPageOption (CLI::App& app, std::string& page)
{
    app.add_option ("--page", page, "the circuit")->check (CLI::IsMember (pageNames(), CLI::ignore_case))->capture_default_str();
    app.add_flag_callback (
           "--list-pages",
           [] {
               for (const auto& circuit : zr::circuits)
                   std::cout << circuit.key << "\t" << circuit.name << "\n";
               // Ends the parse early; parseCommandLine catches it and returns 0.
               throw CLI::Success();
           },
           "print the pages (name for --page, then name shown) and exit")
        ->trigger_on_parse();
}
} // namespace command_line
