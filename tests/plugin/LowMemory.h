#pragma once

// A process that has little memory left: its address space may grow by only so much more. For
// death tests, whose child process ends with the test. The sanitizers reserve terabytes of address
// space, so such tests do not run under them.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FLYVANE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FLYVANE_TEST_SANITIZED 1
#endif
#endif

namespace flyvane::test
{
inline bool leaveOnly(std::size_t bytes)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;

    if (!(statm >> pages))
        return false;

    rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
} // namespace flyvane::test
