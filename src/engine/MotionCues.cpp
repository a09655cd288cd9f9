#include "MotionCues.h"
#include "Simd.h"

#include "CrossFader.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
// A knob position in percent as an amount from 0 to 1; anything unreadable is 0.
float amountOf(float percent)
{
    return percent > 0.0f ? std::min(percent / 100.0f, 1.0f) : 0.0f;
}

float approach(float value, float target, float step)
{
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

float finiteOrZero(float x)
{
    return x - x == 0.0f ? x : 0.0f;
}

double extraDistanceAt(double x)
{
    return std::sqrt(nearestDistance * nearestDistance + x * x) - nearestDistance;
}

// extraDistanceAt over an array, in place; two at a time where the processor can.
void extraDistances(double* x, int count)
{
    int i = 0;

#if FLYVANE_SSE2
    const auto nearest = _mm_set1_pd(nearestDistance);
    const auto nearest2 = _mm_set1_pd(nearestDistance * nearestDistance);

    for (; i + 2 <= count; i += 2)
    {
        const auto v = _mm_loadu_pd(x + i);
        _mm_storeu_pd(x + i, _mm_sub_pd(_mm_sqrt_pd(_mm_add_pd(nearest2, _mm_mul_pd(v, v))), nearest));
    }
#endif

    for (; i < count; ++i)
        x[i] = extraDistanceAt(x[i]);
}
} // namespace

void MotionCues::prepare(double sampleRate, int numChannels, float pitchPercent, float verbPercent)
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
    depthNow.assign(frames, 0.0);
    verbNow.assign(frames, 0.0f);
    edge.assign(frames, 0.0f);
    air.assign(frames, 1.0f);
    keep.assign(frames, 0.0f);
    send.assign(frames, 0.0f);
    sendLeft.assign(frames, 0.0f);
    sendRight.assign(frames, 0.0f);
    airState.assign(lines, 0.0f);
    gainPointers.assign(lines, nullptr);
    wetPointers.assign(lines, nullptr);

    for (size_t c = 0; c < lines; ++c)
        gainPointers[c] = gains.data() + c * frames;

    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    verbStep = static_cast<float>(1.0 / std::max(verbGlideSeconds * sampleRate, 1.0));
    lengthOfPass = 0;
    wasPlaying = false;
    framesShaped = 0;
    groupLeft = groupRight = groupCarry = 0.0f;

    const auto fadeLength = std::max(static_cast<double>(CrossFader::defaultFadeSeconds) * sampleRate, 1.0);
    inverseFadeLength = static_cast<float>(1.0 / fadeLength);

    // The one-pole's coefficient, 1 when it lets everything through, falls by farAirDepth to its
    // value at the far cutoff.
    const auto cutoff = std::min(farCutoffHz, 0.45 * sampleRate);
    farAirDepth = static_cast<float>(std::exp(-2.0 * 3.141592653589793 * cutoff / sampleRate));
}

bool MotionCues::isPrepared() const
{
    return doppler.isPrepared() && reverb.isPrepared();
}

bool MotionCues::shapesTheSound(float pitchPercent, float verbPercent) const
{
    if (!isPrepared())
        return false;

    return amountOf(pitchPercent) > 0.0f || pitchAmount > 0.0f || amountOf(verbPercent) > 0.0f || verbAmount > 0.0f ||
           reverb.isRinging();
}

void MotionCues::startPlaying()
{
    // Whatever the delay heard before the transport stopped belongs to another place in the song.
    if (!wasPlaying)
        doppler.forgetHistory();

    wasPlaying = true;
}

void MotionCues::play(Engine& engine, float* const* wet, int numChannels, int numSamples, float hostTempo,
                      float pitchPercent, float verbPercent)
{
    numChannels = std::clamp(numChannels, 0, numLines);
    startPlaying();

    const auto pitchTarget = amountOf(pitchPercent);
    const auto verbTarget = amountOf(verbPercent);

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            std::fill(gainPointers[static_cast<size_t>(c)], gainPointers[static_cast<size_t>(c)] + count, 1.0f);
            wetPointers[static_cast<size_t>(c)] = wet[c] + start;
        }

        // The motion stage works on gains of one, so that its gains can follow the delay.
        motionStage(engine, gainPointers.data(), numChannels, count, hostTempo, clock.data());

        const auto delayHeard = pitchAmount > 0.0f || pitchTarget > 0.0f;
        computeControls(count, pitchTarget, verbTarget);

        if (delayHeard)
            doppler.process(wetPointers.data(), numChannels, delays.data(), count);
        else
            doppler.write(wetPointers.data(), numChannels, count);

        shapeDirectAndSends(wetPointers.data(), numChannels, count);

        if (numChannels > 0)
            reverb.process(sendLeft.data(), numChannels > 1 ? sendRight.data() : sendLeft.data(), wetPointers[0],
                           numChannels > 1 ? wetPointers[1] : nullptr, count);
    }
}

