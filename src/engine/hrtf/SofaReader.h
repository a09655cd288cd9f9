#pragma once

#include "hrtf/HrirTable.h"

#include <cstddef>
#include <optional>
#include <string>

namespace flyvane
{
// Reads an HRTF set in a SOFA file (the SimpleFreeFieldHRIR convention, AES69) from bytes the
// caller has read, into a table of minimum-phase filters and ITDs at the file's own rate.
// Anything else (not SOFA, another convention, odd sizes, non-finite data, a set that does not
// surround the listener) gives no table and a message that says why.
class SofaReader
{
public:
    // Larger files are refused before parsing; the largest published sets are a few tens of MB.
    static constexpr std::size_t maxBytes = 64u << 20;
    static constexpr int maxMeasurements = 20000;
    static constexpr int maxLength = 16384;

    static std::optional<HrirTable> read(const void* bytes, std::size_t size, std::string& message);
};
} // namespace flyvane
