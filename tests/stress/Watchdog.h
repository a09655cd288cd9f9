#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace flyvane::test
{
// What a worker thread reports: a step count that grows while it makes progress, and when it is done.
struct Progress
{
    explicit Progress(std::string threadName) : name(std::move(threadName)) {}

    void step()
    {
        steps.fetch_add(1, std::memory_order_relaxed);
    }

    void finish()
    {
        done = true;
    }

    const std::string name;
    std::atomic<long> steps { 0 };
    std::atomic<bool> done { false };
};

// Ends the process when a watched thread makes no progress for the stall limit: a deadlocked test
// would otherwise hang until CTest's timeout and say nothing about which thread stopped.
class Watchdog
{
public:
    Watchdog(std::vector<Progress*> watchedThreads, std::chrono::milliseconds stallLimit)
        : watched(std::move(watchedThreads)), limit(stallLimit), thread([this] { run(); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        std::vector<long> lastSteps(watched.size(), -1);
        std::vector<clock::time_point> lastChange(watched.size(), clock::now());
        std::unique_lock<std::mutex> lock(mutex);

        while (!wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; }))
        {
            const auto now = clock::now();

            for (size_t i = 0; i < watched.size(); ++i)
            {
                const auto steps = watched[i]->steps.load();

                if (watched[i]->done || steps != lastSteps[i])
                {
                    lastSteps[i] = steps;
                    lastChange[i] = now;
                }
                else if (now - lastChange[i] > limit)
                {
                    std::fprintf(stderr, "Watchdog: the %s thread made no progress for %lld ms; deadlock?\n",
                                 watched[i]->name.c_str(), static_cast<long long>(limit.count()));
                    std::fflush(stderr);
                    std::abort();
                }
            }
        }
    }

    const std::vector<Progress*> watched;
    const std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
} // namespace flyvane::test
