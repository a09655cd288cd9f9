#pragma once

#include "dsp/LinearFade.h"
#include "dsp/Simd.h"
#include "passes/LevelLaw.h"
#include "passes/Pass.h"

#include <atomic>

namespace flyvane
{
// A pass-end fade over a run of frames: each channel of its parity (even channels are the left
// ones, odd ones the right) calls it once per frame, in channel order, as CrossFader::process.
struct FadeRun
{
    CrossFader* fade = nullptr;
    bool blending = false; // else every call returns its target
    int position = 0;      // of the run's first call
    int length = 1;
    int callsPerFrame = 0;
};

// What a channel's fade does over a run: nothing (departure, or a fade-in past its end), silence
// (a fade-out past its end), or a fade in or out.
enum class Fading
{
    none,
    silence,
    in,
    out
};

// Frames of a pass within one phase, where each fade in use blends throughout (with its last
// blend inside) or is past its end throughout; with the level law's gains of its frames.
struct PassRun
{
    // Runs are at most this long; their level gains sit on the stack.
    static constexpr int largest = 512;

    int n = 0, count = 0;
    Phase phase = Phase::approach;
    PassPoint point { 0, minPassSamples };
    FadeRun fades[2];
    const float* levels = nullptr;

    Fading fadingOf(int channel) const;
};

// How far the sound has crossed from the side it came from at frame positions x: rising from 0 over
// the first half, falling back over the second. An odd pass's half-pass point, half a sample
// early, lifts it above 1 there; short passes never let it pass 1.
template <typename F> inline FLYVANE_INLINE F sideRamp(F x, const PassPoint& p)
{
    const auto one = F(1.0f);
    const auto ramp = p.firstHalf ? x / p.half : one - (x - p.length * 0.5f) / p.half;
    return p.isShort ? simd::select(ramp > one, one, ramp) : ramp;
}

// The level law over a signal s at frames k of a run, for a channel: the pass's level at each
// frame, then its pass-end fade as that channel calls it.
template <Fading fading, typename F> inline FLYVANE_INLINE F leveled(const PassRun& run, int channel, int k, F s)
{
    s = s * simd::load<F>(run.levels + k);

    if constexpr (fading == Fading::silence)
        return F(0.0f);

    if constexpr (fading == Fading::in || fading == Fading::out)
    {
        // This channel's calls of its fade; those past the end give the target.
        const auto& f = run.fades[channel & 1];
        const auto calls = simd::lanes<F>(k) * f.callsPerFrame + (f.position + (channel >> 1));
        const auto a = fade::weight(simd::toFloat<F>(calls), static_cast<float>(f.length));
        const auto past = simd::floatMask(calls >= simd::IntsOf<F>(f.length));
        const auto zero = F(0.0f);

        if constexpr (fading == Fading::in)
            return simd::select(past, s, fade::blend(zero, s, a));
        else
            return simd::select(past, zero, fade::blend(s, zero, a));
    }

    return s;
}

namespace passRuns
{
PassRun plan(Pass& pass, int numChannels, int n, int passLength, float sampleRate, int framesLeft);

// The fades after a run that numChannels channels heard.
void finish(Pass& pass, const PassRun& run, int numChannels);
} // namespace passRuns

// Plays a pass over numFrames frames as numChannels channels hear it: a pass that has ended
// starts anew (from the settings and its tempo), and then takes over the host's tempo; the frames
// go in runs, each handed to shape(run, first) with the frame of the call it starts at. How the
// frames are split into calls changes no run's arithmetic. When clock is given, it receives the
// pass position of every frame.
template <typename Shape>
void playPassRuns(Pass& pass, const PassSettings& settings, int numFrames, int numChannels, float hostTempo,
                  FrameClock* clock, Shape&& shape)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto takeOver = isUsableTempo(hostTempo);
    const auto hostKey = takeOver ? tempoKey(hostTempo) : 0;
    auto bpmKey = tempoKey(pass.bpm.load(relaxed));
    auto n = pass.position.load(relaxed);
    auto length = pass.length.load(relaxed);
    float levels[PassRun::largest];

    for (int i = 0; i < numFrames;)
    {
        // The pass ends before the tempo is taken over, so a new tempo waits for the pass after.
        if (n >= length)
        {
            startPass(pass, settings);
            n = pass.position.load(relaxed);
            length = pass.length.load(relaxed);
        }

        if (takeOver && bpmKey != hostKey)
        {
            pass.bpm.store(hostTempo, relaxed);
            bpmKey = hostKey;
        }

        auto run = passRuns::plan(pass, numChannels, n, length, settings.sampleRate, numFrames - i);
        pass.levelGains.fill(n, run.count, length, depthDb(settings.vol), levels);
        run.levels = levels;
        shape(static_cast<const PassRun&>(run), i);
        passRuns::finish(pass, run, numChannels);

        if (clock != nullptr)
            for (int k = 0; k < run.count; ++k)
                clock[i + k] = { n + k, length };

        n += run.count;
        i += run.count;
        pass.position.store(n, relaxed);
    }
}
} // namespace flyvane
