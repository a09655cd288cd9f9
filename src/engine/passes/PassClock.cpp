#include "passes/PassClock.h"
#include "passes/NoteValues.h"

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

template <typename T> T load(const std::atomic<T>& value)
{
    return value.load(relaxed);
}

} // namespace

void PassClock::prepare(double rate, int numChannels)
{
    sampleRate = static_cast<float>(rate >= 1.0 ? std::min(rate, 1.0e12) : 1.0);
    offsetPointers.assign(static_cast<size_t>(std::max(numChannels, 0)), nullptr);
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

void PassClock::process(Pass& pass, const PassSettings& settings, PassRenderer& renderer, float* const* wet,
                        int numChannels, int numFrames, StartMode mode, const SongTime& song, const int* cueFrames,
                        int numCues, float pitchPercent, float verbPercent)
{
    numChannels = std::clamp(numChannels, 0, static_cast<int>(offsetPointers.size()));
    numFrames = std::max(numFrames, 0);
    numCues = std::clamp(numCues, 0, maxCues);
    const Run run { wet, numChannels, song.tempo, pitchPercent, verbPercent };

    if (mode != StartMode::cue)
        waiting = false;

    if (mode != StartMode::bars)
        gridPass.reset();

    if (mode == StartMode::cue)
        processCue(pass, settings, renderer, run, numFrames, cueFrames, numCues);
    else if (mode != StartMode::bars || !processBars(pass, settings, renderer, run, numFrames, song))
        processLoop(pass, settings, renderer, run, numFrames, song, cueFrames, numCues);
}

void PassClock::processLoop(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run,
                            int numFrames, const SongTime& song, const int* cueFrames, int numCues)
{
    gridPass.reset();

    // A stopped transport holds the pass at its start, and the wet signal is the dry one.
    if (!song.playing)
    {
        fadeFramesLeft = 0;
        startPass(pass, settings);
        renderer.stop(run.wet, run.numChannels, numFrames, run.pitchPercent, run.verbPercent);
        wetWas = Wet::dry;
        sinceCue = fadeLength;
        return;
    }

    auto from = 0;

    for (int c = 0; c <= numCues; ++c)
    {
        const auto to = c < numCues ? std::clamp(cueFrames[c], from, numFrames) : numFrames;
        play(pass, settings, renderer, run, from, to);
        from = to;

        if (c < numCues && !joinsTheLastCue())
            restartOnCue(pass, settings, renderer, wetWas == Wet::moving);
    }
}

bool PassClock::joinsTheLastCue() const
{
    return fadeFramesLeft > 0 || sinceCue < fadeLength;
}

void PassClock::restartOnCue(Pass& pass, const PassSettings& settings, PassRenderer& renderer, bool sounding)
{
    if (sounding)
        startFadingOut(pass, renderer);

    startPass(pass, settings);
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

std::optional<GridPlace> PassClock::gridPlace(const PassSettings& settings, const SongTime& song,
                                              const std::optional<BarLines>& bars, int frame) const
{
    if (!song.playing || !isUsableTempo(song.tempo))
        return std::nullopt;

    const auto samplesPerBeat = 60.0 * static_cast<double>(settings.sampleRate) / static_cast<double>(song.tempo);

    if (settings.speedSync)
    {
        const auto& noteValue = noteValueAt(settings.noteValue);
        const auto beats = static_cast<double>(noteValue.beats);

        if (bars && song.ppq)
            return placeOnBarGrid(*song.ppq, *bars, beats, noteValue.barsPerPass, samplesPerBeat, frame);

        if (song.ppq)
            return placeOnBeatGrid(*song.ppq, beats, samplesPerBeat, frame);

        if (song.samples)
            return placeOnBeatGrid(static_cast<double>(*song.samples) / samplesPerBeat, beats, samplesPerBeat, frame);

        return std::nullopt;
    }

    const auto length = passLength(false, settings.speedFree, 1.0f, song.tempo, settings.sampleRate);

    if (song.samples)
        return placeOnSampleGrid(*song.samples, length, frame);

    if (song.ppq && std::abs(*song.ppq * samplesPerBeat) < 1.0e15)
        return placeOnSampleGrid(static_cast<std::int64_t>(std::floor(*song.ppq * samplesPerBeat)), length, frame);

    return std::nullopt;
}

bool PassClock::processBars(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run,
                            int numFrames, const SongTime& song)
{
    const auto bars = barLines(song);
    auto place = gridPlace(settings, song, bars, 0);

    if (!place)
        return false;

    for (auto from = 0; from < numFrames;)
    {
        if (from > 0)
            place = gridPlace(settings, song, bars, from);

        // Settings changed in mid-block to a grid no pass can follow: the pass runs on as in "Loop".
        if (!place)
        {
            gridPass.reset();
            play(pass, settings, renderer, run, from, numFrames);
            return true;
        }

        const auto followed = follow(pass, settings, renderer, *place);

        // Up to where the grid's next pass starts, the running pass ends, or the crossover that a
        // waiting jump waits for ends; always at least one frame on.
        auto to = std::min(numFrames, from + place->toNext);

        if (const auto left = load(pass.length) - load(pass.position); left > 0)
            to = std::min(to, from + left);

        if (!followed)
            to = std::min(to, from + fadeFramesLeft);

        to = std::max(to, from + 1);
        play(pass, settings, renderer, run, from, to);
        from = to;
    }

    return true;
}

bool PassClock::follow(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const GridPlace& place)
{
    const auto n = load(pass.position), length = load(pass.length);
    const auto ended = n >= length;

    // The running pass carries on where the song's position says it should be now; the grid's
    // rounding may move its end by a frame.
    if (gridPass == place.pass && !ended && std::abs(place.n - n) <= positionTolerance &&
        std::abs(place.length - length) <= positionTolerance)
    {
        if (place.length != length && n < place.length)
            placePass(pass, settings, n, place.length);

        return true;
    }

    // It has ended where the next one starts.
    if (ended && place.n <= positionTolerance)
    {
        placePass(pass, settings, place.n, place.length);
        gridPass = place.pass;
        return true;
    }

    // A jump. While the pass that faded out last is still heard, the running one plays on; the
    // jump is taken when the crossover ends.
    if (wetWas == Wet::moving && fadeFramesLeft > 0)
        return false;

    // The transport starting is no jump: the wet signal was the dry one, as in "Loop".
    if (wetWas == Wet::moving)
        startFadingOut(pass, renderer);
    else if (wetWas == Wet::silent)
        startFadingInFromSilence(pass, renderer);

    placePass(pass, settings, place.n, place.length);
    gridPass = place.pass;
    sinceCue = 0;
    return true;
}

void PassClock::processCue(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run,
                           int numFrames, const int* cueFrames, int numCues)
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
                    pass.bpm.store(run.tempo, relaxed);

                restartOnCue(pass, settings, renderer, !waiting);
                waiting = false;
            }

            ++cue;
            continue;
        }

        const auto nextCue = cue < numCues ? std::clamp(cueFrames[cue], from, numFrames) : numFrames;

        if (waiting)
        {
            rest(renderer, run, from, nextCue);
            from = nextCue;
            continue;
        }

        const auto to = std::min(nextCue, from + load(pass.length) - load(pass.position));
        play(pass, settings, renderer, run, from, to);
        from = to;

        // The pass has run its course: silence until the next cue, and no ring on the picture.
        if (load(pass.position) >= load(pass.length))
        {
            waiting = true;
            wetWas = Wet::silent;
            pass.position.store(0, relaxed);
        }
    }
}

