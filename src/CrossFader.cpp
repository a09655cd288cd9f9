/*
 * Blends linearly from one value to another, one sample per call; once position reaches the length
 * it stays finished and returns the target until reset.
 */
#include "CrossFader.h"

namespace
{
// Keeps the float-to-int conversion defined whatever rate the host announces.
constexpr float longestFade = 1073741824.0f;
} // namespace

float CrossFader::process(float from, float to)
{
    if (finished)
        return to;

    const auto exactLength = sampleRate * fadeSeconds;
    const auto length = exactLength < longestFade ? static_cast<int>(exactLength) : static_cast<int>(longestFade);

    if (position >= length)
    {
        finished = true;
        return to;
    }

    // At 48000 Hz and 0.01 s the length is 480, so position 240 weighs both values equally.
    const auto a = static_cast<float>(position) / static_cast<float>(length);
    ++position;
    return (1.0f - a) * from + a * to;
}

void CrossFader::reset()
{
    position = 0;
    finished = false;
}
