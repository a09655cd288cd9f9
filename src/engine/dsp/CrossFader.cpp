/*
 * Steps a linear blend one sample per call, with the position driving the weight until the fade
 * length is reached.
 */
#include "dsp/CrossFader.h"
#include "dsp/LinearFade.h"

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

    // At 44100 Hz the length is 441, so positions 0 to 440 blend, and the next call marks the fade
    // finished.
    if (position >= length)
    {
        finished = true;
        return to;
    }

    const auto a = flyvane::fade::weight(static_cast<float>(position), static_cast<float>(length));
    ++position;
    return flyvane::fade::blend(from, to, a);
}
