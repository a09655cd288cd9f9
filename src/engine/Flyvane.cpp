#include "Flyvane.h"
#include "Simd.h"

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

void holdAtStart(CrossFader& left, CrossFader& right)
{
    left.reset();
    right.reset();
}

#if FLYVANE_SSE2
// clipShape on four samples: the same operations in the same order, so each result is the scalar
// one bit for bit. min and max take the sample second, which is the operand they return for a NaN.
__m128 clipShape4(__m128 v)
{
    const auto one = _mm_set1_ps(1.0f);
    const auto minusOne = _mm_set1_ps(-1.0f);
    const auto c = _mm_max_ps(minusOne, _mm_min_ps(one, v));

    const auto cubic = [](__m128d x)
    {
        const auto t = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-0.5), x), x), x);
        return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(1.5), x), t);
    };
    const auto low = _mm_cvtpd_ps(cubic(_mm_cvtps_pd(c)));
    const auto high = _mm_cvtpd_ps(cubic(_mm_cvtps_pd(_mm_movehl_ps(c, c))));
    const auto z = _mm_movelh_ps(low, high);

    return _mm_min_ps(one, _mm_max_ps(minusOne, z));
}
#endif

void applyLevels(float* samples, const float* levels, int count)
{
    for (int k = 0; k < count; ++k)
        samples[k] *= levels[k];
}

// The side ramp of frames n to n + count - 1 on a channel that moves; the same operations in the
// same order as one frame at a time.
void applyRamp(float* samples, int count, int n, int passLength)
{
    const PassPoint p(n, passLength);
    const auto secondHalfStart = p.length * 0.5f;
    int k = 0;

#if FLYVANE_SSE2
    const auto one = _mm_set1_ps(1.0f);
    const auto half = _mm_set1_ps(p.half);
    const auto start = _mm_set1_ps(secondHalfStart);

    for (; k + 4 <= count; k += 4)
    {
        const auto x = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(n + k), _mm_set_epi32(3, 2, 1, 0)));
        auto ramp = p.firstHalf ? _mm_div_ps(x, half) : _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(x, start), half));

        if (p.isShort)
            ramp = _mm_min_ps(one, ramp);

        _mm_storeu_ps(samples + k, _mm_mul_ps(_mm_loadu_ps(samples + k), ramp));
    }
#endif

    for (; k < count; ++k)
    {
        const auto x = static_cast<float>(n + k);
        auto ramp = p.firstHalf ? x / p.half : 1.0f - (x - secondHalfStart) / p.half;

        if (p.isShort)
            ramp = std::min(ramp, 1.0f);

        samples[k] *= ramp;
    }
}

// The largest float below 2^31, so the conversion to int stays defined.
constexpr float largestKey = 2147483520.0f;
} // namespace

float softClip(float x, float driveDb)
{
    return clipShape(x * decibelsToGain(driveDb));
}

void inputStage(float* samples, int numSamples, float gain)
{
    int i = 0;

#if FLYVANE_SSE2
    const auto g = _mm_set1_ps(gain);

    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps(samples + i, clipShape4(_mm_mul_ps(_mm_loadu_ps(samples + i), g)));
#endif

    for (; i < numSamples; ++i)
        samples[i] = clipShape(samples[i] * gain);
}

void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain)
{
    const auto m = mixPercent / 100.0f;
    int i = 0;

#if FLYVANE_SSE2
    const auto wetWeight = _mm_set1_ps(m);
    const auto dryWeight = _mm_set1_ps(1.0f - m);
    const auto g = _mm_set1_ps(gain);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto dry = _mm_mul_ps(dryWeight, _mm_loadu_ps(samples + i));
        const auto mixed = _mm_add_ps(dry, _mm_mul_ps(wetWeight, _mm_loadu_ps(wet + i)));
        _mm_storeu_ps(samples + i, clipShape4(_mm_mul_ps(mixed, g)));
    }
#endif

    for (; i < numSamples; ++i)
        samples[i] = clipShape(((1.0f - m) * samples[i] + m * wet[i]) * gain);
}

float depthDb(float vol)
{
    return ((vol / -100.0f) + 1.0f) * depthAtVolZeroDb;
}

