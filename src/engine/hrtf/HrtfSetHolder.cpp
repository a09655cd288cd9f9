#include "hrtf/HrtfSetHolder.h"

#include <algorithm>
#include <utility>

namespace flyvane
{
// The audio thread has stopped by now; the last references go with the holder.
HrtfSetHolder::~HrtfSetHolder() = default;

void HrtfSetHolder::install(std::shared_ptr<const HrtfSet> set)
{
    current_.store(set.get());
    std::swap(installed_, set);

    if (set != nullptr)
        retired_.push_back({ std::move(set), readsEnded_.load() });

    releaseRetired();
}

void HrtfSetHolder::releaseRetired()
{
    // A reading that could hold a retired set began before it was swapped out; it is over once
    // no reading is running or a reading has ended since. Readings run one at a time, on the
    // audio thread.
    const auto idle = !reading_.load();
    const auto ended = readsEnded_.load();

    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [&](const Retired& r) { return idle || ended != r.readsEndedBefore; }),
                   retired_.end());
}

HrtfSetHolder::Reading::Reading(HrtfSetHolder& holder) : holder_(holder)
{
    holder_.reading_.store(true);
    set_ = holder_.current_.load();
}

HrtfSetHolder::Reading::~Reading()
{
    holder_.reading_.store(false);
    holder_.readsEnded_.fetch_add(1);
}
} // namespace flyvane
