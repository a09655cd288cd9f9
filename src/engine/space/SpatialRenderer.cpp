/*
 * Renders a mono source, the mean of the inputs, through a Doppler delay line, a one-pole air
 * filter and a per-frame level, then places it in the output format and adds a reverb fed by a
 * per-frame send. play works in runs of at most runFrames: it mixes the source, clears the wet
 * buffers, glides the Pitch, Verb and nearest-distance controls, then renders the running pass
 * and, during a crossfade, the fading pass into the same outputs before the reverb. Only the
 * running pass writes the delay line; the fading pass rereads the run just written. rest keeps
 * feeding the line with no pass, and stop lays out the dry signal instead.
 */
#include "space/SpatialRenderer.h"
#include "course/DistanceLaws.h"
#include "dsp/CrossFader.h"
#include "dsp/Knobs.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"
#include "passes/LevelLaw.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
using knobs::amountOf;
using knobs::approach;
} // namespace

void SpatialRenderer::prepare(double sampleRate, const SpatialOutput& output, int numInputs, float pitchPercent,
                              float verbPercent, int earTaps)
{
    // Rates below 1 become 1, and so does NaN, which fails the comparison; huge rates are capped.
    // This keeps the steps and lengths worked out from the rate below finite.
    rate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e12) : 1.0;
    format = output;
    // At least one input, and no more than the delay line takes in one run; mixSource clamps to
    // this again.
    inputs = std::clamp(numInputs, 1, DopplerDelay::maxRunChannels);

    // The line carries only the mono source, so it has one channel.
    doppler.prepare(rate, 1);
    reverb.prepare(rate);

    // The diffuse field follows the output. Mono, stereo and binaural take the stereo field,
    // though reverbInto passes a field only for speakers and Ambisonics.
    if (format.kind == SpatialOutput::Kind::speakers)
    {
        field = DiffuseField::forSpeakers(format.speakers);
        panner = SpeakerPanner(format.speakers);
    }
    else if (format.kind == SpatialOutput::Kind::ambisonic)
    {
        field = DiffuseField::forAmbisonics(format.order);
        encoder = AmbisonicEncoder(format.order);
    }
    else
    {
        field = DiffuseField::stereo();
    }

    const auto frames = static_cast<std::size_t>(runFrames);

    // Every per-run buffer holds runFrames values, and play, rest and stop cut each block into
    // runs no longer than that.
    for (auto* v : { &source, &distances, &levels, &fadingLevels, &pitchNow, &verbNow, &nearestNow, &gain, &air,
                     &sendAmount, &sends, &earLeft, &earRight, &x, &y, &z })
        v->assign(frames, 0.0f);

    clock.assign(frames, {});
    fadingClock.assign(frames, {});
    delayLeft.assign(frames, 0.0);
    delayRight.assign(frames, 0.0);
    outputPointers.assign(static_cast<std::size_t>(std::max(format.numChannels(), 2)), nullptr);

    dry.prepare(format, inputs, runFrames);
    // Both passes start from a fresh Listener, whose flightLength of 0 makes its first frame work
    // the flight out; the ear filters then get at least 8 taps.
    running = {};
    fading = {};
    running.ears.prepare(std::max(earTaps, 8));
    fading.ears.prepare(std::max(earTaps, 8));
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    // The Verb glide moves 1/(verbGlideSeconds·rate) per frame, at most 1. For example, with 0.05
    // s at 48000 Hz that is 1/2400 per frame.
    verbStep = static_cast<float>(1.0 / std::max(knobs::verbGlideSeconds * rate, 1.0));
    // After prepare the nearest distance starts at the course's own, with no glide.
    nearest = course.nearest();
    wasPlaying = false;

    edgeFade = laws::edgeFadeLength(rate);
    farAirDepth = laws::farAirDepth(rate);
    prepared = true;
}

void SpatialRenderer::setCourse(const Course& newCourse)
{
    course = newCourse;

    // While playing, the nearest distance glides to the new course's value in glideControls; only
    // when not playing does it jump straight there.
    if (!wasPlaying)
        nearest = course.nearest();
}