float levelExponent(int n, int passLength, float depth)
{
    const PassPoint p(n, passLength);
    const auto a = p.firstHalf ? depth * (1.0f - p.x / p.half) : depth * ((p.x - p.half) / p.half);
    return p.isShort ? std::min(a, 0.0f) : a;
}

float levelGain(int n, int passLength, float depth)
{
    return decibelsToGain(levelExponent(n, passLength, depth));
}

bool entersFromOddSide(float angle)
{
    return angle >= 90.0f && angle < 270.0f;
}

SideGains sideGains(int n, int passLength, float angle)
{
    const PassPoint p(n, passLength);
    auto ramp = p.firstHalf ? p.x / p.half : 1.0f - (p.x - p.length * 0.5f) / p.half;

    if (p.isShort)
        ramp = std::min(ramp, 1.0f);

    // The channel on the side the sound comes from is full in the first half; the other rises,
    // then they swap roles and the first one falls.
    const auto evenMoves = p.firstHalf == entersFromOddSide(angle);
    return evenMoves ? SideGains { ramp, 1.0f } : SideGains { 1.0f, ramp };
}

Phase phaseOf(int n, int passLength, float sampleRate)
{
    const PassPoint p(n, passLength);

    if (p.firstHalf)
        return Phase::approach;

    const auto fadeOutStart = p.length + sampleRate * -CrossFader::defaultFadeSeconds;
    return p.x >= fadeOutStart ? Phase::exitFade : Phase::departure;
}

int passLength(bool sync, float speedFreeMs, float beats, float bpm, float sampleRate)
{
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
    const auto hundredths = bpm * 100.0f;

    if (std::isnan(hundredths))
        return 0;

    return static_cast<int>(std::clamp(hundredths, -largestKey, largestKey));
}

LevelGainTable::LevelGainTable(int capacity) : gains(static_cast<size_t>(std::max(capacity, 0))) {}

float LevelGainTable::compute(int n, int passLength, float depth)
{
    if (passLength != length || depth != depthOfGains)
    {
        length = passLength;
        depthOfGains = depth;
        filled = 0;
    }

    if (n >= 0 && n < filled)
        return gains[static_cast<size_t>(n)];

    const auto g = levelGain(n, passLength, depth);

    if (n == filled && static_cast<size_t>(n) < gains.size())
        gains[static_cast<size_t>(filled++)] = g;

    return g;
}

void startPass(Engine& engine)
{
    const auto row = std::clamp(load(engine.speedBpm), 0, engine.numNoteValues - 1);
    engine.periodSamples.store(passLength(load(engine.speedSync), load(engine.speedFree), engine.syncDivisionBeats[row],
                                          load(engine.bpm), load(engine.sampleRate)),
                               relaxed);
    engine.periodCounter.store(0, relaxed);

    for (auto* fade : { &engine.fadeInLeft, &engine.fadeInRight, &engine.fadeOutLeft, &engine.fadeOutRight })
        fade->reset();
}

