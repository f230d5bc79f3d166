// One thread beside the window that serves the newest request: a request supersedes every
// older one, a superseded request still waiting is given up at once, and one running sees
// that it is stale at its next check. Every request ends in exactly one call of `run` or
// `giveUp`, so its owner can post an end for each one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

template <typename Job>
class CLatestWorker {
public:
    // run: serves a request on the worker's thread. giveUp: ends a request that never ran, on
    // the thread that superseded or cancelled it. idle: called on the worker's thread each
    // time it has served a request and none waits.
    using Serve = std::function<void(const Job& job, uint64_t ticket)>;

    CLatestWorker(Serve run, Serve giveUp, std::function<void()> idle)
        : run_(std::move(run)), giveUp_(std::move(giveUp)), idle_(std::move(idle))
    {
        thread_ = std::thread([this] { Loop(); });
    }
    // The request waiting is given up, the one running is stale from now on; returns once
    // the thread has ended.
    ~CLatestWorker()
    {
        std::optional<Job> dropped;
        uint64_t droppedTicket = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            dropped.swap(waiting_);
            droppedTicket = waitingTicket_;
        }
        changed_.notify_all();
        if (dropped)
            giveUp_(*dropped, droppedTicket);
        if (thread_.joinable())
            thread_.join();
    }
    CLatestWorker(const CLatestWorker&) = delete;
    CLatestWorker& operator=(const CLatestWorker&) = delete;

    // Asks for the job; every older request is superseded. The request's ticket.
    uint64_t Request(Job job)
    {
        std::optional<Job> dropped;
        uint64_t droppedTicket = 0, ticket = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ticket = ++newest_;
            dropped.swap(waiting_);
            droppedTicket = waitingTicket_;
            waiting_.emplace(std::move(job));
            waitingTicket_ = ticket;
        }
        changed_.notify_all();
        if (dropped)
            giveUp_(*dropped, droppedTicket);
        return ticket;
    }

    // Gives up every request.
    void CancelAll()
    {
        std::optional<Job> dropped;
        uint64_t droppedTicket = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++newest_;
            dropped.swap(waiting_);
            droppedTicket = waitingTicket_;
        }
        changed_.notify_all();
        if (dropped)
            giveUp_(*dropped, droppedTicket);
    }

    // The request is no longer the newest, or the worker is stopping.
    bool Stale(uint64_t ticket)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_ || ticket != newest_;
    }

    // A request waits or runs. Once false, the end of every request was handed over.
    bool Busy()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_.has_value() || running_;
    }

    // A hand-off within a request: the window's thread says it has served the request's
    // step; the worker waits for that, and stops waiting when the request goes stale.
    // True when served.
    void Acknowledge(uint64_t ticket)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            acknowledged_ = ticket;
        }
        changed_.notify_all();
    }
    bool WaitForAcknowledge(uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            return acknowledged_ == ticket || stopping_ || ticket != newest_;
        });
        return acknowledged_ == ticket && !stopping_ && ticket == newest_;
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_)
                return;
            Job job = std::move(*waiting_);
            waiting_.reset();
            const uint64_t ticket = waitingTicket_;
            running_ = true;
            lock.unlock();
            run_(job, ticket);
            lock.lock();
            running_ = false;
            changed_.notify_all();
            if (!waiting_.has_value() && idle_) {
                lock.unlock();
                idle_();
                lock.lock();
            }
        }
    }

    Serve run_;
    Serve giveUp_;
    std::function<void()> idle_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> waiting_;
    uint64_t waitingTicket_ = 0;
    uint64_t newest_ = 0;
    uint64_t acknowledged_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