void SpatialRenderer::setFadesAtEnds(bool fades)
{
    fadesAtEnds = fades;
}

void SpatialRenderer::setHrtf(const HrtfSet* set)
{
    hrtf = set;
}

void SpatialRenderer::startPlaying()
{
    // History is forgotten only on the first run after a stop or restart, not on every block.
    if (!wasPlaying)
        doppler.forgetHistory();

    wasPlaying = true;
}

// The source is the mean of the input channels, with anything not finite silenced.
int SpatialRenderer::mixSource(float* const* wet, int numChannels, int first, int count)
{
    // Channels beyond the prepared input count are ignored. With no channels the scale is 0 and
    // the source is silence; for example, inputs of 0.5 and NaN give 0.25.
    const auto channels = std::clamp(std::min(numChannels, inputs), 0, DopplerDelay::maxRunChannels);
    const auto scale = channels > 0 ? 1.0f / static_cast<float>(channels) : 0.0f;
    auto* const mixed = source.data();

    simd::forEachBatch(0, count,
                       [&](auto f, int k) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           auto sum = F(0.0f);

                           for (int c = 0; c < channels; ++c)
                               sum += simd::finiteOrZero(simd::load<F>(wet[c] + first + k));

                           simd::store(mixed + k, F(sum * scale));
                       });

    return channels;
}

void SpatialRenderer::silence(float* const* wet, int numChannels, int first, int count) const
{
    for (int c = 0; c < numChannels; ++c)
        std::fill(wet[c] + first, wet[c] + first + count, 0.0f);
}

void SpatialRenderer::glideControls(int count, float pitchTarget, float verbTarget)
{
    // The target distance is read from the course on every run. Each control then moves toward its
    // target by its own step per frame, and the value at each frame is stored for the first count
    // frames.
    const auto target = course.nearest();

    // Mostly the knobs are at rest.
    if (pitchAmount == pitchTarget && verbAmount == verbTarget && nearest == target)
    {
        // At rest every frame gets the held value, with no per-frame stepping.
        std::fill(pitchNow.begin(), pitchNow.begin() + count, pitchAmount);
        std::fill(verbNow.begin(), verbNow.begin() + count, verbAmount);
        std::fill(nearestNow.begin(), nearestNow.begin() + count, static_cast<float>(nearest));
        return;
    }

    for (int k = 0; k < count; ++k)
    {
        const auto i = static_cast<std::size_t>(k);

        if (pitchAmount != pitchTarget)
            pitchAmount = approach(pitchAmount, pitchTarget, pitchStep);

        if (verbAmount != verbTarget)
            verbAmount = approach(verbAmount, verbTarget, verbStep);

        // nearest glides as a double by nearestStep and is stored per frame as a float.
        if (nearest != target)
            nearest = approach(nearest, target, nearestStep);

        pitchNow[i] = pitchAmount;
        verbNow[i] = verbAmount;
        nearestNow[i] = static_cast<float>(nearest);
    }
}

void SpatialRenderer::renderPass(Listener& listener, const PassFrames& pass, bool writesTheLine, float* const* outputs)
{
    // This runs before anything below reads the per-frame buffers for this pass's frames.
    placePass(listener, pass);

    const auto count = pass.count;
    auto* left = earLeft.data();
    auto* right = earRight.data();

    // Only the running pass writes the source into the line; the fading pass rereads that same run
    // at its own delays, so the line moves on once per run.
    if (writesTheLine)
    {
        std::copy(source.begin(), source.begin() + count, earLeft.begin());
        doppler.process(&left, 1, delayLeft.data(), count);
    }
    else
    {
        doppler.readLastRunAgain(&left, 1, delayLeft.data(), count);
    }

    const auto binaural = format.kind == SpatialOutput::Kind::binaural;

    // Binaural output reads the line a second time, at the right ear's delays.
    if (binaural)
        doppler.readLastRunAgain(&right, 1, delayRight.data(), count);

    // The air's one-pole, then the level; the send hears the air's output (the left ear's when
    // there are two). The two ears go side by side, so that their poles run at once.
    auto stateLeft = listener.air[0], stateRight = listener.air[1];

    for (int k = 0; k < count; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        const auto a = air[i];
        // Non-finite input counts as 0. For example, with a = 0.5, an input of 1 and a state of 0,
        // the output is 0.5, then 0.75 on the next frame.
        stateLeft = a * simd::finiteOrZero(left[k]) + (1.0f - a) * stateLeft;
        // The send adds up over both passes; play zeroes it at the start of each run.
        sends[i] += stateLeft * sendAmount[i];
        left[k] = stateLeft * gain[i];

        if (binaural)
        {
            stateRight = a * simd::finiteOrZero(right[k]) + (1.0f - a) * stateRight;
            right[k] = stateRight * gain[i];
        }
    }

    // The filter states carry over to this pass's next run.
    listener.air = { stateLeft, stateRight };

    addOutput(listener, count, outputs);
}

