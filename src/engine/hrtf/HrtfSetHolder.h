#pragma once

#include "hrtf/HrtfSet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace flyvane
{
// Hands HRTF sets from the message thread to the audio thread without a lock. The message thread
// installs a set; the audio thread reads the current one inside a Reading scope (one per block),
// which takes no lock and allocates nothing. A replaced set is kept until the audio thread can no
// longer be using it, and freed on the message thread: at the next install or release.
class HrtfSetHolder
{
public:
    HrtfSetHolder() = default;
    HrtfSetHolder(const HrtfSetHolder&) = delete;
    HrtfSetHolder& operator=(const HrtfSetHolder&) = delete;
    ~HrtfSetHolder();

    // Message thread.
    void install(std::unique_ptr<HrtfSet> set);
    // Message thread: frees replaced sets the audio thread has finished with.
    void releaseRetired();
    int numRetired() const
    {
        return static_cast<int>(retired_.size());
    }

    // Audio thread: the current set (or none) for as long as the scope lives.
    class Reading
    {
    public:
        explicit Reading(HrtfSetHolder& holder);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        const HrtfSet* get() const
        {
            return set_;
        }

    private:
        HrtfSetHolder& holder_;
        const HrtfSet* set_;
    };

private:
    struct Retired
    {
        std::unique_ptr<HrtfSet> set;
        std::uint64_t readsEndedBefore = 0;
    };

    std::atomic<HrtfSet*> current_ { nullptr };
    std::atomic<bool> reading_ { false };
    std::atomic<std::uint64_t> readsEnded_ { 0 };
    std::vector<Retired> retired_;
};
} // namespace flyvane