void PassClock::startFadingOut(const Pass& pass, PassRenderer& renderer)
{
    renderer.startFadingOut();
    fading = pass;
    fadeFramesLeft = fadeLength;
}

// A pass that has ended is silent: fading it out lets the next one rise from nothing.
void PassClock::startFadingInFromSilence(const Pass& pass, PassRenderer& renderer)
{
    startFadingOut(pass, renderer);
    fading.position.store(load(fading.length), relaxed);
}

void PassClock::play(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run, int from, int to)
{
    const auto count = to - from;

    if (count <= 0)
        return;

    for (int c = 0; c < run.numChannels; ++c)
        offsetPointers[static_cast<size_t>(c)] = run.wet[c] + from;

    wetWas = Wet::moving;
    sinceCue = std::min(sinceCue + count, fadeLength);

    const auto fadingCount = std::min(count, fadeFramesLeft);
    const Crossfade crossfade { fadingCount > 0 ? &fading : nullptr, fadeLength - fadeFramesLeft, fadeLength };
    renderer.play(pass, settings, offsetPointers.data(), run.numChannels, count, run.tempo, run.pitchPercent,
                  run.verbPercent, &crossfade);
    fadeFramesLeft -= fadingCount;
}

void PassClock::rest(PassRenderer& renderer, const Run& run, int from, int to)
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
    renderer.rest(offsetPointers.data(), run.numChannels, count, run.pitchPercent, run.verbPercent);
}
} // namespace flyvane