void MotionCues::playUnshaped(const float* const* wet, int numChannels, int numSamples)
{
    if (!isPrepared())
        return;

    startPlaying();
    doppler.write(wet, std::clamp(numChannels, 0, numLines), numSamples);
}

void MotionCues::stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent)
{
    // Nothing is heard of the knobs while stopped, so they need no glide.
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    wasPlaying = false;
    numChannels = std::clamp(numChannels, 0, numLines);

    if (numChannels > 0)
        reverb.process(nullptr, nullptr, wet[0], numChannels > 1 ? wet[1] : nullptr, numSamples);
}

void MotionCues::newPassLength(int passLength)
{
    lengthOfPass = passLength;
    inversePassLength = 1.0 / static_cast<double>(passLength);

    // Long passes would need longer delays than the line holds: the whole curve is scaled down
    // so that its ends just fit, and keeps its shape.
    depth = std::min(fastestSpeed * static_cast<double>(passLength), doppler.maxDelaySamples() / extraDistanceAtEnds);

    const auto deepest = depth * extraDistanceAtEnds;
    pitchStep = deepest > largestBend ? static_cast<float>(largestBend / deepest) : 1.0f;
}

void MotionCues::computeControls(int numFrames, float pitchTarget, float verbTarget)
{
    if (numFrames <= 0)
        return;

    const auto first = clock.front(), last = clock[static_cast<size_t>(numFrames - 1)];
    const auto onePass = first.passLength == last.passLength && last.n - first.n == numFrames - 1;

    // Mostly the run lies within one pass and the knobs are at rest: then the frames share
    // everything but their place in the pass.
    if (onePass && pitchAmount == pitchTarget && verbAmount == verbTarget)
    {
        if (first.passLength != lengthOfPass)
            newPassLength(first.passLength);

        computeSteadyControls(first.n, numFrames);
    }
    else
    {
        computeGlidingControls(numFrames, pitchTarget, verbTarget);
        computeFrameControls(numFrames);
    }
}

// The frames' controls straight from their place in the pass, with the same arithmetic as the
// gliding path's two steps.
void MotionCues::computeSteadyControls(int firstFrame, int numFrames)
{
    const auto pitchDepth = depth * static_cast<double>(pitchAmount);
    const auto verbNowHere = verbAmount;
    const auto sendAmount = verbNowHere * fullSend;
    const auto airDepth = farAirDepth;
    const auto length = lengthOfPass;
    const auto inverse = inversePassLength;
    const auto fadeScale = inverseFadeLength;
    constexpr auto perEnds = 1.0 / extraDistanceAtEnds;
    auto* __restrict delay = delays.data();
    auto* __restrict airs = air.data();
    auto* __restrict sends = send.data();
    int i = 0;

#if FLYVANE_SSE2
    const auto nearest = _mm_set1_pd(nearestDistance);
    const auto nearest2 = _mm_set1_pd(nearestDistance * nearestDistance);
    const auto inverse2 = _mm_set1_pd(inverse);
    const auto half = _mm_set1_pd(0.5);
    const auto scaleToEnds = _mm_set1_pd(perEnds);
    const auto pitchDepth2 = _mm_set1_pd(pitchDepth);
    const auto one = _mm_set1_ps(1.0f);
    const auto verb4 = _mm_set1_ps(verbNowHere);
    const auto airDepth4 = _mm_set1_ps(airDepth);
    const auto send4 = _mm_set1_ps(sendAmount);
    const auto fade4 = _mm_set1_ps(fadeScale);
    const auto length4 = _mm_set1_epi32(length);
    const auto steps = _mm_setr_epi32(0, 1, 2, 3);

    // Two frames per double register, four per float one.
    const auto extraDistance = [&](__m128i frames)
    {
        const auto x = _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(frames), inverse2), half);
        return _mm_sub_pd(_mm_sqrt_pd(_mm_add_pd(nearest2, _mm_mul_pd(x, x))), nearest);
    };

    for (; i + 4 <= numFrames; i += 4)
    {
        const auto frames = _mm_add_epi32(_mm_set1_epi32(firstFrame + i), steps);
        const auto extra01 = extraDistance(frames);
        const auto extra23 = extraDistance(_mm_shuffle_epi32(frames, 0x4e));
        _mm_storeu_pd(delay + i, _mm_mul_pd(pitchDepth2, extra01));
        _mm_storeu_pd(delay + i + 2, _mm_mul_pd(pitchDepth2, extra23));

        const auto distance = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(extra01, scaleToEnds)),
                                            _mm_cvtpd_ps(_mm_mul_pd(extra23, scaleToEnds)));
        _mm_storeu_ps(airs + i, _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(verb4, distance), airDepth4)));

        const auto fromEnd = _mm_min_ps(_mm_cvtepi32_ps(frames), _mm_cvtepi32_ps(_mm_sub_epi32(length4, frames)));
        const auto edges = _mm_min_ps(_mm_mul_ps(fromEnd, fade4), one);
        _mm_storeu_ps(sends + i, _mm_mul_ps(send4, edges));
    }
