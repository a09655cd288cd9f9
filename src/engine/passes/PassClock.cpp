#include "passes/PassClock.h"
#include "stereo/MotionStage.h"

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

// Bar positions this close, in bars, are the same bar line.
constexpr double barTolerance = 1.0e-6;

// The note values from "1 BAR" on count bars: 1, 2, 4 and 8 of them.
constexpr int firstBarNoteValue = 18;

int barsPerPass(int noteValue)
{
    return noteValue >= firstBarNoteValue ? 1 << std::min(noteValue - firstBarNoteValue, 3) : 0;
}

template <typename T> T load(const std::atomic<T>& value)
{
    return value.load(relaxed);
}

} // namespace

void PassClock::prepare(double rate, int maxFrames, int numChannels)
{
    sampleRate = static_cast<float>(rate >= 1.0 ? std::min(rate, 1.0e12) : 1.0);
    scratchFrames = std::max(maxFrames, 1);
    const auto channels = static_cast<size_t>(std::max(numChannels, 0));
    scratch.assign(channels * static_cast<size_t>(scratchFrames), 0.0f);
    scratchPointers.assign(channels, nullptr);
    offsetPointers.assign(channels, nullptr);

    for (size_t c = 0; c < channels; ++c)
        scratchPointers[c] = scratch.data() + c * static_cast<size_t>(scratchFrames);

    fadeLength = std::max(CrossFader { sampleRate }.length(), 1);
    fadeFramesLeft = 0;
    waiting = true;
    gridPass.reset();
    knownBar.reset();
    wetWas = Wet::dry;
    sinceCue = fadeLength;
}

bool PassClock::isWaitingForCue() const
{
    return waiting;
}

unsigned PassClock::cuesTaken() const
{
    return cuesStarted;
}

void PassClock::process(Engine& engine, PassRenderer& cues, float* const* wet, int numChannels, int numFrames,
                        StartMode mode, const SongTime& song, const int* cueFrames, int numCues, float pitchPercent,
                        float verbPercent)
{
    numChannels = std::clamp(numChannels, 0, static_cast<int>(scratchPointers.size()));
    numFrames = std::max(numFrames, 0);
    numCues = std::clamp(numCues, 0, maxCues);
    const Run run { wet, numChannels, song.tempo, pitchPercent, verbPercent };

    if (mode != StartMode::cue)
        waiting = false;

    if (mode != StartMode::bars)
        gridPass.reset();

    if (mode == StartMode::cue)
        processCue(engine, cues, run, numFrames, cueFrames, numCues);
    else if (mode != StartMode::bars || !processBars(engine, cues, run, numFrames, song))
        processLoop(engine, cues, run, numFrames, song, cueFrames, numCues);
}

void PassClock::processLoop(Engine& engine, PassRenderer& cues, const Run& run, int numFrames, const SongTime& song,
                            const int* cueFrames, int numCues)
{
    gridPass.reset();

    // A stopped transport holds the pass at its start, and the wet signal is the dry one.
    if (!song.playing)
    {
        fadeFramesLeft = 0;
        startPass(engine);
        cues.stop(run.wet, run.numChannels, numFrames, run.pitchPercent, run.verbPercent);
        wetWas = Wet::dry;
        sinceCue = fadeLength;
        return;
    }

    auto from = 0;

    for (int c = 0; c <= numCues; ++c)
    {
        const auto to = c < numCues ? std::clamp(cueFrames[c], from, numFrames) : numFrames;
        play(engine, cues, run, from, to);
        from = to;

        if (c < numCues && !joinsTheLastCue())
            restartOnCue(engine, cues, wetWas == Wet::moving);
    }
}

bool PassClock::joinsTheLastCue() const
{
    return fadeFramesLeft > 0 || sinceCue < fadeLength;
}

void PassClock::restartOnCue(Engine& engine, PassRenderer& cues, bool sounding)
{
    if (sounding)
        startFadingOut(engine, cues);

    startPass(engine);
    sinceCue = 0;
    ++cuesStarted;
}

