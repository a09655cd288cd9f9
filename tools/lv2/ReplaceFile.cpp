/*
 * Replaces a file in one rename: it reads the original's mode, creates a hidden temporary beside
 * it with mkostemp, writes the text, copies the permission bits, syncs and closes it, then renames
 * it over the path. The first failing step's errno is kept, the temporary is unlinked and a
 * message returned; success returns an empty string.
 */
#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace flyvane::lv2
{
namespace
{
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A bare name lives in the current folder and "/x" in the root, so the temporary sits on the
    // target's file system, where rename can replace it.
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

bool writeAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();)
    {
        const auto written = ::write(fd, text.data() + done, text.size() - done);

        // A write interrupted by a signal is retried; a zero return counts as failure, so the loop
        // cannot spin.
        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        done += static_cast<size_t>(written);
    }

    return true;
}
} // namespace

std::string replaceFile(const std::string& path, const std::string& text)
{
    struct stat original = {};

    if (::stat(path.c_str(), &original) != 0)
        return failure("cannot find", path, errno);

    // Hidden, so that a host scanning the bundle meanwhile does not take it for a description.
    auto pattern = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const auto fd = ::mkostemp(name.data(), O_CLOEXEC);

    if (fd < 0)
        return failure("cannot create a temporary file beside", path, errno);

    const std::string temp(name.data());
    auto error = 0;
    // Cleared so that a failure which sets no errno, such as a zero-byte write, is reported as
    // EIO.
    errno = 0;

    if (!writeAll(fd, text) || ::fchmod(fd, original.st_mode & 07777) != 0 || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;

    if (::close(fd) != 0 && error == 0)
        error = errno;

    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;

    if (error == 0)
        return {};

    ::unlink(temp.c_str());
    return failure("cannot write", path, error);
}
} // namespace flyvane::lv2
