#pragma once

#include "hrtf/HrirTable.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace flyvane
{
// Reads a user's SOFA file (its bytes) into a table in a child process, so that a file that
// crashes or hangs libmysofa costs the child and never the host's session. The child only parses
// and writes the table back through a pipe; the parent reads at most what a table can take, waits
// at most `timeout`, kills a child that overstays, and checks everything it got back.
// Blocks for as long as the parse takes: call it on a background thread, never the audio thread.
class IsolatedSofaReader
{
public:
    // Large sets (thousands of directions of long responses) take some seconds.
    static constexpr std::chrono::milliseconds defaultTimeout { 60000 };

    static std::optional<HrirTable> read(const void* bytes, std::size_t size, std::string& message,
                                         std::chrono::milliseconds timeout = defaultTimeout);

    static constexpr const char* crashedMessage = "The file could not be read: the SOFA reader failed on it.";
    static constexpr const char* timedOutMessage = "The file could not be read: the SOFA reader took too long on it.";
    static constexpr const char* tooMuchMemoryMessage =
        "The file could not be read: the SOFA reader needed too much memory for it.";
    static constexpr const char* noProcessMessage =
        "The file could not be read: no process could be started to read it.";
};
} // namespace flyvane
