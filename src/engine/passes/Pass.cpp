/*
 * Derives pass lengths, phases and tempo keys from the settings, and sets a Pass's atomic clock
 * and its four fades. startPass sets them for a pass from its start; placePass sets them at any
 * frame, using exitFadeStart and advanceFade to rebuild the fade positions that playing from frame
 * 0 would have left.
 */
#include "passes/Pass.h"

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

// The largest float below 2^31, so the conversion to int stays defined.
constexpr float largestKey = 2147483520.0f;
} // namespace

Phase phaseOf(int n, int passLength, float sampleRate)
{
    const PassPoint p(n, passLength);

    if (p.firstHalf)
        return Phase::approach;

    // The exit fade covers the last defaultFadeSeconds of the pass, in float frames, and never
    // begins before the half-pass point.
    const auto fadeOutStart = p.length + sampleRate * -CrossFader::defaultFadeSeconds;
    return p.x >= fadeOutStart ? Phase::exitFade : Phase::departure;
}

int passLength(bool sync, float speedFreeMs, float beats, float bpm, float sampleRate)
{
    // At 120 bpm, "1/8" (0.5 beats) and 44100 Hz: 0.5 * 0.5 * 44100 = 11025 samples. The result is
    // truncated, not rounded.
    const auto exact = sync ? (60.0f / bpm) * beats * sampleRate : (speedFreeMs / 1000.0f) * sampleRate;

    // Clamped before the conversion; a NaN length (no usable rate or tempo) takes the floor.
    if (!(exact >= static_cast<float>(minPassSamples)))
        return minPassSamples;

    // This also catches a length of +infinity.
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

    // Infinities and huge tempos clamp to ±largestKey; 120.456 bpm gives 12045.
    return static_cast<int>(std::clamp(hundredths, -largestKey, largestKey));
}

Pass::Pass(const Pass& other)
{
    *this = other;
}

Pass& Pass::operator=(const Pass& other)
{
    // Each atomic is read and stored on its own with relaxed order, so the copy is not one
    // snapshot of the other pass.
    bpm.store(other.bpm.load(relaxed), relaxed);
    length.store(other.length.load(relaxed), relaxed);
    position.store(other.position.load(relaxed), relaxed);
    fadeInLeft = other.fadeInLeft;
    fadeInRight = other.fadeInRight;
    fadeOutLeft = other.fadeOutLeft;
    fadeOutRight = other.fadeOutRight;
    levelGains = other.levelGains;
    return *this;
}

void startPass(Pass& pass, const PassSettings& settings)
{
    // The length comes from the tempo stored in the pass, not the host's current one.
    pass.length.store(passLength(settings.speedSync, settings.speedFree, noteValueAt(settings.noteValue).beats,
                                 load(pass.bpm), settings.sampleRate),
                      relaxed);
    pass.position.store(0, relaxed);

    for (auto* fade : { &pass.fadeInLeft, &pass.fadeInRight, &pass.fadeOutLeft, &pass.fadeOutRight })
        fade->reset();
}

namespace
{
// A fade after `calls` calls of process since its reset.
void advanceFade(CrossFader& fade, int calls)
{
    fade.reset();
    fade.position = std::min(calls, fade.length());
    // For a fade of length 100: after 100 calls it sits at 100, unfinished; after 101 it is
    // finished.
    fade.finished = calls > fade.length();
}

} // namespace

int exitFadeStart(int passLength, float sampleRate)
{
    const auto estimate = static_cast<float>(passLength) + sampleRate * -CrossFader::defaultFadeSeconds;
    auto e = std::clamp(static_cast<int>(std::ceil(std::max(estimate, 0.0f))), 0, passLength);

    // Steps back while the previous frame is already in the exit fade, then forward until phaseOf
    // agrees. This gives the first exit-fade frame whichever way float rounding moved the
    // estimate.
    while (e > 0 && phaseOf(e - 1, passLength, sampleRate) == Phase::exitFade)
        --e;

    while (e < passLength && phaseOf(e, passLength, sampleRate) != Phase::exitFade)
        ++e;

    return e;
}

void placePass(Pass& pass, const PassSettings& settings, int n, int passLength)
{
    const auto length = std::clamp(passLength, minPassSamples, maxPassSamples);
    n = std::clamp(n, 0, length - 1);
    pass.length.store(length, relaxed);
    pass.position.store(n, relaxed);

    // Fade-ins run through the approach and then rest; fade-outs wait at their start until the
    // exit fade, and fade-ins wait at theirs from then on.
    const auto halfPoint = static_cast<int>(static_cast<float>(length) * 0.5f);
    const auto exitStart = exitFadeStart(length, settings.sampleRate);
    const auto inExit = n >= exitStart && n >= halfPoint;

    for (auto* fade : { &pass.fadeInLeft, &pass.fadeInRight })
        advanceFade(*fade, inExit ? 0 : std::min(n, halfPoint));

    for (auto* fade : { &pass.fadeOutLeft, &pass.fadeOutRight })
        advanceFade(*fade, inExit ? n - exitStart : 0);
}

} // namespace flyvane
