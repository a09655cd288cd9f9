#include "IsolatedSofaReader.h"

#include "SofaReaderProgram.h"
#include "SofaReply.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <vector>

extern char** environ;

namespace flyvane
{
namespace
{
using Clock = std::chrono::steady_clock;

// A descriptor closed however the read ends.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}

    ~Descriptor()
    {
        reset();
    }

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const
    {
        return fd_;
    }

    int release()
    {
        const auto fd = fd_;
        fd_ = -1;
        return fd;
    }

    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A host that closed its standard streams would hand those numbers out here, and the child's
// standard streams would then be set from descriptors they overwrite.
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;

    const auto moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto done = ::write(fd, data, size);

        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;

        data += done;
        size -= static_cast<std::size_t>(done);
    }

    return true;
}

// The file's bytes in memory the child reads as its standard input: no pipe to keep fed.
int inputHolding(const void* bytes, std::size_t size)
{
    Descriptor input(aboveStandardStreams(::memfd_create("flyvane-sofa", MFD_CLOEXEC)));

    if (input.get() < 0 || !writeAll(input.get(), static_cast<const char*>(bytes), size) ||
        ::lseek(input.get(), 0, SEEK_SET) != 0)
        return -1;

    return input.release();
}

struct Spawned
{
    pid_t pid = -1;
    int error = 0;
};

// Starts the reader with the file as its standard input, the pipe as its standard output, nothing
// for errors and no other descriptor; signals as a fresh process has them, not as the host set
// them.
Spawned spawnReader(const std::string& program, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);

    ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else: not another instance's pipe, not a descriptor the host left open across exec.
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto parent = std::to_string(::getpid());
    std::vector<char*> arguments { const_cast<char*>(program.c_str()), const_cast<char*>("--parent"),
                                   const_cast<char*>(parent.c_str()), nullptr };
    Spawned spawned;
    spawned.error = ::posix_spawn(&spawned.pid, program.c_str(), &actions, &attributes, arguments.data(), environ);

    if (spawned.error != 0)
        spawned.pid = -1;

    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

enum class Waiting
{
    ready,
    timedOut,
    cancelled,
    failed,
};

// Until fd has something to read (or has closed), the deadline or a cancel.
Waiting waitFor(int fd, Clock::time_point deadline, const Cancellation* cancel)
{
    // Without an eventfd to wake the poll, the cancel is looked at between short waits.
    const auto cancelFd = cancel != nullptr ? cancel->fd() : -1;
    const auto slice = cancel != nullptr && cancelFd < 0 ? 20 : -1;

    for (;;)
    {
        if (cancel != nullptr && cancel->cancelled())
            return Waiting::cancelled;

        pollfd wanted[2] = { { fd, POLLIN, 0 }, { cancelFd, POLLIN, 0 } };
        const auto left = millisecondsUntil(deadline);
        const auto ready = ::poll(wanted, cancelFd >= 0 ? 2 : 1, slice < 0 ? left : std::min(left, slice));

        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Waiting::failed;
        if (cancel != nullptr && cancel->cancelled())
            return Waiting::cancelled;
        if (wanted[0].revents != 0)
            return Waiting::ready;
        if (left == 0)
            return Waiting::timedOut;
    }
}

enum class Reading
{
    ended,
    timedOut,
    cancelled,
    tooLong,
    outOfMemory,
    failed,
};

// Everything the child writes until it closes the pipe: as much as the reply's first bytes claim,
// which must be what a reply can be, and no more. Room for it all is made once, so a reply larger
// than the memory left is refused as it begins.
Reading readReply(int fd, Clock::time_point deadline, const Cancellation* cancel, std::string& reply)
{
    auto claimed = std::size_t { 0 };
    char chunk[65536];

    for (;;)
    {
        switch (waitFor(fd, deadline, cancel))
        {
        case Waiting::ready:
            break;
        case Waiting::timedOut:
            return Reading::timedOut;
        case Waiting::cancelled:
            return Reading::cancelled;
        case Waiting::failed:
            return Reading::failed;
        }

        const auto got = ::read(fd, chunk, sizeof(chunk));

        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return Reading::failed;
        if (got == 0)
            return Reading::ended;
        if (claimed != 0 && reply.size() + static_cast<std::size_t>(got) > claimed)
            return Reading::tooLong;

        reply.append(chunk, static_cast<std::size_t>(got));

        if (claimed == 0 && (claimed = SofaReply::claimedSize(reply.data(), reply.size())) != 0)
        {
            if (claimed == SofaReply::invalidSize || reply.size() > claimed)
                return Reading::tooLong;

            reply.reserve(claimed);
        }
    }
}