void SpatialRenderer::addOutput(Listener& listener, int count, float* const* outputs)
{
    const DirectionRun directions { x.data(), y.data(), z.data() };

    switch (format.kind)
    {
    case SpatialOutput::Kind::mono:
        for (int k = 0; k < count; ++k)
            outputs[0][k] += earLeft[static_cast<std::size_t>(k)];
        break;

    case SpatialOutput::Kind::stereo:
        // The side the source is on stays at full gain; the other falls to nothing at the side.
        for (int k = 0; k < count; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            const auto side = y[i];
            // For example, a side of 0.5 gives a left gain of 1 and a right gain of 0.5, and a
            // side of -1 gives left 0 and right 1.
            outputs[0][k] += earLeft[i] * std::min(1.0f, 1.0f + side);
            outputs[1][k] += earLeft[i] * std::min(1.0f, 1.0f - side);
        }
        break;

    case SpatialOutput::Kind::binaural:
        if (hrtf != nullptr)
        {
            listener.ears.process(*hrtf, earLeft.data(), earRight.data(), directions, outputs[0], outputs[1], count);
            break;
        }

        // Without an HRTF set, the two delayed, filtered ears go straight to the two outputs.
        for (int k = 0; k < count; ++k)
        {
            outputs[0][k] += earLeft[static_cast<std::size_t>(k)];
            outputs[1][k] += earRight[static_cast<std::size_t>(k)];
        }
        break;

    case SpatialOutput::Kind::speakers:
        panner.addPanned(earLeft.data(), directions, outputs, count);
        break;

    case SpatialOutput::Kind::ambisonic:
        encoder.addEncoded(earLeft.data(), directions, outputs, count);
        break;
    }
}

void SpatialRenderer::reverbInto(float* const* outputs, const float* sendSignal, int count)
{
    // Speakers and Ambisonics spread the reverb through the diffuse field. The other formats take
    // one or two channels, with null for the second when there is only one. rest and stop pass a
    // null send.
    if (format.kind == SpatialOutput::Kind::speakers || format.kind == SpatialOutput::Kind::ambisonic)
        reverb.process(sendSignal, sendSignal, outputs, field, count);
    else
        reverb.process(sendSignal, sendSignal, outputs[0], format.numChannels() > 1 ? outputs[1] : nullptr, count);
}

