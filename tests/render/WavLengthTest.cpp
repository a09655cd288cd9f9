/*
 * Checks wavDataOffset against RIFF and RF64 files built in memory: it must give the byte offset
 * where the data chunk's contents start, or no value when the file is not a WAVE, has no data
 * chunk, or is RF64 without a ds64 chunk. riff() assembles each file from a list of chunks whose
 * size fields may claim more than they hold, and writes fixed ds64 contents whenever a chunk is
 * named ds64. The expected offsets follow from skipping each chunk by its size plus a pad byte
 * when odd, and they stay the same when the RIFF and data size fields disagree with the bytes that
 * follow.
 */
#include "WavLength.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using flyvane::render::wavDataOffset;

struct Chunk
{
    std::string type;
    size_t bytes;                         // of contents, then a pad byte if odd
    std::optional<juce::uint32> declared; // the size field, when it says otherwise
};

// What an RF64 file's ds64 chunk holds for the "RF64" case.
constexpr juce::int64 riffSize64 = 4 + 36 + 24 + 408;
// A data size of 400 bytes, so the sample count written beside it is 100.
constexpr juce::int64 dataSize64 = 400;

// Each chunk gets its 8-byte id and size header, then contents filled with 0x11, or for ds64 the
// fixed 28 bytes.
juce::MemoryBlock riff(const char* kind, juce::uint32 riffSize, const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream out;
    out.write(kind, 4);
    out.writeInt(static_cast<int>(riffSize));
    out.write("WAVE", 4);

    for (const auto& chunk : chunks)
    {
        out.write(chunk.type.data(), 4);
        out.writeInt(static_cast<int>(chunk.declared.value_or(static_cast<juce::uint32>(chunk.bytes))));

        // 8 + 8 + 8 + 4 = 28 bytes, matching the size the ds64 Chunk declares.
        if (chunk.type == "ds64")
        {
            out.writeInt64(riffSize64);
            out.writeInt64(dataSize64);
            out.writeInt64(dataSize64 / 4);
            out.writeInt(0);
            continue;
        }

        // Odd contents get a pad byte the size field does not count: 5 bytes write 6.
        out.writeRepeatedByte(0x11, chunk.bytes + (chunk.bytes & 1));
    }

    return out.getMemoryBlock();
}

// RF64's ds64 chunk: the RIFF size, the data size, the sample count and an empty table.
const Chunk ds64 { "ds64", 28, std::nullopt };

TEST(WavDataOffset, FindsTheDataChunkAsJucesReaderDoes)
{
    const Chunk fmt { "fmt ", 16, std::nullopt };
    const Chunk data { "data", 400, std::nullopt };

    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        std::optional<juce::int64> offset;
    };
    // Expected offsets: 12 + fmt 24 + data header 8 = 44; the padded LIST adds 8 + 6 for 58;
    // RF64's ds64 adds 8 + 28 for 80.
    const std::vector<Case> cases = {
        { "canonical", riff("RIFF", 436, { fmt, data }), 44 },
        { "an odd chunk before the data, padded", riff("RIFF", 450, { fmt, { "LIST", 5, std::nullopt }, data }), 58 },
        { "metadata after the data", riff("RIFF", 458, { fmt, data, { "LIST", 14, std::nullopt } }), 44 },
        { "streamed sizes", riff("RIFF", 0xffffffff, { fmt, { "data", 400, 0xffffffff } }), 44 },
        { "cut inside the data", riff("RIFF", 1036, { fmt, { "data", 10, 1000 } }), 44 },
        { "RF64", riff("RF64", 0xffffffff, { ds64, fmt, { "data", 400, 0xffffffff } }), 80 },
        { "no data chunk", riff("RIFF", 28, { fmt }), std::nullopt },
        { "not a WAVE", riff("FORM", 436, { fmt, data }), std::nullopt },
        { "RF64 without ds64", riff("RF64", 0xffffffff, { fmt, data }), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // false: the stream reads the case's block in place instead of copying it.
        juce::MemoryInputStream in(c.bytes, false);
        EXPECT_EQ(wavDataOffset(in), c.offset);
    }
}
} // namespace
