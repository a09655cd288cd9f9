#pragma once

#include <cstdint>
#include <optional>

namespace flyvane
{
// When passes start: counted from the transport's start ("Loop"), on the song's grid ("Bars"),
// or one pass per cue ("Cue").
enum class StartMode
{
    loop,
    bars,
    cue
};

// A frame's place among the passes of the song's grid: which pass, how far into it, how long that
// pass is, and how many frames on the next pass of the grid starts. Pass lengths are whole
// frames, so passes whose exact length is fractional (a triplet at 44.1 kHz) alternate between
// the two nearest lengths and never drift off the grid, however long the song. The next pass
// starts sooner than this one ends where a bar line cuts it short.
struct GridPlace
{
    std::int64_t pass = 0;
    int n = 0;
    int length = 0;
    int toNext = 0;
};

// The host's time signature.
struct Meter
{
    int numerator = 4;
    int denominator = 4;
};

// Quarter notes in a bar of the meter; nothing for a meter no bar can have.
std::optional<double> quarterNotesPerBar(const Meter& meter);

// The song's bar lines around the host's position: the bar that starts at quarter note
// `firstPpq` is bar `firstIndex` of the song (counted from 0), and bars of `barLength` quarter
// notes follow it, and lie before it, as far as the grid needs them.
struct BarLines
{
    double firstPpq = 0.0;
    double barLength = 4.0;
    std::int64_t firstIndex = 0;
};

// Passes of `beats` quarter notes from quarter note 0. The frames are counted from one at which
// the song stands at quarter note `ppq`, with `samplesPerBeat` frames per quarter note. Nothing
// when the passes would be shorter than two frames or longer than the longest pass.
std::optional<GridPlace> placeOnBeatGrid(double ppq, double beats, double samplesPerBeat, int frame);

// Passes that follow the bars. With `barsPerPass` 0, passes of `beats` quarter notes are laid from
// each bar line, and the next bar line starts a new pass whether or not the last one has ended.
// Otherwise each pass lasts that many bars and starts on every barsPerPass-th bar line, counted
// from bar 0.
std::optional<GridPlace> placeOnBarGrid(double ppq, const BarLines& bars, double beats, int barsPerPass,
                                        double samplesPerBeat, int frame);

// Passes of `passLength` frames from frame 0 of the song; `timeInSamples` is the song's frame at
// the frame counted as 0.
std::optional<GridPlace> placeOnSampleGrid(std::int64_t timeInSamples, int passLength, int frame);
} // namespace flyvane
