#pragma once

#include "hrtf/HrirTable.h"

#include <cstddef>
#include <optional>
#include <string>

namespace flyvane
{
// What flyvane-sofa-reader, the process that parses a user's SOFA file, sends back: the table it
// read, or the message saying why there is none. The plug-in trusts none of it: a reply that is cut
// short, too long, of sizes no real set has or with values that are not finite decodes to no table
// and a message. The sizes come first, so a reply that claims more than a set can be is refused
// before anything is allocated for it.
class SofaReply
{
public:
    // What a table the reader gives can be: a rate a SOFA file may have, with exactly the taps the
    // reader makes at that rate (HrirDesign::tapsAt), and from the fewest directions a set can be
    // triangulated from to more than the largest published sets have (some 16,000, a 2 degree grid).
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr int minMeasurements = 3;
    static constexpr int maxMeasurements = 20000;
    static constexpr std::size_t maxMessageBytes = 4096;

    static int maxTaps();
    static std::size_t maxBytes();

    // The whole reply's size, from its first bytes: 0 while they are too few to tell, invalidSize
    // when they claim what no reply can be.
    static constexpr std::size_t invalidSize = ~std::size_t { 0 };
    static std::size_t claimedSize(const void* bytes, std::size_t size);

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
