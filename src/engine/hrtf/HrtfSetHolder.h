#pragma once

#include "hrtf/HrtfSet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace flyvane
{
// Hands HRTF sets to the audio thread without a lock. Sets are immutable and shared between
// instances; the holder keeps one reference to the set it plays. One thread at a time installs a
// set (never the audio thread); the audio thread reads the current one inside a Reading scope (one
// per block), which takes no lock, allocates nothing and never owns a reference, so the audio
// thread never frees a set. A replaced set is kept until the audio thread can no longer be using it
// and let go by the thread that installs: at the next install or release.
class HrtfSetHolder
{
public:
    HrtfSetHolder() = default;
    HrtfSetHolder(const HrtfSetHolder&) = delete;
    HrtfSetHolder& operator=(const HrtfSetHolder&) = delete;
    ~HrtfSetHolder();

    // Not on the audio thread; one thread at a time.
    void install(std::shared_ptr<const HrtfSet> set);
    // Lets go of replaced sets the audio thread has finished with; as install.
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
        std::shared_ptr<const HrtfSet> set;
        std::uint64_t readsEndedBefore = 0;
    };

    std::shared_ptr<const HrtfSet> installed_;
    std::atomic<const HrtfSet*> current_ { nullptr };
    std::atomic<bool> reading_ { false };
    std::atomic<std::uint64_t> readsEnded_ { 0 };
    std::vector<Retired> retired_;
};
} // namespace flyvane
