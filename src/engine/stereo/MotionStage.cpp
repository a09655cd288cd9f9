#include "stereo/MotionStage.h"
#include "dsp/Simd.h"
#include "passes/LevelLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flyvane
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

template <typename T> T load(const std::atomic<T>& value)
{
    return value.load(relaxed);
}

// Where frame n sits in a pass of the given length.

void holdAtStart(CrossFader& left, CrossFader& right)
{
    left.reset();
    right.reset();
}

} // namespace

bool entersFromOddSide(float angle)
{
    return angle >= 90.0f && angle < 270.0f;
}

namespace
{
// The side ramp at frame positions x: rising from 0 over the first half, falling back over the
// second; short passes never let it pass 1.
template <typename F> F sideRamp(F x, const PassPoint& p)
{
    const auto one = F(1.0f);
    const auto ramp = p.firstHalf ? x / p.half : one - (x - p.length * 0.5f) / p.half;
    return p.isShort ? simd::select(ramp > one, one, ramp) : ramp;
}
} // namespace

SideGains sideGains(int n, int passLength, float angle)
{
    const PassPoint p(n, passLength);
    const auto ramp = sideRamp(p.x, p);

    // The channel on the side the sound comes from is full in the first half; the other rises,
    // then they swap roles and the first one falls.
    const auto evenMoves = p.firstHalf == entersFromOddSide(angle);
    return evenMoves ? SideGains { ramp, 1.0f } : SideGains { 1.0f, ramp };
}

