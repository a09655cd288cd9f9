#pragma once

#include "hrtf/HrtfSet.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace flyvane
{
// Sets of one source (the built-in table, or one user's file), by rate: each made when the first
// instance asks for it, shared by every instance playing it, and freed with the last of them. One
// maker per rate at a time: a second instance asking for a set being made waits for it and shares
// it. A set that could not be made is not kept: the next ask tries again. Safe from any thread but
// the audio thread.
class SetsByRate
{
public:
    using Make = std::function<std::unique_ptr<HrtfSet>()>;

    std::shared_ptr<const HrtfSet> at(double rate, const Make& make);

private:
    struct Entry
    {
        std::mutex making;
        std::weak_ptr<const HrtfSet> set;
    };

    std::mutex lock;
    std::map<double, std::shared_ptr<Entry>> entries;
};
} // namespace flyvane
