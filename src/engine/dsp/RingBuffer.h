#pragma once

#include <cstddef>
#include <vector>

namespace flyvane
{
// A circular buffer of samples whose length is a power of two, followed by a copy of its first
// samples, so that a span of samples from any position lies side by side in memory: a delay
// reads and writes whole runs, or the taps of an interpolation, without caring where the buffer
// wraps. It takes its memory in prepare only.
class RingBuffer
{
public:
    // Room for at least minimumSize samples, read and written in spans of up to span samples.
    void prepare(int minimumSize, int span);
    bool isPrepared() const;
    void clear();

    int size() const;

    // Samples from position on before the buffer's end.
    int toEnd(int position) const
    {
        return length - (position & mask);
    }
    std::size_t memoryBytes() const;

    // The span samples from position on; any position, it wraps.
    const float* read(int position) const
    {
        return samples.data() + (position & mask);
    }

    // Where to write from position on: room for the samples up to the buffer's end and span more.
    // commit then makes them part of the ring.
    float* write(int position)
    {
        return samples.data() + (position & mask);
    }

    void commit(int position, int count);

private:
    std::vector<float> samples;
    int length = 0;
    int mask = 0;
    int spanLength = 0;
};
} // namespace flyvane