namespace
{
// Frames go in runs of at most this many, with their level gains on the stack.
constexpr int largestRun = 512;

// A fade over a run: each channel of its parity calls it once per frame, in channel order.
struct FadeRun
{
    CrossFader* fade = nullptr;
    bool blending = false; // else every call returns its target
    int position = 0;      // of the run's first call
    int length = 1;
    int callsPerFrame = 0;
};

// What stays the same over a run of frames.
struct Run
{
    int n = 0, count = 0;
    Phase phase = Phase::approach;
    PassPoint point { 0, minPassSamples };
    bool evenMoves = false;
    FadeRun fades[2];
    const float* levels = nullptr;
};

// Channels of each parity: even channels are the left ones, odd ones the right.
int channelsOfParity(int numChannels, int parity)
{
    return (numChannels + 1 - parity) / 2;
}

// One past the last frame of the departure that starts at or before n: where the exit fade
// starts, worked out in floats, then checked against phaseOf so that rounding cannot move it.
int departureEnd(int n, int passLength, float sampleRate)
{
    const auto fadeOutStart = static_cast<float>(passLength) + sampleRate * -CrossFader::defaultFadeSeconds;
    auto end = std::clamp(static_cast<int>(std::ceil(std::max(fadeOutStart, 0.0f))), n, passLength);

    while (end > n && phaseOf(end - 1, passLength, sampleRate) != Phase::departure)
        --end;

    while (end < passLength && phaseOf(end, passLength, sampleRate) == Phase::departure)
        ++end;

    return end;
}

// The run of frames from n on: one phase, each fade in use either blending throughout (with its
// last blend inside) or past its end throughout.
Run planRun(Pass& pass, const PassSettings& settings, int numChannels, int n, int passLength, float sampleRate,
            int framesLeft)
{
    Run run;
    run.n = n;
    run.phase = phaseOf(n, passLength, sampleRate);
    run.point = PassPoint(n, passLength);
    run.evenMoves = run.point.firstHalf == entersFromOddSide(settings.angle);

    auto end = run.phase == Phase::approach    ? static_cast<int>(run.point.half)
               : run.phase == Phase::departure ? departureEnd(n, passLength, sampleRate)
                                               : passLength;
    end = std::min({ std::max(end, n + 1), n + framesLeft, n + largestRun });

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

// The calls a run made of a fade, as CrossFader::process counts them.
void advance(const FadeRun& f, int frames)
{
    const auto calls = static_cast<std::int64_t>(frames) * f.callsPerFrame;

    if (calls == 0 || f.fade->finished)
        return;

    const auto end = static_cast<std::int64_t>(f.position) + calls;

    if (f.position < f.length)
        f.fade->position = static_cast<int>(std::min<std::int64_t>(end, f.length));

    if (end > f.length)
        f.fade->finished = true;
}

// What a channel's fade does over a run: nothing (departure, or a fade-in past its end),
// silence (a fade-out past its end), or process(0, s) and process(s, 0) with their arithmetic.
enum class Fading
{
    none,
    silence,
    in,
    out
};

Fading fadingOf(const Run& run, int c)
{
    if (run.phase == Phase::departure)
        return Fading::none;

    const auto in = run.phase == Phase::approach;

    if (!run.fades[c & 1].blending)
        return in ? Fading::none : Fading::silence;

    return in ? Fading::in : Fading::out;
}

// One channel through the run: the level, the fade, and the side ramp when it moves.
template <Fading fading, bool moves> void shapeChannel(const Run& run, float* samples, int c)
{
    const auto& f = run.fades[c & 1];
    const auto first = f.position + (c >> 1);
    const auto fadeLength = static_cast<float>(f.length);

    simd::forEachBatch(0, run.count,
                       [&](auto lanes, int k) FLYVANE_INLINE
                       {
                           using F = decltype(lanes);
                           auto s = simd::load<F>(samples + k) * simd::load<F>(run.levels + k);
                           const auto zero = F(0.0f);

                           if constexpr (fading == Fading::silence)
                           {
                               s = zero;
                           }
                           else if constexpr (fading == Fading::in || fading == Fading::out)
                           {
                               // This channel's calls of its fade; those past the end give the target.
                               const auto calls = simd::lanes<F>(k) * f.callsPerFrame + first;
                               const auto a = simd::toFloat<F>(calls) / fadeLength;
                               const auto past = simd::floatMask(calls >= simd::IntsOf<F>(f.length));

                               if constexpr (fading == Fading::in)
                                   s = simd::select(past, s, (1.0f - a) * zero + a * s);
                               else
                                   s = simd::select(past, zero, (1.0f - a) * s + a * zero);
                           }

                           if constexpr (moves)
                               s = s * sideRamp(simd::toFloat<F>(simd::lanes<F>(run.n + k)), run.point);

                           simd::store(samples + k, s);
                       });
}

template <bool moves> void shapeChannel(const Run& run, float* samples, int c)
{
    switch (fadingOf(run, c))
    {
    case Fading::none:
        return shapeChannel<Fading::none, moves>(run, samples, c);
    case Fading::silence:
        return shapeChannel<Fading::silence, moves>(run, samples, c);
    case Fading::in:
        return shapeChannel<Fading::in, moves>(run, samples, c);
    case Fading::out:
        return shapeChannel<Fading::out, moves>(run, samples, c);
    }
}

void shapeRun(Pass& pass, const Run& run, float* const* channels, int numChannels, int first)
{
    // The channel on the side the sound comes from stays at full gain.
    for (int c = 0; c < numChannels; ++c)
    {
        if (((c & 1) != 0) != run.evenMoves)
            shapeChannel<true>(run, channels[c] + first, c);
        else
            shapeChannel<false>(run, channels[c] + first, c);
    }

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
} // namespace

void motionStage(Pass& pass, const PassSettings& settings, float* const* channels, int numChannels, int numSamples,
                 float hostTempo, FrameClock* clock)
{
    const auto takeOver = isUsableTempo(hostTempo);
    const auto hostKey = takeOver ? tempoKey(hostTempo) : 0;
    const auto sampleRate = settings.sampleRate;
    auto bpmKey = tempoKey(load(pass.bpm));
    auto n = load(pass.position);
    auto length = load(pass.length);
    float levels[largestRun];

    for (int i = 0; i < numSamples;)
    {
        // The pass ends before the tempo is taken over, so a new tempo waits for the pass after.
        if (n >= length)
        {
            startPass(pass, settings);
            n = load(pass.position);
            length = load(pass.length);
        }

        if (takeOver && bpmKey != hostKey)
        {
            pass.bpm.store(hostTempo, relaxed);
            bpmKey = hostKey;
        }

        auto run = planRun(pass, settings, numChannels, n, length, sampleRate, numSamples - i);
        pass.levelGains.fill(n, run.count, length, depthDb(settings.vol), levels);
        run.levels = levels;
        shapeRun(pass, run, channels, numChannels, i);

        if (clock != nullptr)
            for (int k = 0; k < run.count; ++k)
                clock[i + k] = { n + k, length };

        n += run.count;
        i += run.count;
        pass.position.store(n, relaxed);
    }
}
} // namespace flyvane
