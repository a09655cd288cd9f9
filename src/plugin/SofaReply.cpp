/*
 * Turns an HRIR table, or a refusal message, into bytes in the machine's own order and back again.
 * Each reply starts with a magic number and a kind and ends with an end mark. A table carries its
 * rate, its taps, its count, an azimuth, elevation and ITD for each measurement, and then all the
 * filter taps. A refusal carries a length and its text. claimedSize tells a receiver from the
 * first bytes how long the whole reply will be. decode checks every size, range and value before
 * it gives a table or a message.
 */
#include "SofaReply.h"

#include "hrtf/HrirDesign.h"
#include "hrtf/SofaReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace flyvane
{
namespace
{
// Both ends are built from the same sources for the same machine, so the numbers go in its own byte order.
constexpr std::uint32_t magic = 0x46565352; // "FVSR"
constexpr std::uint32_t tableKind = 1, refusalKind = 2;
constexpr std::uint32_t endMark = 0x454e4421;
// A table's header is the magic, the kind, an 8-byte rate and two 4-byte counts, 4+4+8+4+4 = 24
// bytes; a refusal's is the magic, the kind and a 4-byte length, 12 bytes.
constexpr std::size_t tableHeaderBytes = 24, refusalHeaderBytes = 12;

// Any table a reader can make must fit within what decode accepts.
static_assert(SofaReply::maxMeasurements >= SofaReader::maxMeasurements);

template <typename T> void put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void putFloats(std::string& out, const float* values, std::size_t count)
{
    out.append(reinterpret_cast<const char*>(values), count * sizeof(float));
}

// Reads forward through a reply; any read past its end marks the whole reply as bad.
class Cursor
{
public:
    Cursor(const void* bytes, std::size_t size) : at_(static_cast<const char*>(bytes)), left_(size) {}

    template <typename T> T take()
    {
        T value {};
        takeInto(&value, sizeof(T));
        return value;
    }

    void takeInto(void* to, std::size_t size)
    {
        // Once a read has failed, ok_ stays false and every later take gives a zeroed value, so a
        // caller can check once after several takes.
        if (!ok_ || size > left_)
        {
            ok_ = false;
            return;
        }

        std::memcpy(to, at_, size);
        at_ += size;
        left_ -= size;
    }

    bool finished() const
    {
        // True only when no read failed and every byte was used, so trailing bytes make a reply
        // bad.
        return ok_ && left_ == 0;
    }

    bool ok() const
    {
        return ok_;
    }

    std::size_t left() const
    {
        return left_;
    }

private:
    const char* at_;
    std::size_t left_;
    bool ok_ = true;
};

bool allFinite(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool plausible(const HrirTable::Measurement& m)
{
    // Azimuth may span two turns either way, elevation gets a small tolerance past the poles, and
    // the ITD must be under one second.
    return std::isfinite(m.azimuth) && std::abs(m.azimuth) <= 720.0f && std::isfinite(m.elevation) &&
           std::abs(m.elevation) <= 90.0f + 1.0e-3f && std::isfinite(m.itdSeconds) && std::abs(m.itdSeconds) < 1.0f;
}

// The sizes of a table a reader can give: the taps are those the reader makes at the rate, so that
// no rate (1 kHz with 1120 taps would be a set of over 50,000 taps at 48 kHz) makes a set larger
// than real ones are.
bool possible(double sampleRate, std::int32_t taps, std::int32_t count)
{
    return sampleRate >= SofaReply::minSampleRate && sampleRate <= SofaReply::maxSampleRate &&
           taps == HrirDesign::tapsAt(sampleRate) && count >= SofaReply::minMeasurements &&
           count <= SofaReply::maxMeasurements;
}

// The bytes after a table's header.
std::size_t tableBodyBytes(std::int32_t taps, std::int32_t count)
{
    // For example, a count of 2 with 4 taps gives 2*3*4 = 24 bytes of angles and ITDs, 2*2*4*4 =
    // 64 bytes of filters and 4 for the end mark, 92 in all.
    const auto measurements = static_cast<std::size_t>(count);
    return measurements * 3 * sizeof(float) + measurements * 2 * static_cast<std::size_t>(taps) * sizeof(float) +
           sizeof(endMark);
}

std::optional<HrirTable> decodeTable(Cursor& in)
{
    HrirTable table;
    table.sampleRate = in.take<double>();
    table.taps = in.take<std::int32_t>();
    const auto count = in.take<std::int32_t>();

    // Sizes first, so that a count that claims more than was sent allocates nothing.
    if (!in.ok() || !possible(table.sampleRate, table.taps, count) || in.left() != tableBodyBytes(table.taps, count))
        return std::nullopt;

    const auto measurements = static_cast<std::size_t>(count);
    // Two runs of taps for each measurement.
    const auto floats = measurements * 2 * static_cast<std::size_t>(table.taps);

    table.measurements.resize(measurements);

    for (auto& m : table.measurements)
    {
        m.azimuth = in.take<float>();
        m.elevation = in.take<float>();
        m.itdSeconds = in.take<float>();

        if (!plausible(m))
            return std::nullopt;
    }

    table.filters.resize(floats);
    // The body's exact size was already checked against left(), so this read takes precisely the
    // filter bytes.
    in.takeInto(table.filters.data(), floats * sizeof(float));

    if (!allFinite(table.filters) || in.take<std::uint32_t>() != endMark || !in.finished())
        return std::nullopt;

    return table;
}
} // namespace

int SofaReply::maxTaps()
{
    return HrirDesign::tapsAt(maxSampleRate);
}

std::size_t SofaReply::maxBytes()
{
    const auto perMeasurement = 3 * sizeof(float) + 2 * static_cast<std::size_t>(maxTaps()) * sizeof(float);
    // 64 bytes cover either header, with room to spare, next to the longest message and the
    // largest table; decode refuses anything larger before it reads.
    return 64 + maxMessageBytes + static_cast<std::size_t>(maxMeasurements) * perMeasurement;
}

std::size_t SofaReply::claimedSize(const void* bytes, std::size_t size)
{
    // Returns 0 while too few bytes have arrived to tell, invalidSize when no valid reply can
    // start this way, and otherwise the whole reply's length; a refusal of 5 bytes, for example,
    // claims 12+5+4 = 21.
    if (size < refusalHeaderBytes)
        return 0;

    Cursor in(bytes, size);

    if (in.take<std::uint32_t>() != magic)
        return invalidSize;

    const auto kind = in.take<std::uint32_t>();

    if (kind == refusalKind)
    {
        const auto length = in.take<std::uint32_t>();
        return length > 0 && length <= maxMessageBytes ? refusalHeaderBytes + length + sizeof(endMark) : invalidSize;
    }

    if (kind != tableKind)
        return invalidSize;

    // A table's size is only known after its full 24-byte header.
    if (size < tableHeaderBytes)
        return 0;

    const auto rate = in.take<double>();
    const auto taps = in.take<std::int32_t>();
    const auto count = in.take<std::int32_t>();
    return possible(rate, taps, count) ? tableHeaderBytes + tableBodyBytes(taps, count) : invalidSize;
}

std::string SofaReply::encode(const std::optional<HrirTable>& table, const std::string& message)
{
    std::string out;
    put(out, magic);

    if (table)
    {
        // Only a reservation, as the table's header and end mark fit within the 64 bytes of room.
        out.reserve(64 + table->measurements.size() * 3 * sizeof(float) + table->filters.size() * sizeof(float));
        put(out, tableKind);
        put(out, table->sampleRate);
        put(out, static_cast<std::int32_t>(table->taps));
        put(out, static_cast<std::int32_t>(table->size()));

        for (const auto& m : table->measurements)
        {
            put(out, m.azimuth);
            put(out, m.elevation);
            put(out, m.itdSeconds);
        }

        putFloats(out, table->filters.data(), table->filters.size());
    }
    else
    {
        // The message is cut to maxMessageBytes, so that claimedSize and decode accept its length.
        const auto text = message.substr(0, maxMessageBytes);
        put(out, refusalKind);
        put(out, static_cast<std::uint32_t>(text.size()));
        out += text;
    }

    put(out, endMark);
    return out;
}

std::optional<HrirTable> SofaReply::decode(const void* bytes, std::size_t size, std::string& message)
{
    // Every early return reports the invalid message; it is cleared only for a good table and
    // replaced only by a refusal that checks out.
    message = invalidMessage;

    if (size > maxBytes())
        return std::nullopt;

    Cursor in(bytes, size);

    if (in.take<std::uint32_t>() != magic)
        return std::nullopt;

    const auto kind = in.take<std::uint32_t>();

    if (kind == tableKind)
    {
        auto table = decodeTable(in);

        if (table)
            message.clear();

        return table;
    }

    if (kind != refusalKind)
        return std::nullopt;

    const auto length = in.take<std::uint32_t>();

    // The length must match the bytes left exactly, with its end mark, before any buffer is
    // allocated.
    if (!in.ok() || length == 0 || length > maxMessageBytes || in.left() != length + sizeof(endMark))
        return std::nullopt;

    std::string text(length, '\0');
    in.takeInto(text.data(), length);

    // A message is shown to the user: printable text only (UTF-8 passes, control bytes do not).
    const auto printable = std::none_of(text.begin(), text.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });

    // The text is kept only when it is printable and the reply ends properly; a refusal gives no
    // table in either case.
    if (printable && in.take<std::uint32_t>() == endMark && in.finished())
        message = std::move(text);

    return std::nullopt;
}
} // namespace flyvane