void SpatialRenderer::play(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
                           float hostTempo, float pitchPercent, float verbPercent, const Crossfade* crossfade)
{
    // The wet buffer must hold at least the output's channels; otherwise nothing is written.
    if (!prepared || numChannels < format.numChannels())
        return;

    startPlaying();
    const auto pitchTarget = amountOf(pitchPercent);
    const auto verbTarget = amountOf(verbPercent);
    // The crossfade is copied so fade.done can advance run by run within this block. With no
    // fading pass it stays empty and only the running pass plays.
    auto fade = crossfade != nullptr && crossfade->fadingPass != nullptr ? *crossfade : Crossfade {};
    const auto channels = format.numChannels();
    orbitDepthDb = depthDb(settings.vol);

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);

        for (int c = 0; c < channels; ++c)
            outputPointers[static_cast<std::size_t>(c)] = wet[c] + start;

        // The source must be mixed before the wet channels are cleared, because the outputs point
        // into those same buffers.
        mixSource(wet, numChannels, start, count);
        silence(wet, channels, start, count);
        glideControls(count, pitchTarget, verbTarget);
        std::fill(sends.begin(), sends.begin() + count, 0.0f);

        // These are the frames still in the crossfade this run. For example, length 1000, done 900
        // and count 256 give 100; once done reaches length the count is 0.
        const auto fadingFrames = fade.fadingPass != nullptr ? std::clamp(fade.length - fade.done, 0, count) : 0;
        const auto fadeLength = fadingFrames > 0 ? std::max(fade.length, 1) : 0;

        passLevels(pass, settings, count, hostTempo, clock.data(), levels.data());
        renderPass(running, { clock.data(), levels.data(), count, fade.done, fadeLength, false }, true,
                   outputPointers.data());

        if (fadingFrames > 0)
        {
            // The fading pass may end within the run. Frames past its end get a clock held at its
            // end and a level of 0; for example, length 500, position 450 and 100 fading frames
            // leave 50 real frames.
            const auto ends = fade.fadingPass->length.load(std::memory_order_relaxed);
            const auto left =
                std::clamp(ends - fade.fadingPass->position.load(std::memory_order_relaxed), 0, fadingFrames);
            passLevels(*fade.fadingPass, settings, left, hostTempo, fadingClock.data(), fadingLevels.data());
            std::fill(fadingClock.begin() + left, fadingClock.begin() + fadingFrames, FrameClock { ends, ends });
            std::fill(fadingLevels.begin() + left, fadingLevels.begin() + fadingFrames, 0.0f);
            renderPass(fading, { fadingClock.data(), fadingLevels.data(), fadingFrames, fade.done, fadeLength, true },
                       false, outputPointers.data());
            fade.done += fadingFrames;
        }

        // The reverb runs after both passes, so it hears their summed sends.
        reverbInto(outputPointers.data(), sends.data(), count);
    }
}

void SpatialRenderer::restart()
{
    // The next play forgets the line's history, and the ear filters are cleared now.
    wasPlaying = false;
    running.ears.reset();
    fading.ears.reset();
}

void SpatialRenderer::setBinaural(bool binaural)
{
    // This only switches between stereo and binaural; any other format is left as it is.
    if (format.kind == SpatialOutput::Kind::stereo || format.kind == SpatialOutput::Kind::binaural)
        format.kind = binaural ? SpatialOutput::Kind::binaural : SpatialOutput::Kind::stereo;
}

void SpatialRenderer::startFadingOut()
{
    // The fading pass takes over the running pass's whole state, so the crossfade carries on from
    // where the running pass was.
    fading = running;
}

void SpatialRenderer::rest(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent)
{
    // The knobs jump to their values with no glide, so the next play starts from them.
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);

    if (!prepared || numChannels < format.numChannels())
        return silence(wet, numChannels, 0, std::max(numSamples, 0));

    startPlaying();

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);
        mixSource(wet, numChannels, start, count);
        const float* line = source.data();
        // The line keeps being fed while resting, with every wet channel cleared after the mix.
        doppler.write(&line, 1, count);
        silence(wet, numChannels, start, count);

        for (int c = 0; c < format.numChannels(); ++c)
            outputPointers[static_cast<std::size_t>(c)] = wet[c] + start;

        reverbInto(outputPointers.data(), nullptr, count);
    }
}

void SpatialRenderer::stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent)
{
    pitchAmount = amountOf(pitchPercent);
    verbAmount = amountOf(verbPercent);
    // Stopping makes the next play forget the line's history, and lets setCourse jump the nearest
    // distance.
    wasPlaying = false;

    if (!prepared || numChannels < format.numChannels())
        return;

    for (int start = 0; start < numSamples; start += runFrames)
    {
        const auto count = std::min(runFrames, numSamples - start);

        for (int c = 0; c < format.numChannels(); ++c)
            outputPointers[static_cast<std::size_t>(c)] = wet[c] + start;

        // The wet signal is the dry one, laid out as the dry signal is.
        dry.layOut(outputPointers.data(), format.numChannels(), count);
        reverbInto(outputPointers.data(), nullptr, count);
    }
}
} // namespace flyvane
