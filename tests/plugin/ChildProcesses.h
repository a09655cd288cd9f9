#pragma once

// This process's children, as /proc shows them: the SOFA readers a test started, what each holds
// open, and whether any is left (running or not yet collected).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace flyvane::test
{
inline std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;
    std::error_code ignored;

    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
    {
        std::ifstream list(task.path() / "children");

        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }

    return children;
}

// Until this process has at least `count` children, or a while.
inline bool waitForChildren(std::size_t count)
{
    for (int i = 0; i < 3000 && childProcesses().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    return childProcesses().size() >= count;
}

// No child at all, not even one that ended and was not collected.
inline bool noChildrenLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// What a process holds open, by descriptor: "pipe:[123]", "/dev/null", "/memfd:flyvane-sofa"...
inline std::map<int, std::string> openDescriptors(pid_t process)
{
    std::map<int, std::string> open;
    std::error_code ignored;

    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", ignored))
        open[std::stoi(fd.path().filename().string())] = std::filesystem::read_symlink(fd.path(), ignored).string();

    return open;
}
} // namespace flyvane::test
