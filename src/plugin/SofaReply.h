#pragma once

#include "hrtf/HrirTable.h"

#include <cstddef>
#include <optional>
#include <string>

namespace flyvane
{
// What flyvane-sofa-reader, the process that parses a user's SOFA file, sends back: the table it read, or the
// message saying why there is none. The parent trusts none of it: a reply that is cut short, too
// long, of impossible sizes or with values that are not finite decodes to no table and a message.
class SofaReply
{
public:
    // Bounds of a table the reader can produce; nothing larger is accepted back.
    static constexpr int maxMeasurements = 20000;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr std::size_t maxMessageBytes = 4096;

    static int maxTaps();
    static std::size_t maxBytes();

    static std::string encode(const std::optional<HrirTable>& table, const std::string& message);

    // The table, or no table and either the reader's message or one that says the reply was
    // invalid.
    static std::optional<HrirTable> decode(const void* bytes, std::size_t size, std::string& message);

    static constexpr const char* invalidMessage = "The SOFA reader gave an invalid result for the file.";

    // How flyvane-sofa-reader ends; anything else (a signal, another code) is a crash.
    enum Exit
    {
        replied = 0,
        writeFailed = 1,
        outOfMemory = 2,
        threw = 3,
        parentGone = 4,
        inputUnreadable = 5,
    };
};
} // namespace flyvane
