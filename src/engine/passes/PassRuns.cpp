/*
 * Cuts a pass into runs of frames that each stay within one phase, and keeps the pass's end fades
 * in step with those runs. plan records each fade's position for the run and ends the run early
 * where a blending fade makes its last blend. After the caller renders the run, finish moves those
 * fades on by the calls its channels made and resets the other kind of fade, so finish must follow
 * each rendered plan.
 */
#include "passes/PassRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flyvane
{
namespace
{
// Channels of each parity: even channels are the left ones, odd ones the right.
int channelsOfParity(int numChannels, int parity)
{
    // For example, three channels give two even ones (0 and 2) and one odd one (1), and zero
    // channels give none of either.
    return (numChannels + 1 - parity) / 2;
}

// The calls a run made of a fade, as CrossFader::process counts them.
void advance(const FadeRun& f, int frames)
{
    const auto calls = static_cast<std::int64_t>(frames) * f.callsPerFrame;

    if (calls == 0 || f.fade->finished)
        return;

    const auto end = static_cast<std::int64_t>(f.position) + calls;

    if (f.position < f.length)
        f.fade->position = static_cast<int>(std::min<std::int64_t>(end, f.length));

    // Only calls beyond the length finish the fade: with position 90, length 100 and 20 calls, the
    // end is 110, so the position stops at 100 and the fade is finished, while 10 calls would
    // reach exactly 100 and leave it unfinished.
    if (end > f.length)
        f.fade->finished = true;
}

void holdAtStart(CrossFader& left, CrossFader& right)
{
    left.reset();
    right.reset();
}
} // namespace

Fading PassRun::fadingOf(int channel) const
{
    if (phase == Phase::departure)
        return Fading::none;

    const auto in = phase == Phase::approach;

    // Even channels read the left fade and odd ones the right; a fade that is not blending over
    // the run is past its end for all of it.
    if (!fades[channel & 1].blending)
        return in ? Fading::none : Fading::silence;

    return in ? Fading::in : Fading::out;
}

namespace passRuns
{
PassRun plan(Pass& pass, int numChannels, int n, int passLength, float sampleRate, int framesLeft)
{
    PassRun run;
    run.n = n;
    run.phase = phaseOf(n, passLength, sampleRate);
    run.point = PassPoint(n, passLength);

    auto end = run.phase == Phase::approach    ? static_cast<int>(run.point.half)
               : run.phase == Phase::departure ? exitFadeStart(passLength, sampleRate)
                                               : passLength;
    // The run is at least one frame long, so callers always move on, and never longer than the
    // frames left or the stack buffer of level gains holds.
    end = std::min({ std::max(end, n + 1), n + framesLeft, n + PassRun::largest });

    if (run.phase != Phase::departure)
    {
        const auto approach = run.phase == Phase::approach;
        CrossFader* fades[] = { approach ? &pass.fadeInLeft : &pass.fadeOutLeft,
                                approach ? &pass.fadeInRight : &pass.fadeOutRight };

        for (int parity = 0; parity < 2; ++parity)
        {
            auto& f = run.fades[parity];
            f.fade = fades[parity];
            f.callsPerFrame = channelsOfParity(numChannels, parity);
            f.position = f.fade->position;
            f.length = f.fade->length();
            f.blending = f.callsPerFrame > 0 && !f.fade->finished && f.position < f.length;

            // The run ends with the frame of the fade's last blend.
            if (f.blending)
                end = std::min(end, n + (f.length - f.position + f.callsPerFrame - 1) / f.callsPerFrame);
        }
    }

    run.count = end - n;
    return run;
}

void finish(Pass& pass, const PassRun& run, int numChannels)
{
    if (run.phase == Phase::departure || numChannels == 0)
        return;

    for (const auto& f : run.fades)
        advance(f, run.count);

    // Each kind of fade waits at its start while the other runs.
    if (run.phase == Phase::approach)
        holdAtStart(pass.fadeOutLeft, pass.fadeOutRight);
    else
        holdAtStart(pass.fadeInLeft, pass.fadeInRight);
}
} // namespace passRuns
} // namespace flyvane
