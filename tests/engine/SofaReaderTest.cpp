/*
 * Checks reading a user's SOFA file into an HRTF set. A copy of the bundled measurement file must
 * give the same set as the built-in one. Damaged, oversized or differently labelled files, and
 * measurements that leave the listener uncovered, must give a null set and a message naming the
 * reason.
 */
#include "hrtf/SofaReader.h"
#include "HrtfMeasurements.h"
#include "hrtf/HrtfSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace flyvane;

// The bytes are loaded once into a function-local static and shared by every test here; a test
// that alters them works on its own copy.
const std::vector<char>& kemarBytes()
{
    static const auto bytes = test::KemarFile::bytes();
    return bytes;
}

// A user's copy of the KEMAR file gives the built-in set.
TEST(UsersSofaFile, ReadsTheSameSetAsTheBuiltIn)
{
    std::string message;
    const auto set = HrtfSet::fromSofa(kemarBytes().data(), kemarBytes().size(), 48000.0, message);
    ASSERT_NE(set, nullptr) << message;
    const auto builtIn = HrtfSet::builtIn(48000.0);

    EXPECT_EQ(set->taps(), builtIn->taps());
    // The file holds 710 directions. The ITD is compared at front, side and rear azimuths, 12
    // degrees up.
    EXPECT_EQ(set->numDirections(), 710);

    for (const auto azimuth : { 0.0, 37.0, -100.0, 180.0 })
    {
        const auto d = Direction::fromDegrees(azimuth, 12.0);
        EXPECT_FLOAT_EQ(static_cast<float>(set->itdAt(d)), static_cast<float>(builtIn->itdAt(d)));
    }
}

std::vector<char> withConvention(const char* name)
{
    // Overwrites the first occurrence of the convention name in a copy of the file. Exactly
    // from.size() characters of name are copied, so a name of the same length leaves every other
    // byte and offset in place.
    auto bytes = kemarBytes();
    const std::string from = "SimpleFreeFieldHRIR";
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    std::copy(name, name + from.size(), at);
    return bytes;
}

// Files that are not a usable HRTF set give no set and say why.
TEST(UsersSofaFile, RefusesUnusableFilesWithAMessage)
{
    const auto& kemar = kemarBytes();
    const std::vector<char> junk(5000, 'x');
    const std::vector<char> truncated(kemar.begin(), kemar.begin() + 200000);
    const auto otherConvention = withConvention("SimpleFreeFieldHRTF");

    struct Case
    {
        const char* what;
        const char* data;
        std::size_t size;
        const char* message;
    };

    // The "huge" case passes the file's own bytes with a stated size one over the limit.
    const Case cases[] = {
        { "empty", kemar.data(), 0, "not a SOFA file" },
        { "not HDF5", junk.data(), junk.size(), "not a SOFA file" },
        { "cut short", truncated.data(), truncated.size(), "cut short or damaged" },
        { "huge", kemar.data(), SofaReader::maxBytes + 1, "larger than 64 MB" },
        { "another convention", otherConvention.data(), otherConvention.size(), "\"SimpleFreeFieldHRTF\" data" },
    };

    for (const auto& c : cases)
    {
        std::string message;
        EXPECT_EQ(HrtfSet::fromSofa(c.data, c.size, 48000.0, message), nullptr) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

// Directions that leave the listener outside their hull (here only the front half) are refused.
TEST(UsersSofaFile, RefusesASetThatDoesNotSurroundTheListener)
{
    // Starts from the built-in table and drops each measurement more than 80 degrees from the
    // front; remainder folds every azimuth into -180 to 180 first.
    auto table = HrtfSet::builtInTable();

    for (auto i = table.size() - 1; i >= 0; --i)
        if (std::abs(std::remainder(table.measurements[static_cast<size_t>(i)].azimuth, 360.0)) > 80.0)
            table.remove(i);

    std::string message;
    EXPECT_EQ(HrtfSet::fromTable(table, 48000.0, message), nullptr);
    EXPECT_NE(message.find("do not surround the listener"), std::string::npos) << message;
}
} // namespace
