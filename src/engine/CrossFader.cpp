/*
 * Linear fades measured in samples: length turns rate times seconds into a capped count, step
 * blends one sample and sets finished once position reaches it, and the run methods apply the same
 * ramp to a block in place.
 */
#include "CrossFader.h"

#include <algorithm>

namespace
{
// Keeps the float-to-int conversion defined whatever rate the host announces.
constexpr float longestFade = 1073741824.0f;
} // namespace

int CrossFader::length() const
{
    const auto exactLength = sampleRate * fadeSeconds;
    return exactLength < longestFade ? static_cast<int>(exactLength) : static_cast<int>(longestFade);
}

float CrossFader::step(float from, float to)
{
    const auto length = this->length();

    // A zero length finishes at once, so nothing divides by zero.
    if (position >= length)
    {
        finished = true;
        return to;
    }

    // At 44100 Hz the fade is 441 samples: position 440 gives a = 440/441, and the next call
    // returns to exactly.
    const auto a = static_cast<float>(position) / static_cast<float>(length);
    ++position;
    return (1.0f - a) * from + a * to;
}

int CrossFader::blendsLeft() const
{
    // Zero, not negative, when a lower rate shrank length below position.
    return finished ? 0 : std::max(length() - position, 0);
}

void CrossFader::fadeInRun(float* samples, int count)
{
    const auto l = static_cast<float>(length());

    for (int k = 0; k < count; ++k)
    {
        const auto a = static_cast<float>(position + k) / l;
        samples[k] = (1.0f - a) * 0.0f + a * samples[k];
    }

    position += count;
}

void CrossFader::fadeOutRun(float* samples, int count)
{
    const auto l = static_cast<float>(length());

    for (int k = 0; k < count; ++k)
    {
        const auto a = static_cast<float>(position + k) / l;
        samples[k] = (1.0f - a) * samples[k] + a * 0.0f;
    }

    position += count;
}
