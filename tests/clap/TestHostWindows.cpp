/*
 * Loads the plug-in with LoadLibrary and runs its windows from the thread's message queue, which
 * pumpTimers() empties once per turn.
 */
#include "TestHost.h"

#include <windows.h>

#include <malloc.h>
#include <psapi.h>

namespace clap_testing::native
{
const bool pluginRunsOnTheHostsTimer = false;

void* openLibrary (const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA (path.c_str());
    if (module == nullptr)
        error = "LoadLibrary failed with error " + std::to_string (GetLastError());
    return reinterpret_cast<void*> (module);
}

const clap_plugin_entry_t* entryOf (void* library)
{
    // clap_entry is a data symbol, so the address found is the entry struct itself, or null if it
    // isn't exported.
    return reinterpret_cast<const clap_plugin_entry_t*> (GetProcAddress (static_cast<HMODULE> (library), "clap_entry"));
}

void closeLibrary (void* library) { FreeLibrary (static_cast<HMODULE> (library)); }

// A Windows host's main loop: every message waiting for this thread's windows,
// the plug-in's included.
void serveWindowSystem (const PluginInstance&)
{
    MSG message;
    // PeekMessage doesn't wait, so the loop ends once the queue is empty.
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageA (&message);
    }
}

long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters {};
    // The struct's size has to be set before the call that fills it.
    counters.cb = sizeof (counters);
    GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
    return (long) counters.WorkingSetSize;
}

void releaseFreedMemory() { _heapmin(); }
} // namespace clap_testing::native
