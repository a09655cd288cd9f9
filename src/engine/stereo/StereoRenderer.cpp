#include "stereo/StereoRenderer.h"
#include "course/DistanceLaws.h"
#include "course/Flight.h"
#include "dsp/CrossFader.h"
#include "dsp/Knobs.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"
#include "stereo/AirFilter.h"
#include "stereo/MotionStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace flyvane
{
namespace
{
using knobs::amountOf;
using knobs::approach;
using laws::edgeWeight;

// Where frames first, first + 1, ... lie on the course, from -1/2 to 1/2 of its length.
template <typename F> simd::Wide<F> coursePosition(int first, double inversePassLength)
{
    return simd::wideLanes<F>(first) * inversePassLength - 0.5;
}

// The cues at frames of the course at position x: the Doppler delay, the air absorption's
// coefficient (open at mid-pass, closing towards the far cutoff at the ends) and the reverb
// send.
template <typename F>
inline FLYVANE_INLINE void cuesAt(const simd::Wide<F>& x, const Flight<simd::Wide<F>>& flight, F verb, F edge,
                                  float farAirDepth, F sendScale, double* delay, float* air, float* send)
{
    simd::storeWide(delay, flight.delayAt(x));

    // The distance cues need no more than floats. The air closes with the distance beyond the
    // default course's nearest point, over as far again as its ends lie beyond it: a far course
    // sounds dull throughout, a near one opens fully as it passes.
    const auto position = simd::narrow(x);
    const auto nearest = simd::narrow(flight.nearest);
    const auto farness = laws::farness<F>(simd::sqrt(nearest * nearest + position * position));
    simd::store(air, 1.0f - verb * farness * farAirDepth);
    simd::store(send, verb * laws::fullSend * edge * sendScale);
}

} // namespace

// Until prepared, the design's stage plays a stereo pair alone; it needs room for the fading pass.
StereoRenderer::StereoRenderer()
{
    constexpr auto channels = std::size_t { 2 };
    fading.samples.assign(channels * static_cast<std::size_t>(runFrames), 0.0f);
    fading.samplePointers = { fading.samples.data(), fading.samples.data() + runFrames };
    wetPointers.assign(channels, nullptr);
}

void StereoRenderer::prepare(double sampleRate, int numChannels, float pitchPercent, float verbPercent)
{
    sampleRate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e12) : 1.0;

    numLines = std::max(numChannels, 0);
    doppler.prepare(sampleRate, numLines);
    reverb.prepare(sampleRate);

    const auto lines = static_cast<size_t>(numLines);
    const auto frames = static_cast<size_t>(runFrames);
    gains.assign(lines * frames, 1.0f);
    clock.assign(frames, {});
    delays.assign(frames, 0.0);
    position.assign(frames, 0.0);
    speedNow.assign(frames, 0.0);
    scaleNow.assign(frames, 0.0);
    spreadNow.assign(frames, 0.0);
    nearestNow.assign(frames, laws::nearestDistance);
    sendScaleNow.assign(frames, 1.0f);
    verbNow.assign(frames, 0.0f);
    edge.assign(frames, 0.0f);
    air.assign(frames, 1.0f);
    keep.assign(frames, 0.0f);
    send.assign(frames, 0.0f);
    sendLeft.assign(frames, 0.0f);
    sendRight.assign(frames, 0.0f);
    airState.assign(lines, 0.0f);
    groupSum.assign(lines, 0.0f);
    groupProduct.assign(lines, 0.0f);
    gainPointers.assign(lines, nullptr);
    wetPointers.assign(lines, nullptr);

    for (size_t c = 0; c < lines; ++c)
        gainPointers[c] = gains.data() + c * frames;

    fading.gains.assign(lines * frames, 0.0f);
    fading.samples.assign(lines * frames, 0.0f);
    fading.clock.assign(frames, {});
    fading.delays.assign(frames, 0.0);
    fading.air.assign(frames, 1.0f);
    fading.send.assign(frames, 0.0f);
    fading.sendLeft.assign(frames, 0.0f);
    fading.sendRight.assign(frames, 0.0f);
    fading.gainPointers.assign(lines, nullptr);
    fading.samplePointers.assign(lines, nullptr);
    fading.airState.assign(lines, 0.0f);
    fading.groupSum.assign(lines, 0.0f);
    fading.groupProduct.assign(lines, 0.0f);

    for (size_t c = 0; c < lines; ++c)
    {
        fading.gainPointers[c] = fading.gains.data() + c * frames;
        fading.samplePointers[c] = fading.samples.data() + c * frames;
    }

    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    verbStep = static_cast<float>(1.0 / std::max(knobs::verbGlideSeconds * sampleRate, 1.0));
    lengthOfPass = 0;
    wasPlaying = false;
    framesShaped = 0;

    edgeFade = laws::edgeFadeLength(sampleRate);

    // The one-pole's coefficient, 1 when it lets everything through, falls by farAirDepth to its
    // value at the far cutoff.
    farAirDepth = laws::farAirDepth(sampleRate);
}

