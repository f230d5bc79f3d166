// Which thread is the window's.
#include "src/platform/window_thread.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<std::thread::id> s_windowThread{std::thread::id()};

}  // namespace

void MarkWindowThread()
{
    s_windowThread = std::this_thread::get_id();
}

bool OnWindowThread()
{
    const std::thread::id marked = s_windowThread;
    // Before MarkWindowThread the id is the default one, which no running thread has, so every
    // caller passes until start-up marks a thread.
    return marked == std::thread::id() || marked == std::this_thread::get_id();
}
