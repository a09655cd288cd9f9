/*
 * Turns a repeating pass into per-frame gains: a level in decibels that is depth at the ends and
 * zero at the midpoint, side gains that ramp one channel while the other stays full, and a phase
 * that picks fade-in, plain or fade-out. motionStage applies them in place to every channel,
 * sample by sample, and starts a new pass when the counter reaches the length. Settings are shared
 * atomics read relaxed, and level gains are cached in frame order.
 */
#include "Flyvane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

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
struct PassPoint
{
    explicit PassPoint(int n, int passLength)
        : length(static_cast<float>(passLength)), half(length * 0.5f), x(static_cast<float>(n)),
          firstHalf(n < static_cast<int>(half)), isShort(passLength < shortPassSamples)
    {
    }

    float length, half, x;
    bool firstHalf, isShort;
};

// The largest float below 2^31, so the conversion to int stays defined.
constexpr float largestKey = 2147483520.0f;
} // namespace

float clipShape(float v)
{
    // The sample goes first so that a NaN passes through, as the clipper's contract says.
    const auto c = std::max(std::min(v, 1.0f), -1.0f);
    const auto cd = static_cast<double>(c);
    // The cubic 1.5c - 0.5c^3 is worked in double; it meets 1 with zero slope at c = 1, c = 0.5
    // gives 0.6875, and the final clamp bounds rounding.
    const auto z = static_cast<float>(1.5 * cd + ((-0.5 * cd) * cd) * cd);
    return z < -1.0f ? -1.0f : (z > 1.0f ? 1.0f : z);
}

float softClip(float x, float driveDb)
{
    return clipShape(x * juce::Decibels::decibelsToGain(driveDb));
}

float depthDb(float vol)
{
    return ((vol / -100.0f) + 1.0f) * depthAtVolZeroDb;
}

float levelExponent(int n, int passLength, float depth)
{
    const PassPoint p(n, passLength);
    // The exponent is depth at frame 0, falls linearly to zero at the midpoint and climbs back to
    // depth at the end; a short pass keeps only values at or below zero.
    const auto a = p.firstHalf ? depth * (1.0f - p.x / p.half) : depth * ((p.x - p.half) / p.half);
    return p.isShort ? std::min(a, 0.0f) : a;
}

float levelGain(int n, int passLength, float depth)
{
    return juce::Decibels::decibelsToGain(levelExponent(n, passLength, depth));
}

bool entersFromOddSide(float angle)
{
    return angle >= 90.0f && angle < 270.0f;
}

SideGains sideGains(int n, int passLength, float angle)
{
    const PassPoint p(n, passLength);
    // ramp goes from 0 to 1 across the first half and from 1 back to 0 across the second.
    auto ramp = p.firstHalf ? p.x / p.half : 1.0f - (p.x - p.length * 0.5f) / p.half;

    if (p.isShort)
        ramp = std::min(ramp, 1.0f);

    // The channel on the side the sound comes from is full in the first half; the other rises,
    // then they swap roles and the first one falls.
    const auto evenMoves = p.firstHalf == entersFromOddSide(angle);
    // At angle 45 the first half gives {1, ramp} and the second {ramp, 1}; an angle from 90 up to
    // 270 swaps them.
    return evenMoves ? SideGains { ramp, 1.0f } : SideGains { 1.0f, ramp };
}

Phase phaseOf(int n, int passLength, float sampleRate)
{
    const PassPoint p(n, passLength);

    if (p.firstHalf)
        return Phase::approach;

    // The last defaultFadeSeconds of the pass is the exit fade: a length of 48000 at 48000 Hz
    // starts it at frame 47520.
    const auto fadeOutStart = p.length + sampleRate * -CrossFader::defaultFadeSeconds;
    return p.x >= fadeOutStart ? Phase::exitFade : Phase::departure;
}

int passLength(bool sync, float speedFreeMs, float beats, float bpm, float sampleRate)
{
    // At 120 BPM, 1/8 beat and 48000 Hz this is 0.5 * 0.125 * 48000 = 3000 samples.
    const auto exact = sync ? (60.0f / bpm) * beats * sampleRate : (speedFreeMs / 1000.0f) * sampleRate;

    // Clamped before the conversion; a NaN length (no usable rate or tempo) takes the floor.
    if (!(exact >= static_cast<float>(minPassSamples)))
        return minPassSamples;

    if (exact >= static_cast<float>(maxPassSamples))
        return maxPassSamples;

    return static_cast<int>(exact);
}

