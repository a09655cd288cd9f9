/*
 * Fades the wet signal out and back in around a change of renderer choice. follow records the
 * wanted choice and, when it differs from the one playing, starts or turns round a fade out; fade
 * applies the ramp run by run and, at the end of a fade out, swaps in the wanted choice and starts
 * a fade in. position counts frames into the current ramp, out of length.
 */
#include "RendererSwitch.h"
#include "dsp/CrossFader.h"
#include "dsp/LinearFade.h"

#include <algorithm>

namespace flyvane
{
void RendererSwitch::prepare(float sampleRate, Choice choice)
{
    // At least one frame, however low the rate.
    length = std::max(1, static_cast<int>(CrossFader::defaultFadeSeconds * sampleRate));
    playing = choice;
    wanted = choice;
    switching = Switching::none;
    position = 0;
}

RendererSwitch::Choice RendererSwitch::follow(Choice choice)
{
    wanted = choice;

    if (wanted != playing && switching != Switching::out)
    {
        // A change during a fade in turns it round from its mirrored position: 120 frames into a
        // 480-frame fade in, the fade out starts at 360.
        position = switching == Switching::in ? std::max(0, length - position) : 0;
        switching = Switching::out;
    }
    else if (wanted == playing && switching == Switching::out)
    {
        // Changing back during a fade out mirrors the position the same way into a fade in.
        position = std::max(0, length - position);
        switching = Switching::in;
    }

    return playing;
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

    // Out: what was chosen fades in from the next run; another renderer from fresh history.
    if (out)
    {
        // Only a change of inSpace counts as another renderer; a change of binaural alone fades
        // out and in without it.
        const auto otherRenderer = wanted.inSpace != playing.inSpace;
        playing = wanted;
        switching = Switching::in;
        return otherRenderer;
    }

    switching = Switching::none;
    return false;
}
} // namespace flyvane
