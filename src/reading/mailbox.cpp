// The mailbox between the workers and the window's thread.
#include "src/reading/mailbox.h"

#include <chrono>
#include <utility>

void CMailbox::Post(AppEvent&& event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Notification comes after unlocking; wake_ runs on the posting thread once the event is
    // queued, so a woken loop finds it.
    posted_.notify_all();
    if (wake_ != nullptr)
        wake_();
}

bool CMailbox::Take(AppEvent* event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty())
        return false;
    *event = std::move(events_.front());
    events_.pop_front();
    return true;
}

bool CMailbox::Empty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.empty();
}

void CMailbox::WaitForEvent(double seconds, uint64_t since)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A Nudge that came after Nudges() was read but before the wait began already differs from
    // `since`, so the wait ends at once.
    posted_.wait_for(lock, std::chrono::duration<double>(seconds),
                     [&] { return !events_.empty() || nudges_ != since; });
}

uint64_t CMailbox::Nudges()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return nudges_;
}

void CMailbox::Nudge()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A counter, not a flag: each idle turn changes it, and waiters compare it with the value
        // they read.
        ++nudges_;
    }
    posted_.notify_all();
}
