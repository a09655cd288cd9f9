#pragma once

#include "IsolatedSofaReader.h"
#include "SetsByRate.h"
#include "hrtf/HrirTable.h"
#include "hrtf/HrtfSet.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace flyvane
{
// A user's own HRTF set: the SOFA file at a path, read as a preset file is (a plain file only, no
// link, no waiting on a pipe, at most 64 MB) and parsed in flyvane-sofa-reader, so that no file can
// take the host down. Loading blocks on file I/O and the parse, so it runs on a background thread;
// it needs no message thread. The table is kept, so a set at another sample rate is cheap.
class UserHrtf
{
public:
    // A cancel stops the read at once; the set then says the read was cancelled.
    explicit UserHrtf(std::string path, const Cancellation* cancel = nullptr,
                      std::chrono::milliseconds timeout = IsolatedSofaReader::defaultTimeout);

    const std::string& path() const
    {
        return path_;
    }

    // The file was read into a table; a set at a rate may still be refused (setAt says why).
    bool loaded() const
    {
        return table_.has_value();
    }

    // Why the file gave no set, as a sentence for the user; empty when it gave one.
    const std::string& problem() const
    {
        return problem_;
    }

    // The set at a session's rate, or none and a sentence for the user. Safe from any thread.
    std::unique_ptr<HrtfSet> setAt(double sampleRate, std::string& message) const;

    // The same, shared: every instance playing this file at this rate plays one set.
    std::shared_ptr<const HrtfSet> sharedSetAt(double sampleRate, std::string& message) const;

private:
    std::string path_;
    std::optional<HrirTable> table_;
    std::string problem_;
    mutable SetsByRate sets_;
};
} // namespace flyvane
