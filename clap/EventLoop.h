#pragma once

#include "clapjuce/ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <memory>
#include <set>

namespace clapjuce
{
// Runs JUCE's message loop on the host's main thread, from the host's timer
// and file-descriptor services. A host that offers no timer (or refuses one)
// gets a message thread of our own instead.
//
// Strict hosts refuse registrations made before init has returned and they
// have looked up the plug-in's timer and fd extensions, so nothing is
// registered until start(), which the adapter calls from its first main-thread
// callback or when the editor is made.
class EventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    EventLoop (const clap_host_t& host, const clap_host_timer_support_t* timers, const clap_host_posix_fd_support_t* fds);
    ~EventLoop() override;

    // Registers the timer and file descriptors with the host, once; falls back
    // to a message thread of our own when the host will not drive the loop.
    void start();

    void onTimer (clap_id timerId);
    void onFd (int fd);

    // True when the host's main thread is JUCE's message thread.
    bool isHostDriven() const noexcept { return timerId != clapabi::invalidId; }

    static void dispatchPendingMessages();

private:
    void fdCallbacksChanged() override;
    void startOwnThread();
    void registerFds();
    void unregisterFds();

    class OwnMessageThread;

    const clap_host_t& host;
    const clap_host_timer_support_t* timers;
    const clap_host_posix_fd_support_t* fds;
    clap_id timerId = clapabi::invalidId;
    bool started = false;
    std::set<int> registeredFds;
    std::shared_ptr<OwnMessageThread> ownThread;
};
} // namespace clapjuce