bool StereoRenderer::isPrepared() const
{
    return doppler.isPrepared() && reverb.isPrepared();
}

bool StereoRenderer::shapesTheSound(float pitchPercent, float verbPercent) const
{
    if (!isPrepared())
        return false;

    return amountOf(pitchPercent) > 0.0f || pitchAmount > 0.0f || amountOf(verbPercent) > 0.0f || verbAmount > 0.0f ||
           reverb.isRinging();
}

void StereoRenderer::startPlaying()
{
    // Whatever the delay heard before the transport stopped belongs to another place in the song.
    if (!wasPlaying)
        doppler.forgetHistory();

    wasPlaying = true;
}

void StereoRenderer::play(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
                          float hostTempo, float pitchPercent, float verbPercent, const Crossfade* crossfade)
{
    if (!shapesTheSound(pitchPercent, verbPercent))
        return playPlain(pass, settings, wet, numChannels, numSamples, hostTempo, crossfade);

    numChannels = std::clamp(numChannels, 0, numLines);
    startPlaying();

    const auto pitchTarget = amountOf(pitchPercent);
    const auto verbTarget = amountOf(verbPercent);
    auto fade = crossfade != nullptr && crossfade->fadingPass != nullptr ? *crossfade : Crossfade {};

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);
        const auto fadingFrames = fade.fadingPass != nullptr ? std::clamp(fade.length - fade.done, 0, count) : 0;

        for (int c = 0; c < numChannels; ++c)
        {
            std::fill(gainPointers[static_cast<size_t>(c)], gainPointers[static_cast<size_t>(c)] + count, 1.0f);
            wetPointers[static_cast<size_t>(c)] = wet[c] + start;

            // The fading pass hears the input before the running one's delay replaces it.
            std::copy(wet[c] + start, wet[c] + start + fadingFrames, fading.samplePointers[static_cast<size_t>(c)]);
        }

        // The motion stage works on gains of one, so that its gains can follow the delay.
        motionStage(pass, settings, gainPointers.data(), numChannels, count, hostTempo, clock.data());

        const auto delayHeard = pitchAmount > 0.0f || pitchTarget > 0.0f;
        computeControls(count, pitchTarget, verbTarget);

        if (delayHeard)
            doppler.process(wetPointers.data(), numChannels, delays.data(), count);
        else
            doppler.write(wetPointers.data(), numChannels, count);

        const auto phase = framesShaped & 3u;

        if (fadingFrames > 0)
        {
            playFadingPass(*fade.fadingPass, settings, numChannels, fadingFrames, hostTempo, delayHeard);
            weighCrossfade(fade, numChannels, fadingFrames);
        }

        shapeDirectAndSends(wetPointers.data(), numChannels, count);

        if (fadingFrames > 0)
        {
            filterAirAndSend(fading.samplePointers.data(), numChannels, fadingFrames, phase,
                             { fading.air.data(), fading.send.data(), keep.data(), fading.gainPointers.data(),
                               fading.airState.data(), fading.groupSum.data(), fading.groupProduct.data(),
                               fading.sendLeft.data(), fading.sendRight.data() });

            for (int c = 0; c < numChannels; ++c)
            {
                const auto* from = fading.samplePointers[static_cast<size_t>(c)];
                std::transform(from, from + fadingFrames, wetPointers[static_cast<size_t>(c)],
                               wetPointers[static_cast<size_t>(c)], std::plus<float>());
            }

            const auto addSends = [fadingFrames](const std::vector<float>& from, std::vector<float>& to)
            { std::transform(from.begin(), from.begin() + fadingFrames, to.begin(), to.begin(), std::plus<float>()); };
            addSends(fading.sendLeft, sendLeft);
            addSends(fading.sendRight, sendRight);

            fade.done += fadingFrames;
        }

        if (numChannels > 0)
            reverb.process(sendLeft.data(), numChannels > 1 ? sendRight.data() : sendLeft.data(), wetPointers[0],
                           numChannels > 1 ? wetPointers[1] : nullptr, count);
    }
}

