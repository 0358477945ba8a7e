#include "EventLoop.h"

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
}

// Used only when the host cannot drive the loop: one per process, shared.
class EventLoop::OwnMessageThread : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Plug-in message thread")
    {
        startThread();
        started.wait (10000);
    }

    ~OwnMessageThread() override { stopThread (1000); }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    static std::shared_ptr<OwnMessageThread> shared()
    {
        static std::weak_ptr<OwnMessageThread> instance;
        auto thread = instance.lock();
        if (thread == nullptr)
            instance = thread = std::make_shared<OwnMessageThread>();
        return thread;
    }

private:
    juce::WaitableEvent started;
};

EventLoop::EventLoop (const clap_host_t& h, const clap_host_timer_support_t* t, const clap_host_posix_fd_support_t* f)
    : host (h), timers (t), fds (f)
{
    if (timers != nullptr && timers->register_timer != nullptr)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); // driven once start() registers
    else
        startOwnThread();
}

EventLoop::~EventLoop()
{
    if (isHostDriven())
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterFds();
        timers->unregister_timer (&host, timerId);
    }
}

void EventLoop::start()
{
    if (started)
        return;
    started = true;
    if (ownThread != nullptr)
        return;

    if (timers->register_timer (&host, timerPeriodMs, &timerId))
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerFds();
        dispatchPendingMessages();
        return;
    }
    timerId = clapabi::invalidId;
    startOwnThread();
}

void EventLoop::startOwnThread()
{
    started = true;
    ownThread = OwnMessageThread::shared();
}

void EventLoop::dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void EventLoop::onTimer (clap_id id)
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

void EventLoop::onFd (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    dispatchPendingMessages();
}

void EventLoop::fdCallbacksChanged()
{
    unregisterFds();
    registerFds();
}

void EventLoop::registerFds()
{
    if (fds == nullptr || fds->register_fd == nullptr)
        return;
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (fds->register_fd (&host, fd, clapabi::fdRead | clapabi::fdError))
            registeredFds.insert (fd);
}

void EventLoop::unregisterFds()
{
    if (fds == nullptr || fds->unregister_fd == nullptr)
        return;
    for (int fd : registeredFds)
        fds->unregister_fd (&host, fd);
    registeredFds.clear();
}
} // namespace clapjuce