// The child's exit status, or nothing when it is not ours to collect (a host that ignores SIGCHLD
// has its children reaped for it). A child no longer wanted is killed first, and so is one that
// closed its output but lingers past the deadline or a cancel (then `lingered` is set).
std::optional<int> collect(pid_t child, bool wanted, Clock::time_point deadline, const Cancellation* cancel,
                           bool& lingered)
{
    lingered = false;

    if (wanted)
    {
        const Descriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
        lingered = exited.get() >= 0 && waitFor(exited.get(), deadline, cancel) != Waiting::ready;
    }

    if (!wanted || lingered)
        ::kill(child, SIGKILL);

    int status = 0;

    for (;;)
    {
        const auto done = ::waitpid(child, &status, 0);

        if (done == child)
            return status;
        if (done < 0 && errno == EINTR)
            continue;

        return std::nullopt;
    }
}

bool exitedWith(const std::optional<int>& status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}
} // namespace

std::optional<HrirTable> IsolatedSofaReader::read(const void* bytes, std::size_t size, std::string& message,
                                                  std::chrono::milliseconds timeout, const Cancellation* cancel,
                                                  const std::string& program)
{
    const auto deadline = Clock::now() + timeout;
    const auto reader = program.empty() ? SofaReaderProgram::path() : program;
    const Descriptor input(inputHolding(bytes, size));
    int ends[2] = { -1, -1 };

    if (input.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
    {
        message = noProcessMessage;
        return std::nullopt;
    }

    const Descriptor replies(aboveStandardStreams(ends[0]));
    Descriptor childsEnd(aboveStandardStreams(ends[1]));

    if (replies.get() < 0 || childsEnd.get() < 0)
    {
        message = noProcessMessage;
        return std::nullopt;
    }

    const auto child = spawnReader(reader, input.get(), childsEnd.get());
    childsEnd.reset();

    if (child.pid < 0)
    {
        message = child.error == ENOENT || child.error == EACCES ? missingReaderMessage : noProcessMessage;
        return std::nullopt;
    }

    std::string reply;
    auto reading = Reading::failed;

    try
    {
        reading = readReply(replies.get(), deadline, cancel, reply);
    }
    catch (const std::bad_alloc&)
    {
        reading = Reading::outOfMemory;
        reply = {};
    }

    auto lingered = false;
    const auto status = collect(child.pid, reading == Reading::ended, deadline, cancel, lingered);

    if (reading == Reading::cancelled || (cancel != nullptr && cancel->cancelled()))
    {
        message = cancelledMessage;
        return std::nullopt;
    }

    const auto outOfTime = lingered || (status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXCPU);

    if (reading == Reading::timedOut || outOfTime)
    {
        message = timedOutMessage;
        return std::nullopt;
    }

    if (exitedWith(status, SofaReply::outOfMemory))
    {
        message = tooMuchMemoryMessage;
        return std::nullopt;
    }

    if (reading == Reading::outOfMemory)
    {
        message = outOfMemoryMessage;
        return std::nullopt;
    }

    if (reading == Reading::tooLong)
    {
        message = SofaReply::invalidMessage;
        return std::nullopt;
    }

    // A crash, or an exit that did not come from a finished reply.
    if (reading != Reading::ended || (status && !exitedWith(status, SofaReply::replied)))
    {
        message = crashedMessage;
        return std::nullopt;
    }

    try
    {
        return SofaReply::decode(reply.data(), reply.size(), message);
    }
    catch (const std::bad_alloc&)
    {
        message = outOfMemoryMessage;
        return std::nullopt;
    }
}
} // namespace flyvane
