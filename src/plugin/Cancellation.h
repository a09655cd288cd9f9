#pragma once

#include <atomic>

namespace flyvane
{
// Tells a read running on another thread to stop at once. An eventfd that the read polls beside
// the reader's pipe, so a read blocked in poll wakes as soon as the cancel comes, from any thread.
class Cancellation
{
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();
    bool cancelled() const;

    // Readable once cancelled; -1 when no eventfd could be made (then only cancelled() tells).
    int fd() const
    {
        return fd_;
    }

private:
    int fd_;
    std::atomic<bool> cancelled_ { false };
};
} // namespace flyvane