void StereoRenderer::restart()
{
    wasPlaying = false;
}

void StereoRenderer::startFadingOut()
{
    fading.airState = airState;
    fading.groupSum = groupSum;
    fading.groupProduct = groupProduct;
}

// The fading pass's gains, controls and delayed input for the first frames of a run, up to its
// own end; after that it is silent.
int StereoRenderer::playFadingPass(Pass& fadingPass, const PassSettings& settings, int numChannels, int numFrames,
                                   float hostTempo, bool delayHeard)
{
    const auto length = fadingPass.length.load(std::memory_order_relaxed);
    const auto left = std::clamp(length - fadingPass.position.load(std::memory_order_relaxed), 0, numFrames);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* gain = fading.gainPointers[static_cast<size_t>(c)];
        std::fill(gain, gain + left, 1.0f);
        std::fill(gain + left, gain + numFrames, 0.0f);
    }

    motionStage(fadingPass, settings, fading.gainPointers.data(), numChannels, left, hostTempo, fading.clock.data());
    std::fill(fading.clock.begin() + left, fading.clock.begin() + numFrames, FrameClock { length, length });
    computeControlsAt(fading.clock.data(), numFrames, fading.delays.data(), fading.air.data(), fading.send.data());

    if (delayHeard)
        doppler.readLastRunAgain(fading.samplePointers.data(), numChannels, fading.delays.data(), numFrames);

    return left;
}

// The running pass rises and the fading one falls over the crossfade: their motion gains and
// their sends.
void StereoRenderer::weighCrossfade(const Crossfade& crossfade, int numChannels, int numFrames)
{
    const auto length = static_cast<float>(std::max(crossfade.length, 1));

    for (int k = 0; k < numFrames; ++k)
    {
        const auto a = fade::weight(static_cast<float>(crossfade.done + k), length);
        const auto i = static_cast<size_t>(k);

        for (int c = 0; c < numChannels; ++c)
        {
            gainPointers[static_cast<size_t>(c)][i] *= a;
            fading.gainPointers[static_cast<size_t>(c)][i] *= 1.0f - a;
        }

        send[i] *= a;
        fading.send[i] *= 1.0f - a;
    }
}

// Neither knob shapes the sound: the design's stage alone, while the delay keeps its history
// current so that the Doppler can rise from nothing without reading stale audio. The pass that
// fades out hears the same input, up to its own end, and falls as the new one rises.
void StereoRenderer::playPlain(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels,
                               int numSamples, float hostTempo, const Crossfade* crossfade)
{
    numChannels = std::clamp(numChannels, 0, static_cast<int>(fading.samplePointers.size()));
    auto fade = crossfade != nullptr && crossfade->fadingPass != nullptr ? *crossfade : Crossfade {};

    if (isPrepared())
        startPlaying();

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);
        const auto fadingFrames = fade.fadingPass != nullptr ? std::clamp(fade.length - fade.done, 0, count) : 0;
        const auto left = fadingFrames > 0 ? std::clamp(fade.fadingPass->length.load(std::memory_order_relaxed) -
                                                            fade.fadingPass->position.load(std::memory_order_relaxed),
                                                        0, fadingFrames)
                                           : 0;

        for (int c = 0; c < numChannels; ++c)
        {
            wetPointers[static_cast<size_t>(c)] = wet[c] + start;
            auto* samples = fading.samplePointers[static_cast<size_t>(c)];
            std::copy(wet[c] + start, wet[c] + start + fadingFrames, samples);
            std::fill(samples + left, samples + fadingFrames, 0.0f);
        }

        if (isPrepared())
            doppler.write(wetPointers.data(), std::min(numChannels, numLines), count);

        motionStage(pass, settings, wetPointers.data(), numChannels, count, hostTempo);

        if (fadingFrames <= 0)
            continue;

        motionStage(*fade.fadingPass, settings, fading.samplePointers.data(), numChannels, left, hostTempo);
        const auto length = static_cast<float>(fade.length);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = wetPointers[static_cast<size_t>(c)];
            const auto* old = fading.samplePointers[static_cast<size_t>(c)];

            for (int i = 0; i < fadingFrames; ++i)
                samples[i] = fade::blend(old[i], samples[i], fade::weight(static_cast<float>(fade.done + i), length));
        }

        fade.done += fadingFrames;
    }
}

