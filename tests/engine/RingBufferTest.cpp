#include "dsp/RingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using flyvane::RingBuffer;

// Writes runs of the given length into a ring, numbering the samples 1, 2, 3, ... as they go.
void writeRuns(RingBuffer& ring, int& position, int runLength, int runs)
{
    for (int r = 0; r < runs; ++r)
    {
        auto* samples = ring.write(position);

        for (int i = 0; i < runLength; ++i)
            samples[i] = static_cast<float>(position + i + 1);

        ring.commit(position, runLength);
        position += runLength;
    }
}

// Whatever the run length and wherever the runs fall against the end of the buffer, every span
// read back holds the samples written there, side by side.
TEST(RingBuffer, SpansReadFromAnyPositionHoldWhatWasWrittenAcrossTheWrap)
{
    struct Case
    {
        int minimumSize, span, runLength;
    };
    const Case cases[] = { { 100, 4, 4 }, { 100, 4, 3 }, { 100, 17, 17 }, { 64, 64, 64 }, { 1000, 257, 100 } };

    for (const auto& c : cases)
    {
        RingBuffer ring;
        ring.prepare(c.minimumSize, c.span);
        ASSERT_GE(ring.size(), c.minimumSize);
        ASSERT_EQ(ring.size() & (ring.size() - 1), 0) << "a power of two";

        int position = 0;

        for (int round = 0; round < 3 * ring.size() / c.runLength; ++round)
        {
            writeRuns(ring, position, c.runLength, 1);

            // Every span that lies wholly within the last size samples written.
            for (auto start = std::max(position - ring.size(), 0); start + c.span <= position; ++start)
            {
                const auto* samples = ring.read(start);

                for (int k = 0; k < c.span; ++k)
                    ASSERT_EQ(samples[k], static_cast<float>(start + k + 1))
                        << "size " << ring.size() << ", span " << c.span << ", from " << start << " + " << k;
            }
        }
    }
}

TEST(RingBuffer, ARunUpToTheEndAndTheSpanBeyondIsOneWrite)
{
    RingBuffer ring;
    ring.prepare(16, 4);
    int position = 0;
    writeRuns(ring, position, 10, 1);

    // From 10 to the end (6 samples) and 4 more that land at the start.
    auto* samples = ring.write(position);
    ASSERT_EQ(ring.toEnd(position), 6);

    for (int i = 0; i < 10; ++i)
        samples[i] = static_cast<float>(100 + i);

    ring.commit(position, 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ring.read(position + i)[0], static_cast<float>(100 + i)) << i;

    EXPECT_EQ(ring.read(0)[0], 106.0f);
    EXPECT_EQ(ring.read(15)[1], 106.0f) << "the copy past the end follows the start";
}

TEST(RingBuffer, ClearSilencesEverySpan)
{
    RingBuffer ring;
    ring.prepare(32, 8);
    int position = 0;
    writeRuns(ring, position, 8, 9);
    ring.clear();

    for (int start = -40; start < 40; ++start)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(ring.read(start)[k], 0.0f);

    EXPECT_EQ(ring.memoryBytes(), (32u + 8u) * sizeof(float));
}
} // namespace
