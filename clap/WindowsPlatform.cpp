#include "Extensions.h"
#include "Platform.h"

#include <juce_events/juce_events.h>

namespace clapjuce
{
// On Windows the framework's messages arrive through a window of its own on
// the thread that started it (the host's main thread, at entry init), so the
// host's message pump runs the loop: nothing to register, nothing to serve.
class EventLoop::Native
{
};

EventLoop::EventLoop (const clap_host_t&, const clap_host_timer_support_t*, const clap_host_posix_fd_support_t*)
    : native (std::make_unique<Native>())
{
}

EventLoop::~EventLoop() = default;
void EventLoop::start() {}
void EventLoop::onTimer (clap_id) {}
void EventLoop::onFd (int) {}

const char* const nativeWindowApi = clapabi::ids::windowApiWin32;

void* nativeParentOf (const clap_window_t& window) { return window.win32; }

const void* Extensions::eventLoopExtension (const char*) { return nullptr; }
} // namespace clapjuce