void StereoRenderer::rest(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent)
{
    // Nothing of the pass is heard, so the knobs need no glide.
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    const auto lines = std::clamp(numChannels, 0, numLines);

    if (isPrepared())
    {
        startPlaying();
        doppler.write(wet, lines, numSamples);
    }

    for (int c = 0; c < numChannels; ++c)
        std::fill(wet[c], wet[c] + std::max(numSamples, 0), 0.0f);

    if (lines > 0)
        reverb.process(nullptr, nullptr, wet[0], lines > 1 ? wet[1] : nullptr, numSamples);
}

void StereoRenderer::stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent)
{
    // Nothing is heard of the knobs while stopped, so they need no glide.
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    wasPlaying = false;
    numChannels = std::clamp(numChannels, 0, numLines);

    if (numChannels > 0)
        reverb.process(nullptr, nullptr, wet[0], numChannels > 1 ? wet[1] : nullptr, numSamples);
}

void StereoRenderer::newPassLength(int passLength)
{
    lengthOfPass = passLength;
    nearestOfFlight = nearestTarget;
    const auto d0 = nearestOfFlight;
    const auto samples = static_cast<double>(passLength);
    inversePassLength = 1.0 / samples;

    // The sound heard at the pass start has come the furthest. Long passes would need longer
    // delays than the line holds: there the source flies more slowly, just slowly enough.
    fullSpeed = fittingSpeed(samples, d0, doppler.maxDelaySamples());

    // The knobs glide so that they bend the delay by little; the nearest distance glides as Pitch does.
    const auto glides = flightGlides(samples, fullSpeed, nearest);
    pitchStep = glides.pitchStep;
    nearestStep = glides.nearestStep;
}

void StereoRenderer::setCourse(const Course& course)
{
    nearestTarget = std::clamp(course.nearest(), 0.001, 10.0);

    if (!wasPlaying)
        nearest = nearestTarget;
}

void StereoRenderer::computeControls(int numFrames, float pitchTarget, float verbTarget)
{
    if (numFrames <= 0)
        return;

    const auto first = clock.front(), last = clock[static_cast<size_t>(numFrames - 1)];
    const auto onePass = first.passLength == last.passLength && last.n - first.n == numFrames - 1;

    // Mostly the run lies within one pass and the knobs are at rest: then the frames share
    // everything but their place in the pass.
    if (onePass && pitchAmount == pitchTarget && verbAmount == verbTarget && nearest == nearestTarget)
    {
        if (first.passLength != lengthOfPass || nearestOfFlight != nearestTarget)
            newPassLength(first.passLength);

        computeSteadyControls(first.n, numFrames);
    }
    else
    {
        computeGlidingControls(numFrames, pitchTarget, verbTarget);
    }
}

// The frames' controls straight from their place in the pass, by the same law as the gliding ones.
void StereoRenderer::computeSteadyControls(int firstFrame, int numFrames)
{
    const auto flight =
        flightAt(fullSpeed * static_cast<double>(pitchAmount), static_cast<double>(lengthOfPass), nearest);
    const auto verb = verbAmount;
    const auto sendScale = laws::sendScaleAt(nearest);
    const auto length = lengthOfPass;
    const auto inverse = inversePassLength;
    const auto edgeLength = edgeFade;
    const auto airDepth = farAirDepth;
    auto* const delay = delays.data();
    auto* const airs = air.data();
    auto* const sends = send.data();

    simd::forEachBatch(0, numFrames,
                       [=](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const auto n = firstFrame + i;
                           const auto lanes = flight.template inLanes<F>();
                           cuesAt<F>(coursePosition<F>(n, inverse), lanes, F(verb),
                                     edgeWeight<F>(simd::lanes<F>(n), length, edgeLength), airDepth, F(sendScale),
                                     delay + i, airs + i, sends + i);
                       });
}

void StereoRenderer::computeGlidingControls(int numFrames, float pitchTarget, float verbTarget)
{
    // Frame by frame while the knobs glide or a pass ends within the run.
    for (int i = 0; i < numFrames; ++i)
    {
        const auto frame = clock[static_cast<size_t>(i)];

        if (frame.passLength != lengthOfPass || nearestOfFlight != nearestTarget)
            newPassLength(frame.passLength);

        if (nearest != nearestTarget)
            nearest = approach(nearest, nearestTarget, nearestStep);

        if (pitchAmount != pitchTarget)
            pitchAmount = approach(pitchAmount, pitchTarget, pitchStep);

        if (verbAmount != verbTarget)
            verbAmount = approach(verbAmount, verbTarget, verbStep);

        placeFrame(i, frame);
    }

    applyLaw(numFrames, delays.data(), air.data(), send.data());
}