#endif

    for (; i < numFrames; ++i)
    {
        const auto n = firstFrame + i;
        const auto extra = extraDistanceAt(static_cast<double>(n) * inverse - 0.5);
        delay[i] = pitchDepth * extra;
        airs[i] = 1.0f - verbNowHere * static_cast<float>(extra * perEnds) * airDepth;
        sends[i] =
            sendAmount * std::min(std::min(static_cast<float>(n), static_cast<float>(length - n)) * fadeScale, 1.0f);
    }
}

void MotionCues::computeGlidingControls(int numFrames, float pitchTarget, float verbTarget)
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto frame = clock[static_cast<size_t>(i)];
        const auto k = static_cast<size_t>(i);

        if (frame.passLength != lengthOfPass)
            newPassLength(frame.passLength);

        if (pitchAmount != pitchTarget)
            pitchAmount = approach(pitchAmount, pitchTarget, pitchStep);

        if (verbAmount != verbTarget)
            verbAmount = approach(verbAmount, verbTarget, verbStep);

        position[k] = static_cast<double>(frame.n) * inversePassLength - 0.5;
        depthNow[k] = depth * static_cast<double>(pitchAmount);
        verbNow[k] = verbAmount;
        // The send falls silent at the pass boundaries with the motion's own fades, where the
        // delay may jump to a new pass length.
        edge[k] = std::min(static_cast<float>(std::min(frame.n, frame.passLength - frame.n)) * inverseFadeLength, 1.0f);
    }
}

void MotionCues::computeFrameControls(int numFrames)
{
    const auto airDepth = farAirDepth;
    const auto sendScale = fullSend;
    const auto* __restrict x = position.data();
    const auto* __restrict depths = depthNow.data();
    const auto* __restrict verbs = verbNow.data();
    const auto* __restrict edges = edge.data();
    auto* __restrict delay = delays.data();
    auto* __restrict airs = air.data();
    auto* __restrict sends = send.data();
    constexpr auto perEnds = 1.0 / extraDistanceAtEnds;

    extraDistances(position.data(), numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto extra = x[i];
        delay[i] = depths[i] * extra;

        // The air closes with distance, from open at mid-pass to the far cutoff at the ends.
        airs[i] = 1.0f - verbs[i] * static_cast<float>(extra * perEnds) * airDepth;
        sends[i] = verbs[i] * sendScale * edges[i];
    }
}

void MotionCues::shapeDirectAndSends(float* const* wet, int numChannels, int numFrames)
{
    // The air's one-pole as a * x + (1 - a) * y: exact for a = 1, and a short dependency chain.
    const auto shape = [this, numFrames](float* samples, const float* motion, float* sends, float& state)
    {
        auto y = state;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const auto x = finiteOrZero(samples[i]);

            if (sends != nullptr)
                sends[k] = x * send[k];

            y = air[k] * x + (1.0f - air[k]) * y;
            samples[i] = y * motion[i];
        }

        state = y;
    };

    if (numChannels >= 2)
    {
        auto y = airState[0], z = airState[1];
        auto* left = wet[0];
        auto* right = wet[1];
        const auto* __restrict leftGains = gainPointers[0];
        const auto* __restrict rightGains = gainPointers[1];

        const auto* __restrict a = air.data();
        const auto* __restrict amount = send.data();
        auto* __restrict toLeft = sendLeft.data();
        auto* __restrict toRight = sendRight.data();
        auto* __restrict l = left;
        auto* __restrict r = right;
        auto* __restrict kept = keep.data();
        int i = 0;

        // Everything but the filters' recursion four frames at a time: the sends, and the
        // filters' a * x, which they add to (1 - a) * y. Left in place of the input.
#if FLYVANE_SSE2
        const auto zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);

        for (; i + 4 <= numFrames; i += 4)
        {
            const auto xs = _mm_loadu_ps(l + i), ws = _mm_loadu_ps(r + i);
            const auto x = _mm_and_ps(xs, _mm_cmpeq_ps(_mm_sub_ps(xs, xs), zero));
            const auto w = _mm_and_ps(ws, _mm_cmpeq_ps(_mm_sub_ps(ws, ws), zero));
            const auto g = _mm_loadu_ps(amount + i), airs = _mm_loadu_ps(a + i);
            _mm_storeu_ps(toLeft + i, _mm_mul_ps(x, g));
            _mm_storeu_ps(toRight + i, _mm_mul_ps(w, g));
            _mm_storeu_ps(l + i, _mm_mul_ps(airs, x));
            _mm_storeu_ps(r + i, _mm_mul_ps(airs, w));
            _mm_storeu_ps(kept + i, _mm_sub_ps(one, airs));
        }
