#pragma once

// Starts the framework's standalone app and returns its exit code. The way
// the framework takes the command line differs by platform: one file each.
int runFrameworkApp (int argc, char* argv[]);
