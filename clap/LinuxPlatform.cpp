/*
 * Runs JUCE's message loop inside a Linux host. Native registers a timer and, where offered,
 * JUCE's file descriptors with the host; the host's callbacks come back through the two extension
 * tables at the end, which find the plug-in's EventLoop and dispatch what is pending. If the host
 * has no timer service or refuses the timer, OwnMessageThread runs the loop instead. Which thread
 * counts as JUCE's message thread follows that choice. The constructor registers nothing with the
 * host; start() does.
 */
#include "Extensions.h"
#include "Platform.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cstring>
#include <set>

namespace juce
{
// Defined by JUCE's Linux messaging; dispatches one batch of pending work.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace clapjuce
{
namespace
{
constexpr std::uint32_t timerPeriodMs = 10; // fast enough for a 60 Hz editor

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Used only when the host cannot drive the loop: one per process, shared.
class OwnMessageThread : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Plug-in message thread")
    {
        startThread();
        // Waits up to 10 seconds for run() to claim the message-thread role, so callers normally
        // find it settled when they go on to take a MessageManagerLock.
        started.wait (10000);
    }

    ~OwnMessageThread() override { stopThread (1000); }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        // Dispatches without blocking and sleeps 1 ms when idle, so an exit request is noticed
        // soon.
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    static std::shared_ptr<OwnMessageThread> shared()
    {
        // The weak pointer does not keep the thread alive: it ends with the last EventLoop using
        // it, and a later call starts a new one.
        static std::weak_ptr<OwnMessageThread> instance;
        auto thread = instance.lock();
        if (thread == nullptr)
            instance = thread = std::make_shared<OwnMessageThread>();
        return thread;
    }

private:
    juce::WaitableEvent started;
};
} // namespace

// The host's timer runs the loop; its file-descriptor service wakes it for
// the window system's events.
class EventLoop::Native : private juce::LinuxEventLoopInternal::Listener
{
public:
    Native (const clap_host_t& h, const clap_host_timer_support_t* t, const clap_host_posix_fd_support_t* f)
        : host (h), timers (t), fds (f)
    {
        if (timers != nullptr && timers->register_timer != nullptr)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); // driven once start() registers
        else
            startOwnThread();
    }

    ~Native() override
    {
        if (isHostDriven())
        {
            // The listener goes first, so no fdCallbacksChanged call can register descriptors
            // again during the teardown.
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
            unregisterFds();
            timers->unregister_timer (&host, timerId);
        }
    }

    void start()
    {
        // Already true when the constructor chose the own thread, so timers is not touched below
        // in that case.
        if (started)
            return;
        started = true;
        if (ownThread != nullptr)
            return;

        if (timers->register_timer (&host, timerPeriodMs, &timerId))
        {
            // Listens from here on, so descriptors added later reach the host through
            // fdCallbacksChanged.
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
            registerFds();
            // Messages queued since construction go out now rather than at the first tick.
            dispatchPendingMessages();
            return;
        }
        // A failed call may have written to timerId; resetting it makes isHostDriven() false, so
        // the destructor unregisters nothing.
        timerId = clapabi::invalidId;
        startOwnThread();
    }

    void onTimer (clap_id id)
    {
        if (id != timerId)
            return;
        // A host calls on_fd only when a descriptor is readable, but the window
        // system may already hold events it read while answering a query, with
        // nothing left on its socket: each tick serves them (the callbacks return
        // at once when there is nothing to do).
        for (int fd : registeredFds)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        dispatchPendingMessages();
    }

    void onFd (int fd)
    {
        // Handles the descriptor's events first; messages they post are then dispatched in the
        // same call.
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        dispatchPendingMessages();
    }

private:
    bool isHostDriven() const noexcept { return timerId != clapabi::invalidId; }

    void startOwnThread()
    {
        started = true;
        ownThread = OwnMessageThread::shared();
    }

    void fdCallbacksChanged() override
    {
        // Registers the whole set afresh instead of working out the difference. The old ones come
        // from registeredFds, as JUCE's list may no longer hold them.
        unregisterFds();
        registerFds();
    }

    void registerFds()
    {
        if (fds == nullptr || fds->register_fd == nullptr)
            return;
        // Just the descriptors the host accepted are kept, so unregisterFds does not name one it
        // refused.
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (fds->register_fd (&host, fd, clapabi::fdRead | clapabi::fdError))
                registeredFds.insert (fd);
    }

    void unregisterFds()
    {
        if (fds == nullptr || fds->unregister_fd == nullptr)
            return;
        for (int fd : registeredFds)
            fds->unregister_fd (&host, fd);
        registeredFds.clear();
    }

    const clap_host_t& host;
    const clap_host_timer_support_t* timers;
    const clap_host_posix_fd_support_t* fds;
    clap_id timerId = clapabi::invalidId;
    bool started = false;
    std::set<int> registeredFds;
    std::shared_ptr<OwnMessageThread> ownThread;
};

EventLoop::EventLoop (const clap_host_t& host, const clap_host_timer_support_t* timers, const clap_host_posix_fd_support_t* fds)
    : native (std::make_unique<Native> (host, timers, fds))
{
}

EventLoop::~EventLoop() = default;
void EventLoop::start() { native->start(); }
void EventLoop::onTimer (clap_id id) { native->onTimer (id); }
void EventLoop::onFd (int fd) { native->onFd (fd); }

const char* const nativeWindowApi = clapabi::ids::windowApiX11;

void* nativeParentOf (const clap_window_t& window) { return window.x11 != 0 ? reinterpret_cast<void*> (window.x11) : nullptr; }

namespace
{
const clap_plugin_timer_support_t timerSupport {
    [] (const clap_plugin_t* p, clap_id id) {
        if (auto* loop = Extensions::eventLoopOf (p))
            loop->onTimer (id);
    },
};

const clap_plugin_posix_fd_support_t posixFdSupport {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        if (auto* loop = Extensions::eventLoopOf (p))
            loop->onFd (fd);
    },
};
} // namespace

const void* Extensions::eventLoopExtension (const char* id)
{
    if (std::strcmp (id, clapabi::ids::timerSupport) == 0)
        return &timerSupport;
    if (std::strcmp (id, clapabi::ids::posixFdSupport) == 0)
        return &posixFdSupport;
    return nullptr;
}
} // namespace clapjuce
