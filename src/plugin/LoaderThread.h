#pragma once

#include "Cancellation.h"

#include <functional>
#include <memory>

namespace flyvane
{
// The one thread per process that reads users' HRTF files and makes their sets, for every instance
// of the plug-in: started by the first job, so a session that never loads a file has none. Jobs run
// one at a time, in the order they came. When the process ends or the plug-in's module is unloaded,
// the job running is cancelled, the others are dropped and the thread is joined before the code it
// runs goes.
class LoaderThread
{
public:
    // Runs `job` on the thread; `cancel`, when given, is cancelled if the thread stops first. False
    // when the job will not run: the thread could not be started, or is stopping.
    static bool post(std::function<void()> job, std::shared_ptr<Cancellation> cancel = nullptr);

    // Whether the thread has been started in this process; for tests and benchmarks.
    static bool started();
};
} // namespace flyvane
