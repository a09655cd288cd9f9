#include "RendererSwitch.h"
#include "dsp/CrossFader.h"
#include "dsp/LinearFade.h"

#include <algorithm>

namespace flyvane
{
void RendererSwitch::prepare(float sampleRate, bool space)
{
    length = std::max(1, static_cast<int>(CrossFader::defaultFadeSeconds * sampleRate));
    inSpace = space;
    switching = Switching::none;
    position = 0;
}

bool RendererSwitch::follow(bool wantsSpace)
{
    if (wantsSpace != inSpace && switching != Switching::out)
    {
        position = switching == Switching::in ? std::max(0, length - position) : 0;
        switching = Switching::out;
    }
    else if (wantsSpace == inSpace && switching == Switching::out)
    {
        position = std::max(0, length - position);
        switching = Switching::in;
    }

    return inSpace;
}

bool RendererSwitch::fade(float* const* wet, int numChannels, int numFrames)
{
    if (switching == Switching::none)
        return false;

    const auto out = switching == Switching::out;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = wet[c];

        for (int k = 0; k < numFrames; ++k)
        {
            const auto a =
                std::clamp(fade::weight(static_cast<float>(position + k), static_cast<float>(length)), 0.0f, 1.0f);
            samples[k] = out ? fade::blend(samples[k], 0.0f, a) : fade::blend(0.0f, samples[k], a);
        }
    }

    position += numFrames;

    if (position < length)
        return false;

    position = 0;

    // Out: the other renderer fades in from the next run.
    if (out)
    {
        inSpace = !inSpace;
        switching = Switching::in;
        return true;
    }

    switching = Switching::none;
    return false;
}
} // namespace flyvane