namespace
{
// The fades of the channel parities in use: the even channels' only in mono.
int paritiesInUse(int numChannels)
{
    return std::min(numChannels, 2);
}

// One past the last frame of the run of frames from n on that can be processed as a block: one
// phase, each fade in use either finished or blending throughout. n when frame n cannot start one.
int runEnd(const Engine& engine, int numChannels, Phase phase, int n, int passLength, float sampleRate)
{
    if (phase == Phase::departure)
    {
        // The departure ends where the exit fade starts; worked out in floats, then checked
        // frame by frame against phaseOf so that rounding cannot move it.
        const auto fadeOutStart = static_cast<float>(passLength) + sampleRate * -CrossFader::defaultFadeSeconds;
        auto end = std::clamp(static_cast<int>(std::ceil(std::max(fadeOutStart, 0.0f))), n, passLength);

        while (end > n && phaseOf(end - 1, passLength, sampleRate) != Phase::departure)
            --end;

        while (end < passLength && phaseOf(end, passLength, sampleRate) == Phase::departure)
            ++end;

        return end;
    }

    auto end = phase == Phase::approach ? static_cast<int>(static_cast<float>(passLength) * 0.5f) : passLength;
    const CrossFader* fades[] = { phase == Phase::approach ? &engine.fadeInLeft : &engine.fadeOutLeft,
                                  phase == Phase::approach ? &engine.fadeInRight : &engine.fadeOutRight };

    for (int parity = 0; parity < paritiesInUse(numChannels); ++parity)
    {
        const auto& fade = *fades[parity];

        if (fade.finished)
            continue;

        // A fade shared by several channels advances more than once per frame; and the call
        // that finishes a fade is left to the frame-by-frame path.
        if (numChannels > 2 || fade.blendsLeft() == 0)
            return n;

        end = std::min(end, n + fade.blendsLeft());
    }

    return end;
}

// Frames n to n + count - 1 of one run, starting at sample first of each channel.
void processRun(Engine& engine, float* const* channels, int numChannels, int first, int count, int n, int passLength,
                Phase phase, const float* levels)
{
    const auto evenMoves = PassPoint(n, passLength).firstHalf == entersFromOddSide(load(engine.angle));

    for (int c = 0; c < numChannels; ++c)
    {
        const auto odd = (c & 1) != 0;
        auto* samples = channels[c] + first;
        applyLevels(samples, levels, count);

        if (phase == Phase::approach)
        {
            if (auto& fade = odd ? engine.fadeInRight : engine.fadeInLeft; !fade.finished)
                fade.fadeInRun(samples, count);
        }
        else if (phase == Phase::exitFade)
        {
            if (auto& fade = odd ? engine.fadeOutRight : engine.fadeOutLeft; !fade.finished)
                fade.fadeOutRun(samples, count);
            else
                std::fill(samples, samples + count, 0.0f);
        }

        if (odd != evenMoves)
            applyRamp(samples, count, n, passLength);
    }

    if (numChannels > 0 && phase == Phase::approach)
        holdAtStart(engine.fadeOutLeft, engine.fadeOutRight);
    else if (numChannels > 0 && phase == Phase::exitFade)
        holdAtStart(engine.fadeInLeft, engine.fadeInRight);
}
} // namespace

void motionStage(Engine& engine, float* const* channels, int numChannels, int numSamples, float hostTempo,
                 FrameClock* clock)
{
    const auto takeOver = isUsableTempo(hostTempo);
    const auto hostKey = takeOver ? tempoKey(hostTempo) : 0;
    const auto sampleRate = load(engine.sampleRate);
    auto bpmKey = tempoKey(load(engine.bpm));
    auto vol = load(engine.vol);
    auto depth = depthDb(vol);
    auto n = load(engine.periodCounter);
    auto length = load(engine.periodSamples);

    for (int i = 0; i < numSamples;)
    {
        // The pass ends before the tempo is taken over, so a new tempo waits for the pass after.
        if (n >= length)
        {
            startPass(engine);
            n = load(engine.periodCounter);
            length = load(engine.periodSamples);
        }

        if (takeOver && bpmKey != hostKey)
        {
            engine.bpm.store(hostTempo, relaxed);
            bpmKey = hostKey;
        }

        if (const auto newVol = load(engine.vol); newVol != vol)
        {
            vol = newVol;
            depth = depthDb(vol);
        }

        const auto phase = phaseOf(n, length, sampleRate);

        // Runs of frames whose level gains are stored from an earlier pass are processed as blocks.
        if (const auto end = runEnd(engine, numChannels, phase, n, length, sampleRate); end > n)
        {
            const auto count = std::min(end - n, numSamples - i);

            if (const auto* levels = engine.levelGains.stored(n, n + count, length, depth))
            {
                processRun(engine, channels, numChannels, i, count, n, length, phase, levels);

                if (clock != nullptr)
                    for (int k = 0; k < count; ++k)
                        clock[i + k] = { n + k, length };

                n += count;
                i += count;
                engine.periodCounter.store(n, relaxed);
                continue;
            }
        }

        const auto level = engine.levelGains.gain(n, length, depth);
        const auto side = sideGains(n, length, load(engine.angle));

        for (int c = 0; c < numChannels; ++c)
        {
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
            holdAtStart(engine.fadeOutLeft, engine.fadeOutRight);
        else if (numChannels > 0 && phase == Phase::exitFade)
            holdAtStart(engine.fadeInLeft, engine.fadeInRight);

        if (clock != nullptr)
            clock[i] = { n, length };

        engine.periodCounter.store(++n, relaxed);
        ++i;
    }
}
} // namespace flyvane
