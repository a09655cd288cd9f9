/*
 * Splits each audio block into runs at pass boundaries and drives the engine and motion cues
 * through them, in one of three start modes: restarting at each cue frame during playback,
 * following passes laid on the song's grid, or playing one pass per cue and resting until the
 * next. Whenever a pass restarts while another sounds, startFadingOut copies the running pass's
 * timing, fades and gains into `fading`, and play crossfades that old voice out against the new
 * pass over fadeLength frames. waiting, gridPass and fadeFramesLeft carry from one process call to
 * the next. prepare must run first: it sizes the scratch and pointer buffers that process and play
 * use.
 */
#include "PassClock.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// A frame whose place differs from where the running pass would be by no more than this is taken
// as the pass carrying on: the host's position and the frames counted here may round apart.
constexpr int positionTolerance = 1;

template <typename T> T load(const std::atomic<T>& value)
{
    return value.load(relaxed);
}

void copyFade(CrossFader& to, const CrossFader& from)
{
    to = from;
}
} // namespace

void PassClock::prepare(double rate, int maxFrames, int numChannels)
{
    // A NaN or sub-1 rate fails the test and becomes 1; rates above 1e12 are capped.
    sampleRate = static_cast<float>(rate >= 1.0 ? std::min(rate, 1.0e12) : 1.0);
    scratchFrames = std::max(maxFrames, 1);
    const auto channels = static_cast<size_t>(std::max(numChannels, 0));
    // One contiguous block, channel after channel: with 2 channels and 512 frames it holds 1024
    // floats and channel 1 starts at float 512.
    scratch.assign(channels * static_cast<size_t>(scratchFrames), 0.0f);
    scratchPointers.assign(channels, nullptr);
    offsetPointers.assign(channels, nullptr);

    for (size_t c = 0; c < channels; ++c)
        scratchPointers[c] = scratch.data() + c * static_cast<size_t>(scratchFrames);

    for (auto* fade : { &fading.fadeInLeft, &fading.fadeInRight, &fading.fadeOutLeft, &fading.fadeOutRight })
        fade->sampleRate = sampleRate;

    // At least one frame, so play's 1 / fadeLength never divides by zero.
    fadeLength = std::max(CrossFader { sampleRate }.length(), 1);
    fadeFramesLeft = 0;
    waiting = true;
    gridPass.reset();
}

bool PassClock::isWaitingForCue() const
{
    return waiting;
}

void PassClock::process(Engine& engine, MotionCues& cues, float* const* wet, int numChannels, int numFrames,
                        StartMode mode, const SongTime& song, const int* cueFrames, int numCues, float pitchPercent,
                        float verbPercent)
{
    // Channels beyond those prepared are ignored, and at most maxCues cues are read.
    numChannels = std::clamp(numChannels, 0, static_cast<int>(scratchPointers.size()));
    numFrames = std::max(numFrames, 0);
    numCues = std::clamp(numCues, 0, maxCues);
    const Run run { wet, numChannels, song.tempo, pitchPercent, verbPercent };

    // Any mode but cue clears waiting, so a later switch to cue mode plays at once rather than
    // resting until a cue.
    if (mode != StartMode::cue)
        waiting = false;

    // Leaving bars mode forgets the followed pass, so coming back starts on the grid without a
    // fade out.
    if (mode != StartMode::bars)
        gridPass.reset();

    // Bars falls back to loop handling whenever processBars finds no grid place (transport
    // stopped, tempo unusable, or no song position).
    if (mode == StartMode::cue)
        processCue(engine, cues, run, numFrames, cueFrames, numCues);
    else if (mode != StartMode::bars || !processBars(engine, cues, run, numFrames, song))
        processLoop(engine, cues, run, numFrames, song, cueFrames, numCues);
}

void PassClock::processLoop(Engine& engine, MotionCues& cues, const Run& run, int numFrames, const SongTime& song,
                            const int* cueFrames, int numCues)
{
    gridPass.reset();

    // A stopped transport holds the pass at its start, and the wet signal is the dry one.
    if (!song.playing)
    {
        fadeFramesLeft = 0;
        startPass(engine);
        cues.stop(run.wet, run.numChannels, numFrames, run.pitchPercent, run.verbPercent);
        return;
    }

    auto from = 0;

    // Each cue ends the current run and restarts the pass with a fade; cue frames are clamped to
    // [from, numFrames], so with 256 frames and cues {100, 50} the runs are 0 to 100, an empty one
    // at 100, and 100 to 256, with two restarts at frame 100.
    for (int c = 0; c <= numCues; ++c)
    {
        const auto to = c < numCues ? std::clamp(cueFrames[c], from, numFrames) : numFrames;
        play(engine, cues, run, from, to);
        from = to;

        if (c < numCues)
        {
            startFadingOut(engine, cues);
            startPass(engine);
        }
    }
}