// The bars around the song's position: where the host says the bar started, or, without that,
// bars of the meter from quarter note 0; numbered by the host, by counting on from the last bar
// line seen, or from quarter note 0 at the meter. Nothing without a meter: then the passes lie on
// quarter notes from quarter note 0, as in 4/4.
std::optional<BarLines> PassClock::barLines(const SongTime& song)
{
    const auto length = song.meter ? quarterNotesPerBar(*song.meter) : std::nullopt;

    if (!length || !song.ppq || !std::isfinite(*song.ppq) || std::abs(*song.ppq) > 1.0e12)
    {
        knownBar.reset();
        return std::nullopt;
    }

    const auto ppq = *song.ppq;
    const auto hostBar = song.lastBarPpq && std::isfinite(*song.lastBarPpq) && *song.lastBarPpq <= ppq + barTolerance &&
                         ppq - *song.lastBarPpq < *length * 4.0;
    const auto start = hostBar ? *song.lastBarPpq : std::floor(ppq / *length + barTolerance) * *length;
    auto index = static_cast<std::int64_t>(std::floor(start / *length + barTolerance));

    if (hostBar && song.barCount)
    {
        index = *song.barCount;
    }
    else if (knownBar)
    {
        const auto bars = (start - knownBar->ppq) / knownBar->length;
        const auto whole = std::round(bars);

        if (bars > -barTolerance && bars < 8.5 && std::abs(bars - whole) < barTolerance)
            index = knownBar->index + static_cast<std::int64_t>(whole);
    }

    knownBar = KnownBar { start, *length, index };
    return BarLines { start, *length, index };
}

std::optional<GridPlace> PassClock::gridPlace(const Engine& engine, const SongTime& song,
                                              const std::optional<BarLines>& bars, int frame) const
{
    if (!song.playing || !isUsableTempo(song.tempo))
        return std::nullopt;

    const auto samplesPerBeat =
        60.0 * static_cast<double>(load(engine.settings.sampleRate)) / static_cast<double>(song.tempo);

    if (load(engine.settings.speedSync))
    {
        const auto row = std::clamp(load(engine.settings.noteValue), 0, engine.settings.numNoteValues - 1);
        const auto beats = static_cast<double>(engine.settings.syncDivisionBeats[row]);

        if (bars && song.ppq)
            return placeOnBarGrid(*song.ppq, *bars, beats, barsPerPass(row), samplesPerBeat, frame);

        if (song.ppq)
            return placeOnBeatGrid(*song.ppq, beats, samplesPerBeat, frame);

        if (song.samples)
            return placeOnBeatGrid(static_cast<double>(*song.samples) / samplesPerBeat, beats, samplesPerBeat, frame);

        return std::nullopt;
    }

    const auto length =
        passLength(false, load(engine.settings.speedFree), 1.0f, song.tempo, load(engine.settings.sampleRate));

    if (song.samples)
        return placeOnSampleGrid(*song.samples, length, frame);

    if (song.ppq && std::abs(*song.ppq * samplesPerBeat) < 1.0e15)
        return placeOnSampleGrid(static_cast<std::int64_t>(std::floor(*song.ppq * samplesPerBeat)), length, frame);

    return std::nullopt;
}

bool PassClock::processBars(Engine& engine, PassRenderer& cues, const Run& run, int numFrames, const SongTime& song)
{
    const auto bars = barLines(song);
    auto place = gridPlace(engine, song, bars, 0);

    if (!place)
        return false;

    for (auto from = 0; from < numFrames;)
    {
        if (from > 0)
            place = gridPlace(engine, song, bars, from);

        // Settings changed in mid-block to a grid no pass can follow: the pass runs on as in "Loop".
        if (!place)
        {
            gridPass.reset();
            play(engine, cues, run, from, numFrames);
            return true;
        }

        const auto followed = follow(engine, cues, *place);

        // Up to where the grid's next pass starts, the running pass ends, or the crossover that a
        // waiting jump waits for ends; always at least one frame on.
        auto to = std::min(numFrames, from + place->toNext);

        if (const auto left = load(engine.voice.length) - load(engine.voice.position); left > 0)
            to = std::min(to, from + left);

        if (!followed)
            to = std::min(to, from + fadeFramesLeft);

        to = std::max(to, from + 1);
        play(engine, cues, run, from, to);
        from = to;
    }

    return true;
}