bool isUsableTempo(float bpm)
{
    return std::isfinite(bpm) && bpm > 0.0f;
}

int tempoKey(float bpm)
{
    // Truncated hundredths: 120.004 and 120.0 both give key 12000.
    const auto hundredths = bpm * 100.0f;

    if (std::isnan(hundredths))
        return 0;

    return static_cast<int>(std::clamp(hundredths, -largestKey, largestKey));
}

LevelGainTable::LevelGainTable(int capacity) : gains(static_cast<size_t>(std::max(capacity, 0))) {}

float LevelGainTable::gain(int n, int passLength, float depth)
{
    // A new length or depth drops every cached gain, since each gain depends on both.
    if (passLength != length || depth != depthOfGains)
    {
        length = passLength;
        depthOfGains = depth;
        filled = 0;
    }

    if (n >= 0 && n < filled)
        return gains[static_cast<size_t>(n)];

    const auto g = levelGain(n, passLength, depth);

    // A gain is stored only when frames arrive in order from 0 and fit the capacity; any other
    // frame is computed and not kept.
    if (n == filled && static_cast<size_t>(n) < gains.size())
        gains[static_cast<size_t>(filled++)] = g;

    return g;
}

void startPass(Engine& engine)
{
    // speedBpm is clamped to a valid row of the division table before it picks the beats.
    const auto row = std::clamp(load(engine.speedBpm), 0, engine.numNoteValues - 1);
    engine.periodSamples.store(passLength(load(engine.speedSync), load(engine.speedFree), engine.syncDivisionBeats[row],
                                          load(engine.bpm), load(engine.sampleRate)),
                               relaxed);
    engine.periodCounter.store(0, relaxed);

    for (auto* fade : { &engine.fadeInLeft, &engine.fadeInRight, &engine.fadeOutLeft, &engine.fadeOutRight })
        fade->reset();
}

void motionStage(Engine& engine, float* const* channels, int numChannels, int numSamples, float hostTempo)
{
    const auto takeOver = isUsableTempo(hostTempo);
    const auto hostKey = takeOver ? tempoKey(hostTempo) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // The pass ends before the tempo is taken over, so a new tempo waits for the pass after.
        if (load(engine.periodCounter) >= load(engine.periodSamples))
            startPass(engine);

        // Comparing keys means only a change of at least a hundredth is written back, and an
        // unusable host tempo never is.
        if (takeOver && tempoKey(load(engine.bpm)) != hostKey)
            engine.bpm.store(hostTempo, relaxed);

        const auto n = load(engine.periodCounter);
        const auto length = load(engine.periodSamples);
        const auto level = engine.levelGains.gain(n, length, depthDb(load(engine.vol)));
        const auto side = sideGains(n, length, load(engine.angle));
        const auto phase = phaseOf(n, length, load(engine.sampleRate));

        for (int c = 0; c < numChannels; ++c)
        {
            // Even channels use the left fades and the first side gain, odd channels the right
            // ones; with one channel only the left pair runs.
            const auto odd = (c & 1) != 0;
            auto s = channels[c][i] * level;

            if (phase == Phase::approach)
                s = (odd ? engine.fadeInRight : engine.fadeInLeft).process(0.0f, s);
            else if (phase == Phase::exitFade)
                s = (odd ? engine.fadeOutRight : engine.fadeOutLeft).process(s, 0.0f);

            channels[c][i] = s * (odd ? side.odd : side.even);
        }

        // Each kind of fade waits at its start while the other runs.
        if (numChannels > 0 && phase == Phase::approach)
        {
            engine.fadeOutLeft.reset();
            engine.fadeOutRight.reset();
        }
        else if (numChannels > 0 && phase == Phase::exitFade)
        {
            engine.fadeInLeft.reset();
            engine.fadeInRight.reset();
        }

        engine.periodCounter.store(n + 1, relaxed);
    }
}
} // namespace flyvane
