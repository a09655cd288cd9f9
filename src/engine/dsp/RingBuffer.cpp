#include "dsp/RingBuffer.h"

#include <algorithm>

namespace flyvane
{
namespace
{
int nextPowerOfTwo(int n)
{
    int p = 1;

    while (p < n)
        p <<= 1;

    return p;
}
} // namespace

void RingBuffer::prepare(int minimumSize, int span)
{
    spanLength = std::max(span, 1);
    length = nextPowerOfTwo(std::max(minimumSize, spanLength));
    mask = length - 1;
    samples.assign(static_cast<std::size_t>(length + spanLength), 0.0f);
}

bool RingBuffer::isPrepared() const
{
    return length > 0;
}

void RingBuffer::clear()
{
    std::fill(samples.begin(), samples.end(), 0.0f);
}

int RingBuffer::size() const
{
    return length;
}

std::size_t RingBuffer::memoryBytes() const
{
    return samples.size() * sizeof(float);
}

void RingBuffer::commit(int position, int count)
{
    const auto start = position & mask;
    count = std::clamp(count, 0, length + spanLength - start);
    auto* data = samples.data();

    // What went past the end belongs at the start; what went into the start has its copy past
    // the end.
    if (start + count > length)
        std::copy(data + length, data + start + count, data);

    if (start < spanLength)
        std::copy(data + start, data + std::min(start + count, spanLength), data + length + start);
}
} // namespace flyvane