bool PassClock::follow(Engine& engine, PassRenderer& cues, const GridPlace& place)
{
    const auto n = load(engine.voice.position), length = load(engine.voice.length);
    const auto ended = n >= length;

    // The running pass carries on where the song's position says it should be now; the grid's
    // rounding may move its end by a frame.
    if (gridPass == place.pass && !ended && std::abs(place.n - n) <= positionTolerance &&
        std::abs(place.length - length) <= positionTolerance)
    {
        if (place.length != length && n < place.length)
            placePass(engine, n, place.length);

        return true;
    }

    // It has ended where the next one starts.
    if (ended && place.n <= positionTolerance)
    {
        placePass(engine, place.n, place.length);
        gridPass = place.pass;
        return true;
    }

    // A jump. While the pass that faded out last is still heard, the running one plays on; the
    // jump is taken when the crossover ends.
    if (wetWas == Wet::moving && fadeFramesLeft > 0)
        return false;

    // The transport starting is no jump: the wet signal was the dry one, as in "Loop".
    if (wetWas == Wet::moving)
        startFadingOut(engine, cues);
    else if (wetWas == Wet::silent)
        startFadingInFromSilence(engine, cues);

    placePass(engine, place.n, place.length);
    gridPass = place.pass;
    sinceCue = 0;
    return true;
}

void PassClock::processCue(Engine& engine, PassRenderer& cues, const Run& run, int numFrames, const int* cueFrames,
                           int numCues)
{
    gridPass.reset();
    auto from = 0;
    auto cue = 0;

    while (from < numFrames)
    {
        if (cue < numCues && cueFrames[cue] <= from)
        {
            if (waiting || !joinsTheLastCue())
            {
                // A cue takes the host's tempo as it is now; the pass keeps its length to its end.
                if (isUsableTempo(run.tempo))
                    engine.voice.bpm.store(run.tempo, relaxed);

                restartOnCue(engine, cues, !waiting);
                waiting = false;
            }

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

        const auto to = std::min(nextCue, from + load(engine.voice.length) - load(engine.voice.position));
        play(engine, cues, run, from, to);
        from = to;

        // The pass has run its course: silence until the next cue, and no ring on the picture.
        if (load(engine.voice.position) >= load(engine.voice.length))
        {
            waiting = true;
            wetWas = Wet::silent;
            engine.voice.position.store(0, relaxed);
        }
    }
}

void PassClock::startFadingOut(const Engine& engine, PassRenderer& cues)
{
    cues.startFadingOut();
    fading = engine.voice;
    fadeFramesLeft = fadeLength;
}

// A pass that has ended is silent: fading it out lets the next one rise from nothing.
void PassClock::startFadingInFromSilence(const Engine& engine, PassRenderer& cues)
{
    startFadingOut(engine, cues);
    fading.position.store(load(fading.length), relaxed);
}

void PassClock::play(Engine& engine, PassRenderer& cues, const Run& run, int from, int to)
{
    const auto count = to - from;

    if (count <= 0)
        return;

    for (int c = 0; c < run.numChannels; ++c)
        offsetPointers[static_cast<size_t>(c)] = run.wet[c] + from;

    wetWas = Wet::moving;
    sinceCue = std::min(sinceCue + count, fadeLength);

    auto* const* wet = offsetPointers.data();
    const auto fadingCount = std::min(count, fadeFramesLeft);
    Engine fadingVoice { engine.settings, fading };

    if (cues.shapesTheSound(run.pitchPercent, run.verbPercent))
    {
        const Crossfade crossfade { fadingCount > 0 ? &fadingVoice : nullptr, fadeLength - fadeFramesLeft, fadeLength };
        cues.play(engine, wet, run.numChannels, count, run.tempo, run.pitchPercent, run.verbPercent, &crossfade);
        fadeFramesLeft -= fadingCount;
        return;
    }

    // The pass that fades out hears the same input, up to its own end.
    const auto fadingLeft = std::clamp(load(fading.length) - load(fading.position), 0, fadingCount);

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
            const auto a = static_cast<float>(done + i) * scale;
            samples[i] = a * samples[i] + (1.0f - a) * old[i];
        }
    }

    fadeFramesLeft -= fadingCount;
}

void PassClock::rest(PassRenderer& cues, const Run& run, int from, int to)
{
    const auto count = to - from;

    if (count <= 0)
        return;

    for (int c = 0; c < run.numChannels; ++c)
        offsetPointers[static_cast<size_t>(c)] = run.wet[c] + from;

    // Only a pass that ran to its end comes to rest, and it ended in silence.
    fadeFramesLeft = 0;
    wetWas = Wet::silent;
    sinceCue = fadeLength;
    cues.rest(offsetPointers.data(), run.numChannels, count, run.pitchPercent, run.verbPercent);
}
} // namespace flyvane
