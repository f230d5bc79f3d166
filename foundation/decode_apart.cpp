// Decodes on threads of their own, waited for until the read stops, and counted until they end.
#include "foundation/decode_apart.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/picture.h"

namespace {

// How often a read waiting for its decode asks whether it is still wanted.
constexpr auto kStopPoll = std::chrono::milliseconds(10);
// At most this many decodes run apart at once: the reader's, the reader ahead's and one a
// stopped read left behind. Paging fast through large pictures would otherwise leave a decode
// running, with its picture's memory, for every picture passed.
constexpr int kMaxApart = 3;

// The decodes running apart, read and waited for by whoever must know that none is left.
std::mutex s_mutex;
std::condition_variable s_ended;
int s_running = 0;

struct Waiting {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

}  // namespace

bool RunApart(std::function<void()> work, const std::function<bool()>& stop)
{
    auto waiting = std::make_shared<Waiting>();
    // Shared, so that the work is still here to run should no thread be had.
    auto job = std::make_shared<std::function<void()>>(std::move(work));
    {
        // A place among the decodes apart, waited for while the read is still wanted.
        std::unique_lock<std::mutex> lock(s_mutex);
        while (s_running >= kMaxApart) {
            if (s_ended.wait_for(lock, kStopPoll, [] { return s_running < kMaxApart; }))
                break;
            lock.unlock();
            if (stop())
                return false;
            lock.lock();
        }
        ++s_running;
    }
    try {
        std::thread([job, waiting]() mutable {
            (*job)();
            {
                std::lock_guard<std::mutex> lock(waiting->mutex);
                waiting->done = true;
            }
            waiting->ended.notify_all();
            // What the work captured goes before the count says it ended.
            *job = nullptr;
            job.reset();
            waiting.reset();
            std::lock_guard<std::mutex> lock(s_mutex);
            --s_running;
            s_ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            --s_running;
        }
        (*job)();
        return true;
    }
    std::unique_lock<std::mutex> lock(waiting->mutex);
    while (!waiting->ended.wait_for(lock, kStopPoll, [&] { return waiting->done; })) {
        lock.unlock();
        if (stop())
            return false;
        lock.lock();
    }
    return true;
}

int PictureDecodesApart()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_running;
}

bool WaitForPictureDecodesApart(double seconds)
{
    std::unique_lock<std::mutex> lock(s_mutex);
    return s_ended.wait_for(lock, std::chrono::duration<double>(seconds),
                            [] { return s_running == 0; });
}
