#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace command_line
{
// Parses a tool's command line with the conventions our tools share: --help
// and --version print and exit 0; an error prints one line that names the
// option and exits 2. Returns the exit status when the tool should stop now.
std::optional<int> parseCommandLine (CLI::App& app, int argc, char** argv);

// CLI11's ranges let NaN through; this refuses anything but a finite number.
CLI::Validator finiteNumber();

// The pages as the command lines name them, in order.
const std::vector<std::string>& pageNames();

// The index of a page name in any case, or -1.
int pageIndex (const std::string& name);

// Adds --page (one of pageNames(), any case) and --list-pages, which prints
// each page's command-line name and shown name, one page per line, and exits.
void addPageOption (CLI::App& app, std::string& page);
} // namespace command_line
