/*
 * Loads the plug-in with dlopen, tells it about readable descriptors when pumpTimers() turns the
 * loop, and measures memory through /proc.
 */
#include "TestHost.h"

#include <dlfcn.h>
#include <fstream>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

namespace clap_testing::native
{
const bool pluginRunsOnTheHostsTimer = true;

void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_NOW makes a missing symbol fail here, with a reason from dlerror(), not at some later
    // call.
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = dlerror();
    return handle;
}

const clap_plugin_entry_t* entryOf (void* library) { return static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry")); }

void closeLibrary (void* library) { dlclose (library); }

void serveWindowSystem (const PluginInstance& p)
{
    // The plug-in's descriptors (its window system's connection) that have something to read.
    const auto* fdSupport = p.extension<clap_plugin_posix_fd_support_t> (clapabi::ids::posixFdSupport);
    if (fdSupport == nullptr)
        return;
    // Walks a copy, since on_fd() may register or unregister descriptors.
    for (int fd : std::set<int> (p.host.registeredFds))
    {
        pollfd ready { fd, POLLIN, 0 };
        // A timeout of 0 keeps an idle descriptor from blocking the loop.
        if (poll (&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0)
            fdSupport->on_fd (p.plugin, fd, clapabi::fdRead);
    }
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    // statm counts pages: 2500 resident pages of 4096 bytes make 10240000.
    return resident * sysconf (_SC_PAGESIZE);
}

void releaseFreedMemory() { malloc_trim (0); }
} // namespace clap_testing::native
