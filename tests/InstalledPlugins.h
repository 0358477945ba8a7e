#pragma once

// Where tests of the built plug-ins find them: the build's own, or, when
// BRANDLE_INSTALLED_ROOT names an installed tree (an unpacked package), the
// ones in it, where hosts look for them.
#include <cstdlib>
#include <string>

namespace installed_plugins
{
inline const char* root()
{
    const char* r = std::getenv ("BRANDLE_INSTALLED_ROOT");
    return r != nullptr && *r != 0 ? r : nullptr;
}

inline std::string orBuilt (const char* installedPath, const char* built)
{
    return root() != nullptr ? std::string (root()) + "/" + installedPath : std::string (built);
}

inline std::string clap (const char* built) { return orBuilt ("usr/lib/clap/Brandle.clap", built); }
inline std::string vst3 (const char* built) { return orBuilt ("usr/lib/vst3/Brandle.vst3", built); }
} // namespace installed_plugins
