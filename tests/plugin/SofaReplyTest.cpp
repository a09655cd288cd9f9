// The reader's answer as the plug-in checks it: only a whole, well-formed reply gives a table or the
// reader's message.

#include "SofaReply.h"
#include "hrtf/HrirDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using flyvane::HrirTable;
using flyvane::SofaReply;

// Four directions at 48 kHz, with the taps a set at that rate has.
HrirTable smallTable()
{
    HrirTable table;
    table.sampleRate = 48000.0;
    table.taps = flyvane::HrirDesign::tapsAt(table.sampleRate);
    std::vector<float> left(static_cast<std::size_t>(table.taps)), right(left.size());
    left[0] = 1.0f, left[1] = 0.5f, left[2] = 0.25f, left[7] = -0.125f;
    right[0] = 0.5f, right[1] = 1.0f;

    for (const auto azimuth : { 0.0f, 120.0f, 240.0f, 90.0f })
        table.add({ azimuth, azimuth == 90.0f ? 90.0f : -30.0f, azimuth * 1.0e-6f }, left.data(), right.data());

    return table;
}

std::string decoded(const std::string& reply, std::optional<HrirTable>& table)
{
    std::string message;
    table = SofaReply::decode(reply.data(), reply.size(), message);
    return message;
}

// Offsets in a table reply: magic, kind, rate, taps, count, then per measurement azimuth, elevation
// and ITD, then the filters and the end mark.
constexpr std::size_t tapsAt = 16, countAt = 20, firstMeasurementAt = 24;
constexpr std::size_t filtersAt = firstMeasurementAt + 4 * 12;

template <typename T> std::string with(std::string reply, std::size_t at, T value)
{
    std::memcpy(reply.data() + at, &value, sizeof(T));
    return reply;
}

TEST(SofaReply, ATableAndARefusalComeBackAsSent)
{
    const auto table = smallTable();
    std::optional<HrirTable> got;
    EXPECT_EQ(decoded(SofaReply::encode(table, {}), got), "");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sampleRate, table.sampleRate);
    EXPECT_EQ(got->taps, table.taps);
    EXPECT_EQ(got->filters, table.filters);
    ASSERT_EQ(got->size(), 4);
    EXPECT_EQ(got->measurements[1].azimuth, 120.0f);
    EXPECT_EQ(got->measurements[3].elevation, 90.0f);
    EXPECT_EQ(got->measurements[2].itdSeconds, 240.0e-6f);

    const std::string why = "The SOFA file is cut short or damaged \xe2\x80\x94 sorry.";
    EXPECT_EQ(decoded(SofaReply::encode(std::nullopt, why), got), why);
    EXPECT_FALSE(got);
}