// Frame i's place in its flight, with the knobs where they stand now.
void StereoRenderer::placeFrame(int i, FrameClock frame)
{
    const auto k = static_cast<size_t>(i);
    const auto flight =
        flightAt(fullSpeed * static_cast<double>(pitchAmount), static_cast<double>(lengthOfPass), nearest);
    position[k] = coursePosition<float>(frame.n, inversePassLength);
    speedNow[k] = flight.speed;
    scaleNow[k] = flight.scale;
    spreadNow[k] = flight.spread;
    nearestNow[k] = flight.nearest;
    sendScaleNow[k] = laws::sendScaleAt(flight.nearest);
    verbNow[k] = verbAmount;
    // The send falls silent at the pass boundaries with the motion's own fades, where the
    // delay jumps from the end of one pass's flight to the start of the next's.
    edge[k] = edgeWeight<float>(frame.n, frame.passLength, edgeFade);
}

// The cues of the frames placeFrame placed.
void StereoRenderer::applyLaw(int numFrames, double* delayOut, float* airOut, float* sendOut)
{
    const auto airDepth = farAirDepth;

    simd::forEachBatch(0, numFrames,
                       [&](auto f, int i) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const Flight<simd::Wide<F>> flight { simd::loadWide<F>(speedNow.data() + i),
                                                                simd::loadWide<F>(scaleNow.data() + i),
                                                                simd::loadWide<F>(spreadNow.data() + i),
                                                                simd::loadWide<F>(nearestNow.data() + i) };
                           cuesAt<F>(simd::loadWide<F>(position.data() + i), flight, simd::load<F>(verbNow.data() + i),
                                     simd::load<F>(edge.data() + i), airDepth, simd::load<F>(sendScaleNow.data() + i),
                                     delayOut + i, airOut + i, sendOut + i);
                       });
}

void StereoRenderer::shapeDirectAndSends(float* const* wet, int numChannels, int numFrames)
{
    filterAirAndSend(wet, numChannels, numFrames, framesShaped & 3u,
                     { air.data(), send.data(), keep.data(), gainPointers.data(), airState.data(), groupSum.data(),
                       groupProduct.data(), sendLeft.data(), sendRight.data() });
    framesShaped += static_cast<unsigned>(numFrames);
}

// The controls of frames at given places in their passes, with the knobs where they stand now:
// for the pass that fades out, which must not move the knobs' glides a second time.
void StereoRenderer::computeControlsAt(const FrameClock* frames, int numFrames, double* delayOut, float* airOut,
                                       float* sendOut)
{
    for (int i = 0; i < numFrames; ++i)
    {
        if (frames[i].passLength != lengthOfPass)
            newPassLength(frames[i].passLength);

        placeFrame(i, frames[i]);
    }

    applyLaw(numFrames, delayOut, airOut, sendOut);
}

double StereoRenderer::tailSeconds()
{
    return DopplerDelay::longestDelaySeconds + DistanceReverb::tailSeconds;
}

std::size_t StereoRenderer::memoryBytes() const
{
    const auto floats = gains.size() + air.size() + keep.size() + send.size() + sendLeft.size() + sendRight.size() +
                        airState.size() + groupSum.size() + groupProduct.size() + verbNow.size() + edge.size() +
                        sendScaleNow.size();
    const auto doubles =
        delays.size() + position.size() + speedNow.size() + scaleNow.size() + spreadNow.size() + nearestNow.size();
    const auto fadingFloats = fading.gains.size() + fading.samples.size() + fading.air.size() + fading.send.size() +
                              fading.sendLeft.size() + fading.sendRight.size() + fading.airState.size() +
                              fading.groupSum.size() + fading.groupProduct.size();
    return doppler.memoryBytes() + reverb.memoryBytes() + (floats + fadingFloats) * sizeof(float) +
           (doubles + fading.delays.size()) * sizeof(double) +
           (clock.size() + fading.clock.size()) * sizeof(FrameClock) +
           (gainPointers.size() + wetPointers.size() + fading.gainPointers.size() + fading.samplePointers.size()) *
               sizeof(float*);
}
} // namespace flyvane
