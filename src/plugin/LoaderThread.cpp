/*
 * Runs posted jobs one at a time, in arrival order, on a single thread that a process-wide Worker
 * starts on the first post. The queue, the running job's Cancellation and the stopping flag share
 * one mutex, and the condition variable wakes the thread for a new job or for shutdown. Once the
 * destructor has begun, post refuses all work.
 */
#include "LoaderThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace flyvane
{
namespace
{
class Worker
{
public:
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;

            // Queued jobs are cancelled as well as dropped, so anyone holding their Cancellation
            // sees them as cancelled even though they never run.
            for (const auto& job : queue)
                if (job.cancel != nullptr)
                    job.cancel->cancel();

            queue.clear();

            // The running job is only told to stop; the join below waits for it to return.
            if (running != nullptr)
                running->cancel();
        }

        wake.notify_all();

        if (thread.joinable())
            thread.join();
    }

    bool post(std::function<void()> job, std::shared_ptr<Cancellation> cancel)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);

            if (stopping)
                return false;

            // No thread (the system's limit reached) or no memory: the caller says so.
            try
            {
                queue.push_back({ std::move(job), std::move(cancel) });

                // Only the first successful post starts the thread; later posts just queue.
                if (!thread.joinable())
                    thread = std::thread([this] { run(); });
            }
            catch (const std::exception&)
            {
                // When the thread failed to start, the queue holds only this job, so clearing it
                // leaves no job waiting for a thread that does not exist.
                if (!thread.joinable())
                    queue.clear();

                return false;
            }
        }

        wake.notify_one();
        return true;
    }

    bool started()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return thread.joinable();
    }

private:
    struct Job
    {
        std::function<void()> run;
        std::shared_ptr<Cancellation> cancel;
    };

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);

        for (;;)
        {
            // Stopping is checked before the queue, so no job starts after the destructor has set
            // it.
            wake.wait(guard, [this] { return stopping || !queue.empty(); });

            if (stopping)
                return;

            auto job = std::move(queue.front());
            queue.pop_front();
            // Set under the lock so that the destructor can cancel the job in flight.
            running = job.cancel;
            guard.unlock();

            // A job that throws is over; the thread goes on with the others.
            try
            {
                job.run();
            }
            catch (...)
            {
            }

            // The job's captures go here, off the lock.
            job = {};
            guard.lock();
            // Cleared under the lock, so the destructor never cancels a job that has already
            // ended.
            running = nullptr;
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::shared_ptr<Cancellation> running;
    bool stopping = false;
    std::thread thread;
};

Worker& worker()
{
    // A function-local static, built on first use and destroyed with the other statics, which runs
    // the destructor above.
    static Worker one;
    return one;
}
} // namespace

bool LoaderThread::post(std::function<void()> job, std::shared_ptr<Cancellation> cancel)
{
    return worker().post(std::move(job), std::move(cancel));
}

bool LoaderThread::started()
{
    return worker().started();
}
} // namespace flyvane