TEST(SofaReply, AnythingButAWholeWellFormedReplyIsInvalid)
{
    const auto good = SofaReply::encode(smallTable(), {});
    const auto refusal = SofaReply::encode(std::nullopt, "No.");
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    const std::pair<const char*, std::string> cases[] = {
        { "nothing", {} },
        { "only the magic", good.substr(0, 4) },
        { "cut before the end mark", good.substr(0, good.size() - 4) },
        { "cut inside the filters", good.substr(0, filtersAt + 10) },
        { "a byte too many", good + '\0' },
        { "another magic", with(good, 0, std::uint32_t { 0 }) },
        { "an unknown kind", with(good, 4, std::uint32_t { 3 }) },
        { "no end mark", with(good, good.size() - 4, std::uint32_t { 0 }) },
        { "a rate of zero", with(good, 8, 0.0) },
        { "a rate that is not a number", with(good, 8, std::nan("")) },
        { "taps of zero", with(good, tapsAt, std::int32_t { 0 }) },
        { "negative taps", with(good, tapsAt, std::int32_t { -8 }) },
        { "more taps than sent", with(good, tapsAt, std::int32_t { 152 }) },
        { "no measurements", with(good, countAt, std::int32_t { 0 }) },
        { "more measurements than sent", with(good, countAt, std::int32_t { 5 }) },
        { "a count past any table", with(good, countAt, std::int32_t { 1 << 30 }) },
        { "an azimuth that is not a number", with(good, firstMeasurementAt, nan) },
        { "an elevation past the pole", with(good, firstMeasurementAt + 4, 91.0f) },
        { "an infinite ITD", with(good, firstMeasurementAt + 8, infinity) },
        { "an ITD of seconds", with(good, firstMeasurementAt + 8, 2.0f) },
        { "a filter that is not a number", with(good, filtersAt + 4, nan) },
        { "an infinite filter tap", with(good, good.size() - 8, -infinity) },
        { "a message longer than sent", with(refusal, 8, std::uint32_t { 4 }) },
        { "a message shorter than sent", with(refusal, 8, std::uint32_t { 2 }) },
        { "an empty message", SofaReply::encode(std::nullopt, "") },
        { "a message with a control byte", SofaReply::encode(std::nullopt, "Bad\x1b[2J") },
    };

    for (const auto& [what, reply] : cases)
    {
        std::optional<HrirTable> table;
        EXPECT_EQ(decoded(reply, table), SofaReply::invalidMessage) << what;
        EXPECT_FALSE(table) << what;
    }
}
// A table of directions spread over the sphere, with filters of any size.
HrirTable tableOf(double rate, int taps, int count)
{
    HrirTable table;
    table.sampleRate = rate;
    table.taps = taps;
    table.measurements.resize(static_cast<std::size_t>(std::max(count, 0)));

    for (std::size_t i = 0; i < table.measurements.size(); ++i)
        table.measurements[i] = { static_cast<float>(i % 360), static_cast<float>(i % 181) - 90.0f, 0.0f };

    table.filters.assign(table.measurements.size() * 2 * static_cast<std::size_t>(std::max(taps, 0)), 0.01f);
    return table;
}

// What a reply may claim is what a real set can be: a rate a SOFA file may have, the taps the
// reader gives a set at that rate, and no more directions than the largest sets have, with some
// room. Anything else (a broken reader's) would have the host reserve far more than any set needs:
// 1120 taps at 1 kHz alone are a set of over 50,000 taps at 48 kHz.
TEST(SofaReply, OnlyTheSizesOfARealSetAreTakenBack)
{
    using flyvane::HrirDesign;
    const auto at48k = HrirDesign::tapsAt(48000.0);
    const auto most = SofaReply::maxMeasurements;

    const struct
    {
        const char* what;
        double rate;
        int taps, count;
        bool taken;
    } cases[] = {
        { "48 kHz with its taps", 48000.0, at48k, 4, true },
        { "8 kHz, the lowest rate, with its taps", 8000.0, HrirDesign::tapsAt(8000.0), 4, true },
        { "384 kHz, the highest rate, with its taps", 384000.0, HrirDesign::tapsAt(384000.0), 4, true },
        { "three directions, the fewest", 48000.0, at48k, 3, true },
        { "the most directions", 48000.0, at48k, most, true },
        { "1 kHz with 1120 taps", 1000.0, 1120, 4, false },
        { "1 kHz with its own taps", 1000.0, HrirDesign::tapsAt(1000.0), 4, false },
        { "just under 8 kHz", 7999.0, HrirDesign::tapsAt(7999.0), 4, false },
        { "just over 384 kHz", 384001.0, HrirDesign::tapsAt(384001.0), 4, false },
        { "48 kHz with eight taps more", 48000.0, at48k + 8, 4, false },
        { "48 kHz with eight taps fewer", 48000.0, at48k - 8, 4, false },
        { "48 kHz with the taps of 384 kHz", 48000.0, HrirDesign::tapsAt(384000.0), 4, false },
        { "two directions", 48000.0, at48k, 2, false },
        { "one direction past the most", 48000.0, at48k, most + 1, false },
    };

    for (const auto& c : cases)
    {
        std::optional<HrirTable> table;
        const auto message = decoded(SofaReply::encode(tableOf(c.rate, c.taps, c.count), {}), table);
        EXPECT_EQ(table.has_value(), c.taken) << c.what;
        EXPECT_EQ(message, c.taken ? "" : SofaReply::invalidMessage) << c.what;
    }
}
} // namespace
