#include "CrossFader.h"

float CrossFader::process(float from, float to)
{
    if (finished)
        return to;

    const auto length = static_cast<int>(sampleRate * fadeSeconds);

    if (position >= length)
    {
        finished = true;
        return to;
    }

    const auto a = static_cast<float>(position) / static_cast<float>(length);
    ++position;
    return (1.0f - a) * from + a * to;
}

void CrossFader::reset()
{
    position = 0;
    finished = false;
}
