#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace flyvane::safeFile
{
namespace
{
Contents refused(Problem problem, std::string reason)
{
    return { {}, problem, std::move(reason) };
}

Contents unreadable(int error)
{
    return refused(Problem::unreadable, std::string("cannot be read: ") + std::strerror(error));
}

Contents refusedOpen(const std::string& path, int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return refused(Problem::missing, "does not exist");
    case ENXIO: // a socket, or a device with nothing behind it
        return refused(Problem::notAFile, "is not a file");
    case ELOOP:
    {
        // O_NOFOLLOW says ELOOP for a link at the end; a loop of links on the way says it too.
        struct stat status
        {
        };
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return refused(Problem::link, "is a link, not a file");
        return unreadable(error);
    }
    default:
        return unreadable(error);
    }
}

// Why the opened thing is not a plain file, or nothing when it is one.
Contents kindProblem(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return refused(Problem::folder, "is a folder, not a file");
    if (S_ISFIFO(status.st_mode))
        return refused(Problem::notAFile, "is a pipe, not a file");
    if (S_ISSOCK(status.st_mode))
        return refused(Problem::notAFile, "is a socket, not a file");
    return refused(Problem::notAFile, "is a device, not a file");
}

Contents tooLarge(std::size_t maxBytes)
{
    const auto size =
        maxBytes % 1024 == 0 ? std::to_string(maxBytes / 1024) + " KiB" : std::to_string(maxBytes) + " bytes";
    return refused(Problem::tooLarge, "is larger than " + size);
}

// Closes the descriptor however the read ends.
class Descriptor
{
public:
    explicit Descriptor(int fileDescriptor) : fd(fileDescriptor) {}

    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
};

// Room for the size fstat gave and one byte more, grown only for a file that grew since.
Contents readAll(int fd, std::size_t maxBytes, std::size_t expected)
{
    // One byte past the limit tells a file that grew past it.
    std::string bytes(std::min(expected, maxBytes) + 1, '\0');
    std::size_t done = 0;

    for (;;)
    {
        if (done == bytes.size())
        {
            if (bytes.size() > maxBytes)
                break;

            bytes.resize(std::min(2 * bytes.size(), maxBytes + 1));
        }

        const auto got = ::read(fd, bytes.data() + done, bytes.size() - done);

        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(errno);
        if (got == 0)
            break;

        done += static_cast<std::size_t>(got);
    }

    if (done > maxBytes)
        return tooLarge(maxBytes);

    bytes.resize(done);
    return { std::move(bytes), Problem::none, {} };
}
} // namespace

std::string Contents::sentence(const std::string& name) const
{
    return "\xe2\x80\x9c" + name + "\xe2\x80\x9d " + (reason.empty() ? std::string("was read") : reason) + ".";
}

Contents read(const std::string& path, std::size_t maxBytes)
{
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (file.fd < 0)
        return refusedOpen(path, errno);

    struct stat status
    {
    };
    if (::fstat(file.fd, &status) != 0)
        return unreadable(errno);

    if (auto problem = kindProblem(status); problem.problem != Problem::none)
        return problem;

    if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > maxBytes)
        return tooLarge(maxBytes);

    // A plain file never needs it, and a file system that honoured it could refuse a read for a moment.
    if (const auto flags = ::fcntl(file.fd, F_GETFL); flags >= 0)
        ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);

    return readAll(file.fd, maxBytes, static_cast<std::size_t>(status.st_size));
}
} // namespace flyvane::safeFile
