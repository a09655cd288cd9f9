// flyvane-sofa-reader: the process Flyvane reads a user's SOFA file in. The file's bytes come on
// standard input; the table read from them, or the sentence that says why there is none, goes to
// standard output as SofaReply encodes it. The plug-in starts one for every file, so a file that
// crashes or hangs libmysofa ends this process, never the host's.
//
//   flyvane-sofa-reader [--parent PID] < file.sofa > reply
//
// With --parent it ends when the thread that started it ends, and at once if PID is no longer its
// parent (the plug-in went before this got going).

#include "SofaReply.h"
#include "hrtf/SofaReader.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FLYVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FLYVANE_SANITIZED 1
#endif
#endif

namespace
{
using flyvane::SofaReply;

// Large sets (thousands of directions of long responses) take some seconds; the plug-in waits a
// minute of wall-clock time, and a reader spinning past this much CPU ends itself first.
constexpr rlim_t cpuSeconds = 60;

// The largest published sets need a few hundred MB to read; a file that wants more is refused
// instead of pushing the machine into swapping or the out-of-memory killer.
constexpr rlim_t heapBytes = rlim_t { 2 } << 30;

void limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit now {};

    if (::getrlimit(resource, &now) != 0)
        return;

    if (now.rlim_max != RLIM_INFINITY)
    {
        soft = std::min(soft, now.rlim_max);
        hard = std::min(hard, now.rlim_max);
    }

    const rlimit wanted { soft, hard };
    ::setrlimit(resource, &wanted);
}

void limitResources()
{
    // SIGXCPU at the soft limit ends the process; the hard one is the backstop.
    limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 5);
    // A crash leaves no core file in whatever folder the host runs in.
    limit(RLIMIT_CORE, 0, 0);
#ifndef FLYVANE_SANITIZED
    // The sanitizers reserve terabytes of address space for their shadow memory.
    limit(RLIMIT_DATA, heapBytes, heapBytes);
#endif
}

// Ends with the thread that started this process; a parent that is already gone is not waited for.
bool stillWanted(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--parent") != 0)
        return true;

    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() == static_cast<pid_t>(std::atoll(argv[2]));
}

// Standard input to its end, or nothing when it holds more than any SOFA file read.
bool readInput(std::string& bytes)
{
    char chunk[65536];

    for (;;)
    {
        const auto got = ::read(STDIN_FILENO, chunk, sizeof(chunk));

        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(got) > flyvane::SofaReader::maxBytes)
            return false;

        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool writeAll(const std::string& reply)
{
    const auto* data = reply.data();
    auto size = reply.size();

    while (size > 0)
    {
        const auto done = ::write(STDOUT_FILENO, data, size);

        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;

        data += done;
        size -= static_cast<std::size_t>(done);
    }

    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!stillWanted(argc, argv))
        return SofaReply::parentGone;

    limitResources();

    // The plug-in starts this with its standard streams alone; whoever else starts it may not.
    ::close_range(STDERR_FILENO + 1, ~0U, 0);

    // A parent that stopped listening gives EPIPE, not a signal.
    ::signal(SIGPIPE, SIG_IGN);

    try
    {
        std::string bytes, message;

        if (!readInput(bytes))
            return SofaReply::inputUnreadable;

        const auto table = flyvane::SofaReader::read(bytes.data(), bytes.size(), message);
        bytes = {};
        return writeAll(SofaReply::encode(table, message)) ? SofaReply::replied : SofaReply::writeFailed;
    }
    catch (const std::bad_alloc&)
    {
        return SofaReply::outOfMemory;
    }
    catch (...)
    {
        return SofaReply::threw;
    }
}
