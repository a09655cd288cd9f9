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

// A frame's place among passes laid end to end from the start of the song: which pass, how far
// into it, and how long that pass is. Pass lengths are whole frames, so passes whose exact length
// is fractional (a triplet at 44.1 kHz) alternate between the two nearest lengths and never drift
// off the grid, however long the song.
struct GridPlace
{
    std::int64_t pass = 0;
    int n = 0;
    int length = 0;
};

// Passes of `beats` quarter notes from quarter note 0. The frames are counted from one at which
// the song stands at quarter note `ppq`, with `samplesPerBeat` frames per quarter note. Nothing
// when the passes would be shorter than two frames or longer than the longest pass.
std::optional<GridPlace> placeOnBeatGrid(double ppq, double beats, double samplesPerBeat, int frame);

// Passes of `passLength` frames from frame 0 of the song; `timeInSamples` is the song's frame at
// the frame counted as 0.
std::optional<GridPlace> placeOnSampleGrid(std::int64_t timeInSamples, int passLength, int frame);
} // namespace flyvane
