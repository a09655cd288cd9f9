#pragma once

#include "Cancellation.h"
#include "hrtf/HrirTable.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace flyvane
{
// Reads a user's SOFA file (its bytes) into a table in another process, flyvane-sofa-reader, so
// that a file that crashes or hangs libmysofa costs that process and never the host's session. The
// host's process is never copied: the reader is started with posix_spawn, with the bytes as its
// standard input and a pipe as its standard output. The caller reads at most what a table can take, waits
// at most `timeout`, kills a reader that overstays, and checks everything it got back.
// Blocks for as long as the parse takes: call it on a background thread, never the audio thread.
class IsolatedSofaReader
{
public:
    // Large sets (thousands of directions of long responses) take some seconds.
    static constexpr std::chrono::milliseconds defaultTimeout { 60000 };

    // A cancel ends the read at once: the reader is killed and collected before this returns.
    // `program` is the reader to start; empty for SofaReaderProgram::path().
    static std::optional<HrirTable> read(const void* bytes, std::size_t size, std::string& message,
                                         std::chrono::milliseconds timeout = defaultTimeout,
                                         const Cancellation* cancel = nullptr, const std::string& program = {});

    static constexpr const char* crashedMessage = "The file could not be read: the SOFA reader failed on it.";
    static constexpr const char* timedOutMessage = "The file could not be read: the SOFA reader took too long on it.";
    static constexpr const char* tooMuchMemoryMessage =
        "The file could not be read: the SOFA reader needed too much memory for it.";
    static constexpr const char* outOfMemoryMessage =
        "The file could not be read: there is not enough memory for its HRTF set.";
    static constexpr const char* cancelledMessage = "The file was not read: reading it was cancelled.";
    static constexpr const char* noProcessMessage =
        "The file could not be read: no process could be started to read it.";
    static constexpr const char* missingReaderMessage =
        "The file could not be read: Flyvane's SOFA reader (flyvane-sofa-reader) is missing beside the plug-in.";
};
} // namespace flyvane