#endif

        for (; i < numFrames; ++i)
        {
            const auto x = finiteOrZero(l[i]), w = finiteOrZero(r[i]);
            toLeft[i] = x * amount[i];
            toRight[i] = w * amount[i];
            l[i] = a[i] * x;
            r[i] = a[i] * w;
            kept[i] = 1.0f - a[i];
        }

        // Both sides in one loop, so that their filters' chains overlap. In groups of four frames
        // the filters reach each frame from the state before the group, y[k] = q[k] + p[k] y,
        // which shortens the chain from one multiply and add per frame to one per group. The
        // groups sit at fixed places in the stream of frames, and a group cut by the end of a run
        // carries its q and p over, so the blocks change no sample.
        auto q = groupLeft, s = groupRight, p = groupCarry;
        auto phase = framesShaped & 3u;

        const auto frameStep = [&](int k)
        {
            const auto b = kept[k];

            if (phase == 0)
            {
                q = l[k];
                s = r[k];
                p = b;
            }
            else
            {
                q = l[k] + b * q;
                s = r[k] + b * s;
                p = b * p;
            }

            const auto yk = q + p * y, zk = s + p * z;
            l[k] = yk * leftGains[k];
            r[k] = zk * rightGains[k];

            if (++phase == 4)
            {
                phase = 0;
                y = yk;
                z = zk;
            }
        };

        for (i = 0; i < numFrames && phase != 0; ++i)
            frameStep(i);

        for (; i + 4 <= numFrames; i += 4)
        {
            const auto b0 = kept[i], b1 = kept[i + 1], b2 = kept[i + 2], b3 = kept[i + 3];
            const auto p1 = b1 * b0, p2 = b2 * p1, p3 = b3 * p2;
            const auto q1 = l[i + 1] + b1 * l[i], q2 = l[i + 2] + b2 * q1, q3 = l[i + 3] + b3 * q2;
            const auto s1 = r[i + 1] + b1 * r[i], s2 = r[i + 2] + b2 * s1, s3 = r[i + 3] + b3 * s2;

            l[i] = (l[i] + b0 * y) * leftGains[i];
            l[i + 1] = (q1 + p1 * y) * leftGains[i + 1];
            l[i + 2] = (q2 + p2 * y) * leftGains[i + 2];
            r[i] = (r[i] + b0 * z) * rightGains[i];
            r[i + 1] = (s1 + p1 * z) * rightGains[i + 1];
            r[i + 2] = (s2 + p2 * z) * rightGains[i + 2];
            y = q3 + p3 * y;
            z = s3 + p3 * z;
            l[i + 3] = y * leftGains[i + 3];
            r[i + 3] = z * rightGains[i + 3];
        }

        for (; i < numFrames; ++i)
            frameStep(i);

        airState[0] = y;
        airState[1] = z;
        groupLeft = q;
        groupRight = s;
        groupCarry = p;
    }
    else if (numChannels == 1)
    {
        shape(wet[0], gainPointers[0], sendLeft.data(), airState[0]);
    }

    // Channels beyond a stereo pair get the air but send nothing.
    for (int c = 2; c < numChannels; ++c)
        shape(wet[c], gainPointers[static_cast<size_t>(c)], nullptr, airState[static_cast<size_t>(c)]);

    framesShaped += static_cast<unsigned>(numFrames);
}

double MotionCues::tailSeconds()
{
    return DopplerDelay::longestDelaySeconds + DistanceReverb::tailSeconds;
}

std::size_t MotionCues::memoryBytes() const
{
    const auto floats = gains.size() + air.size() + keep.size() + send.size() + sendLeft.size() + sendRight.size() +
                        airState.size() + verbNow.size() + edge.size();
    const auto doubles = delays.size() + position.size() + depthNow.size();
    return doppler.memoryBytes() + reverb.memoryBytes() + floats * sizeof(float) + doubles * sizeof(double) +
           clock.size() * sizeof(FrameClock) + (gainPointers.size() + wetPointers.size()) * sizeof(float*);
}
} // namespace flyvane
