#include "SofaReaderProgram.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace flyvane
{
namespace
{
// Made on first use (a test may name its reader before main) and never destroyed: the loader
// thread may start a reader while the process ends.
std::mutex& chosenLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::string& chosen()
{
    static auto* path = new std::string;
    return *path;
}

std::string folderOf(const std::string& file)
{
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string resolved(const char* path)
{
    char full[PATH_MAX];
    return ::realpath(path, full) != nullptr ? std::string(full) : std::string();
}

// The executable, when this code was linked into it rather than into a shared object.
std::string executable()
{
    char path[PATH_MAX];
    const auto length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}
} // namespace

std::string SofaReaderProgram::folderOfThisBinary()
{
    Dl_info info {};
    link_map* map = nullptr;
    static const int here = 0;

    // The main program's map has an empty name; a plug-in's has the path the host opened it by.
    if (::dladdr1(&here, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr ||
        map->l_name == nullptr || map->l_name[0] == '\0')
        return folderOf(executable());

    const auto full = resolved(map->l_name);
    return folderOf(full.empty() ? std::string(map->l_name) : full);
}

std::string SofaReaderProgram::path()
{
    {
        const std::lock_guard<std::mutex> guard(chosenLock());

        if (!chosen().empty())
            return chosen();
    }

    static const auto* beside = new std::string(folderOfThisBinary() + "/" + fileName);
    return *beside;
}

void SofaReaderProgram::use(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(chosenLock());
    chosen() = path;
}
} // namespace flyvane
