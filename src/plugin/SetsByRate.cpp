/*
 * Finds or makes the set for a rate: the map's lock only finds the rate's entry, and the entry's
 * own lock keeps the making to one caller at a time.
 */
#include "SetsByRate.h"

#include <iterator>

namespace flyvane
{
std::shared_ptr<const HrtfSet> SetsByRate::at(double rate, const Make& make)
{
    std::shared_ptr<Entry> entry;

    {
        const std::lock_guard<std::mutex> guard(lock);

        // Rates no one plays or makes any more go.
        for (auto i = entries.begin(); i != entries.end();)
            i = i->first != rate && i->second.use_count() == 1 && i->second->set.expired() ? entries.erase(i)
                                                                                           : std::next(i);

        auto& found = entries[rate];

        if (found == nullptr)
            found = std::make_shared<Entry>();

        entry = found;
    }

    // Held across make(), so a second caller for the same rate waits here and then finds the set
    // the first made, while other rates go on unblocked.
    const std::lock_guard<std::mutex> making(entry->making);

    if (auto set = entry->set.lock())
        return set;

    std::shared_ptr<const HrtfSet> set = make();
    entry->set = set;
    return set;
}
} // namespace flyvane