std::optional<GridPlace> PassClock::gridPlace(const Engine& engine, const SongTime& song, int frame) const
{
    // Nothing while stopped or at an unusable tempo, which sends bars mode to loop handling.
    if (!song.playing || !isUsableTempo(song.tempo))
        return std::nullopt;

    // Frames per quarter note: 48 kHz at 120 BPM gives 60 * 48000 / 120 = 24000.
    const auto samplesPerBeat = 60.0 * static_cast<double>(load(engine.sampleRate)) / static_cast<double>(song.tempo);

    if (load(engine.speedSync))
    {
        // The sync row is clamped into the division table, and the song's quarter-note position is
        // preferred over its sample position.
        const auto row = std::clamp(load(engine.speedBpm), 0, engine.numNoteValues - 1);
        const auto beats = static_cast<double>(engine.syncDivisionBeats[row]);

        if (song.ppq)
            return placeOnBeatGrid(*song.ppq, beats, samplesPerBeat, frame);

        if (song.samples)
            return placeOnBeatGrid(static_cast<double>(*song.samples) / samplesPerBeat, beats, samplesPerBeat, frame);

        return std::nullopt;
    }

    // Free speed: passes of a fixed frame count laid from the song's frame 0, preferring the
    // sample position; a quarter-note position is turned into frames, and the 1e15 bound keeps
    // that within int64.
    const auto length = passLength(false, load(engine.speedFree), 1.0f, song.tempo, load(engine.sampleRate));

    if (song.samples)
        return placeOnSampleGrid(*song.samples, length, frame);

    if (song.ppq && std::abs(*song.ppq * samplesPerBeat) < 1.0e15)
        return placeOnSampleGrid(static_cast<std::int64_t>(std::floor(*song.ppq * samplesPerBeat)), length, frame);

    return std::nullopt;
}

bool PassClock::processBars(Engine& engine, MotionCues& cues, const Run& run, int numFrames, const SongTime& song)
{
    // Where the grid puts the block's first frame, compared below with where the running pass
    // stands.
    auto place = gridPlace(engine, song, 0);

    if (!place)
        return false;

    const auto n = load(engine.periodCounter), length = load(engine.periodSamples);
    const auto followed = gridPass.has_value();
    const auto ended = n >= length;

    // The running pass carries on where the song's position says it should be now: at its next
    // frame, or at the first frame of the pass after it.
    const auto carriesOn = followed && (ended ? place->pass == *gridPass + 1 && place->n <= positionTolerance
                                              : place->pass == *gridPass && place->length == length &&
                                                    std::abs(place->n - n) <= positionTolerance);

    // Example: following pass 7 at frame 1000 of 24000, a grid place of pass 7 at frame 1001
    // carries on untouched; once the pass has ended, pass 8 at frame 0 or 1 carries on but is
    // re-placed without a fade; anything else is a jump.
    if (!carriesOn)
    {
        // The transport starting is no jump: the wet signal was the dry one, as in "Loop".
        if (followed)
            startFadingOut(engine, cues);

        placePass(engine, place->n, place->length);
    }
    else if (ended)
    {
        placePass(engine, place->n, place->length);
    }

    gridPass = place->pass;

    // Play up to each pass's end, then re-place the pass at the grid's place for that frame,
    // without a fade, so each pass takes the grid's length for that place.
    for (auto from = 0; from < numFrames;)
    {
        const auto left = load(engine.periodSamples) - load(engine.periodCounter);
        const auto to = std::min(numFrames, from + left);
        play(engine, cues, run, from, to);
        from = to;

        if (from < numFrames)
        {
            if (const auto next = gridPlace(engine, song, from))
            {
                placePass(engine, next->n, next->length);
                gridPass = next->pass;
            }
        }
    }

    return true;
}

void PassClock::processCue(Engine& engine, MotionCues& cues, const Run& run, int numFrames, const int* cueFrames,
                           int numCues)
{
    gridPass.reset();
    auto from = 0;
    auto cue = 0;

    while (from < numFrames)
    {
        // Every cue at or before the current frame fires here in order, so a cue earlier than the
        // one before it fires at once.
        if (cue < numCues && cueFrames[cue] <= from)
        {
            // Only a sounding pass is faded out; a resting one is already silent.
            if (!waiting)
                startFadingOut(engine, cues);

            // A cue takes the host's tempo as it is now; the pass keeps its length to its end.
            if (isUsableTempo(run.tempo))
                engine.bpm.store(run.tempo, relaxed);

            startPass(engine);
            waiting = false;
            ++cue;
            continue;
        }

        const auto nextCue = cue < numCues ? std::clamp(cueFrames[cue], from, numFrames) : numFrames;

        if (waiting)
        {
            rest(cues, run, from, nextCue);
            from = nextCue;
            continue;
        }

        // The run stops at the next cue or the pass's end, whichever comes first.
        const auto to = std::min(nextCue, from + load(engine.periodSamples) - load(engine.periodCounter));
        play(engine, cues, run, from, to);
        from = to;

        // The pass has run its course: silence until the next cue, and no ring on the picture.
        if (load(engine.periodCounter) >= load(engine.periodSamples))
        {
            waiting = true;
            engine.periodCounter.store(0, relaxed);
        }
    }
}

