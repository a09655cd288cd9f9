#pragma once

#include "Cancellation.h"
#include "UserHrtf.h"
#include "hrtf/HrtfSet.h"

#include <memory>
#include <string>

namespace flyvane
{
// What every instance in the process shares: the built-in set at each rate, and each user's file,
// read once while any instance plays a set of it.
namespace sharedHrtfSets
{
// None when the set cannot be made at the rate.
std::shared_ptr<const HrtfSet> builtInAt(double rate);

// The file at the path read now, or the reading another instance made of it when the file is
// unchanged since (same file, size and time of change). A file that could not be read is never
// shared: the next instance tries again.
std::shared_ptr<const UserHrtf> file(const std::string& path, const Cancellation* cancel = nullptr);
} // namespace sharedHrtfSets
} // namespace flyvane
