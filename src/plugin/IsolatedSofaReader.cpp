#include "IsolatedSofaReader.h"

#include "SofaReply.h"
#include "hrtf/SofaReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FLYVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FLYVANE_SANITIZED 1
#endif
#endif

namespace flyvane
{
namespace
{
using Clock = std::chrono::steady_clock;

enum ChildExit
{
    replied = 0,
    writeFailed = 1,
    outOfMemory = 2,
    threw = 3,
};

// The child's heap may grow by this much over what the host had; a file that wants more is refused
// instead of pushing the machine into swapping or the out-of-memory killer.
constexpr rlim_t childHeapAllowance = rlim_t { 2 } << 30;

class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }

    ~Pipe()
    {
        closeRead();
        closeWrite();
    }

    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const
    {
        return ends[0] >= 0;
    }

    int readEnd() const
    {
        return ends[0];
    }

    int writeEnd() const
    {
        return ends[1];
    }

    void closeRead()
    {
        closeEnd(0);
    }

    void closeWrite()
    {
        closeEnd(1);
    }

private:
    void closeEnd(int i)
    {
        if (ends[i] >= 0)
            ::close(ends[i]);
        ends[i] = -1;
    }

    int ends[2];
};

// Only system calls from here to the parse: the child of a threaded process must not take a lock
// that another thread of the parent held at the fork.
void limitHeap()
{
#ifndef FLYVANE_SANITIZED
    // The data pages the process has now (the sixth field of statm), plus the allowance.
    char text[256];
    const auto fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return;

    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);

    if (got <= 0)
        return;

    rlim_t pages = 0;
    int field = 0;

    for (ssize_t i = 0; i < got && field < 6; ++i)
    {
        if (text[i] == ' ')
            ++field;
        else if (field == 5 && text[i] >= '0' && text[i] <= '9')
            pages = pages * 10 + static_cast<rlim_t>(text[i] - '0');
    }

    const auto pageSize = ::sysconf(_SC_PAGESIZE);

    if (field < 5 || pageSize <= 0)
        return;

    rlimit limit {};

    if (::getrlimit(RLIMIT_DATA, &limit) != 0)
        return;

    const auto wanted = pages * static_cast<rlim_t>(pageSize) + childHeapAllowance;

    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max)
    {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_DATA, &limit);
    }
#endif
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

[[noreturn]] void runChild(const void* bytes, std::size_t size, int replyFd)
{
    // A parent that stopped listening gives EPIPE, not a signal.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // A host's crash handler would report the host as crashed, or worse try to save its session
    // from here: a crash in the child ends the child, quietly.
    struct sigaction fallBack
    {
    };
    fallBack.sa_handler = SIG_DFL;

    for (const auto signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        ::sigaction(signal, &fallBack, nullptr);

    limitHeap();

    try
    {
        std::string message;
        const auto table = SofaReader::read(bytes, size, message);
        const auto reply = SofaReply::encode(table, message);
        ::_exit(writeAll(replyFd, reply.data(), reply.size()) ? replied : writeFailed);
    }
    catch (const std::bad_alloc&)
    {
        ::_exit(outOfMemory);
    }
    catch (...)
    {
        ::_exit(threw);
    }
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

enum class Reading
{
    ended,
    timedOut,
    tooLong,
    failed,
};

// Everything the child writes until it closes the pipe, up to the largest valid reply.
Reading readReply(int fd, Clock::time_point deadline, std::string& reply)
{
    const auto cap = SofaReply::maxBytes();
    char chunk[65536];

    for (;;)
    {
        pollfd wait { fd, POLLIN, 0 };
        const auto ready = ::poll(&wait, 1, millisecondsUntil(deadline));

        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Reading::failed;
        if (ready == 0)
            return Reading::timedOut;

        const auto got = ::read(fd, chunk, sizeof(chunk));

        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return Reading::failed;
        if (got == 0)
            return Reading::ended;
        if (reply.size() + static_cast<std::size_t>(got) > cap)
            return Reading::tooLong;

        reply.append(chunk, static_cast<std::size_t>(got));
    }
}

// The child's exit status, or nothing when it is not ours to collect (a host that ignores SIGCHLD
// has its children reaped for it). Kills the child first when asked.
std::optional<int> collect(pid_t child, bool kill)
{
    if (kill)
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
} // namespace

std::optional<HrirTable> IsolatedSofaReader::read(const void* bytes, std::size_t size, std::string& message,
                                                  std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Pipe pipe;

    if (!pipe.ok())
    {
        message = noProcessMessage;
        return std::nullopt;
    }

    const auto child = ::fork();

    if (child == 0)
    {
        pipe.closeRead();
        runChild(bytes, size, pipe.writeEnd());
    }

    pipe.closeWrite();

    if (child < 0)
    {
        message = noProcessMessage;
        return std::nullopt;
    }

    std::string reply;
    const auto reading = readReply(pipe.readEnd(), deadline, reply);
    pipe.closeRead();
    const auto status = collect(child, reading != Reading::ended);

    if (reading == Reading::timedOut)
    {
        message = timedOutMessage;
        return std::nullopt;
    }

    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == outOfMemory)
    {
        message = tooMuchMemoryMessage;
        return std::nullopt;
    }

    if (reading == Reading::tooLong)
    {
        message = SofaReply::invalidMessage;
        return std::nullopt;
    }

    // A crash, or an exit that did not come from a finished reply.
    if (reading != Reading::ended || (status && !(WIFEXITED(*status) && WEXITSTATUS(*status) == replied)))
    {
        message = crashedMessage;
        return std::nullopt;
    }

    return SofaReply::decode(reply.data(), reply.size(), message);
}
} // namespace flyvane