// Must run before the engine restarts: it snapshots the pass that is about to be replaced, and
// fadeFramesLeft starts the crossfade at its full length.
void PassClock::startFadingOut(const Engine& engine, MotionCues& cues)
{
    cues.startFadingOut();
    fading.bpm.store(load(engine.bpm), relaxed);
    fading.periodSamples.store(load(engine.periodSamples), relaxed);
    fading.periodCounter.store(load(engine.periodCounter), relaxed);
    copyFade(fading.fadeInLeft, engine.fadeInLeft);
    copyFade(fading.fadeInRight, engine.fadeInRight);
    copyFade(fading.fadeOutLeft, engine.fadeOutLeft);
    copyFade(fading.fadeOutRight, engine.fadeOutRight);
    fading.levelGains = engine.levelGains;
    fadeFramesLeft = fadeLength;
}

Engine PassClock::fadingEngine(const Engine& engine)
{
    // The old pass's voice: the live engine's controls and tables with the snapshot's tempo, pass
    // timing, fades and level gains.
    return {
        engine.sampleRate,  fading.bpm,         engine.angle,         engine.speedBpm,          engine.speedFree,
        engine.speedSync,   engine.vol,         fading.periodSamples, fading.periodCounter,     fading.fadeInLeft,
        fading.fadeInRight, fading.fadeOutLeft, fading.fadeOutRight,  engine.syncDivisionBeats, engine.numNoteValues,
        fading.levelGains
    };
}

void PassClock::play(Engine& engine, MotionCues& cues, const Run& run, int from, int to)
{
    const auto count = to - from;

    if (count <= 0)
        return;

    for (int c = 0; c < run.numChannels; ++c)
        offsetPointers[static_cast<size_t>(c)] = run.wet[c] + from;

    auto* const* wet = offsetPointers.data();
    const auto fadingCount = std::min(count, fadeFramesLeft);
    auto fadingVoice = fadingEngine(engine);

    if (cues.shapesTheSound(run.pitchPercent, run.verbPercent))
    {
        // With shaping cues the crossfade is handed to them, with the old voice left out once no
        // fade frames remain, and with how far the fade has gone and its full length.
        const Crossfade crossfade { fadingCount > 0 ? &fadingVoice : nullptr, fadeLength - fadeFramesLeft, fadeLength };
        cues.play(engine, wet, run.numChannels, count, run.tempo, run.pitchPercent, run.verbPercent, &crossfade);
        fadeFramesLeft -= fadingCount;
        return;
    }

    // The pass that fades out hears the same input, up to its own end.
    const auto fadingLeft = std::clamp(load(fading.periodSamples) - load(fading.periodCounter), 0, fadingCount);

    // The old voice gets a copy of the input, silenced past its own end: with the old pass at
    // frame 23900 of 24000 and 256 fade frames, frames 100 to 255 are zeroed.
    for (int c = 0; c < run.numChannels && fadingCount > 0; ++c)
    {
        auto* samples = scratchPointers[static_cast<size_t>(c)];
        std::copy(wet[c], wet[c] + fadingCount, samples);
        std::fill(samples + fadingLeft, samples + fadingCount, 0.0f);
    }

    cues.playUnshaped(wet, run.numChannels, count);
    motionStage(engine, wet, run.numChannels, count, run.tempo);

    if (fadingCount <= 0)
        return;

    // The old voice is run only over the frames before its end.
    motionStage(fadingVoice, scratchPointers.data(), run.numChannels, fadingLeft, run.tempo);

    // The new pass rises as the old one falls, over the fade time.
    const auto done = fadeLength - fadeFramesLeft;
    const auto scale = 1.0f / static_cast<float>(fadeLength);

    for (int c = 0; c < run.numChannels; ++c)
    {
        auto* samples = wet[c];
        const auto* old = scratchPointers[static_cast<size_t>(c)];

        for (int i = 0; i < fadingCount; ++i)
        {
            // A linear ramp continued across runs: with fadeLength 480 and runs of 256, the first
            // run's weights go from 0 to 255/480, the second's from 256/480 to 479/480.
            const auto a = static_cast<float>(done + i) * scale;
            samples[i] = a * samples[i] + (1.0f - a) * old[i];
        }
    }

    fadeFramesLeft -= fadingCount;
}

void PassClock::rest(MotionCues& cues, const Run& run, int from, int to)
{
    const auto count = to - from;

    if (count <= 0)
        return;

    for (int c = 0; c < run.numChannels; ++c)
        offsetPointers[static_cast<size_t>(c)] = run.wet[c] + from;

    // Only a pass that ran to its end comes to rest, and it ended in silence.
    fadeFramesLeft = 0;
    cues.rest(offsetPointers.data(), run.numChannels, count, run.pitchPercent, run.verbPercent);
}
} // namespace flyvane
