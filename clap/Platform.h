#pragma once

// What the adapter needs from the platform it runs on, one file of each per
// platform: the message loop of the host's main thread and the window system
// an editor embeds in.
#include "clapjuce/ClapAbi.h"

#include <memory>

namespace clapjuce
{
// Runs JUCE's message loop on the host's main thread, from the services the
// host offers for it (on Linux its timer and file descriptors; on Windows the
// host's own message pump). A host that offers none gets a message thread of
// our own instead.
//
// Strict hosts refuse registrations made before init has returned and they
// have looked up the plug-in's extensions, so nothing is registered until
// start(), which the adapter calls from its first main-thread callback or when
// the editor is made.
class EventLoop
{
public:
    EventLoop (const clap_host_t& host, const clap_host_timer_support_t* timers, const clap_host_posix_fd_support_t* fds);
    ~EventLoop();

    // Registers with the host, once; falls back to a message thread of our
    // own when the host will not drive the loop.
    void start();

    void onTimer (clap_id timerId);
    void onFd (int fd);

private:
    class Native;
    std::unique_ptr<Native> native;
};

// The window API an editor embeds in here, as CLAP names it.
extern const char* const nativeWindowApi;
// The host's window as the framework takes a parent, or nullptr when it is none.
void* nativeParentOf (const clap_window_t& window);
} // namespace clapjuce
