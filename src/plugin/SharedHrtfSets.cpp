/*
 * Keeps the caches that every instance in the process shares. builtInAt hands each rate to one
 * SetsByRate that is never freed. file keys each reading by path and hands out a reading again
 * only while some caller still holds it and lstat still gives the file the same device, inode,
 * size and time of change. A new reading is recorded only when it loaded and the file could be
 * identified.
 */
#include "SharedHrtfSets.h"

#include "SetsByRate.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace flyvane
{
namespace sharedHrtfSets
{
namespace
{
// Made once and never destroyed: the loader thread may still use them while the process ends.
SetsByRate& builtInSets()
{
    static auto* sets = new SetsByRate;
    return *sets;
}

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changedNs = 0;

    bool operator==(const Identity& other) const
    {
        return std::tie(device, inode, size, changedNs) ==
               std::tie(other.device, other.inode, other.size, other.changedNs);
    }
};

bool identify(const std::string& path, Identity& identity)
{
    struct stat status
    {
    };

    if (::lstat(path.c_str(), &status) != 0)
        return false;

    // The time of change is the modification time in nanoseconds, for example 2 s and 5 ns give
    // 2000000005.
    identity = { status.st_dev, status.st_ino, status.st_size,
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec };
    return true;
}

struct Read
{
    Identity identity;
    std::weak_ptr<const UserHrtf> file;
};

struct Files
{
    std::mutex lock;
    std::map<std::string, Read> read;
};

Files& files()
{
    static auto* all = new Files;
    return *all;
}
} // namespace

std::shared_ptr<const HrtfSet> builtInAt(double rate)
{
    return builtInSets().at(rate, [rate] { return HrtfSet::builtIn(rate); });
}

std::shared_ptr<const UserHrtf> file(const std::string& path, const Cancellation* cancel)
{
    auto& all = files();
    Identity identity;
    const auto known = identify(path, identity);

    {
        const std::lock_guard<std::mutex> guard(all.lock);

        // Readings that no caller holds any more are swept out on every call, so the map keeps no
        // path whose reading has been freed.
        for (auto i = all.read.begin(); i != all.read.end();)
            i = i->second.file.expired() ? all.read.erase(i) : std::next(i);

        if (const auto found = all.read.find(path);
            known && found != all.read.end() && found->second.identity == identity)
            if (auto shared = found->second.file.lock())
                return shared;
    }

    // Read outside the lock, because reading a file can take long; two callers may then read the
    // same file, and the later entry replaces the earlier.
    auto read = std::make_shared<const UserHrtf>(path, cancel);

    if (known && read->loaded())
    {
        const std::lock_guard<std::mutex> guard(all.lock);
        all.read[path] = { identity, read };
    }

    return read;
}
} // namespace sharedHrtfSets
} // namespace flyvane
