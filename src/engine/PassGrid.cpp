#include "PassGrid.h"

#include "Flyvane.h"

#include <cmath>

namespace flyvane
{
namespace
{
// Hosts work out song positions in doubles from their own counts; a frame this close before a
// quarter note counts as on it, so that rounding noise never moves a boundary by a frame.
constexpr double onTheBeat = 1.0e-6;

// The frame, counted from the reference frame, at which pass k starts: the first frame at or
// after its quarter note.
double startOfBeatPass(std::int64_t k, double ppq, double beats, double samplesPerBeat)
{
    return std::ceil((static_cast<double>(k) * beats - ppq) * samplesPerBeat - onTheBeat);
}

bool isUsableLength(double length)
{
    return length >= static_cast<double>(minPassSamples) && length <= static_cast<double>(maxPassSamples);
}
} // namespace

std::optional<GridPlace> placeOnBeatGrid(double ppq, double beats, double samplesPerBeat, int frame)
{
    if (!std::isfinite(ppq) || !std::isfinite(samplesPerBeat) || !(beats > 0.0) ||
        !isUsableLength(std::floor(beats * samplesPerBeat)) || std::abs(ppq / beats) > 1.0e15)
        return std::nullopt;

    const auto at = static_cast<double>(frame);
    auto k = static_cast<std::int64_t>(std::floor((ppq + at / samplesPerBeat) / beats));

    // Rounding can put the estimate one pass off where a frame sits on a boundary.
    while (startOfBeatPass(k, ppq, beats, samplesPerBeat) > at)
        --k;

    while (startOfBeatPass(k + 1, ppq, beats, samplesPerBeat) <= at)
        ++k;

    const auto start = startOfBeatPass(k, ppq, beats, samplesPerBeat);
    const auto length = startOfBeatPass(k + 1, ppq, beats, samplesPerBeat) - start;

    if (!isUsableLength(length))
        return std::nullopt;

    return GridPlace { k, static_cast<int>(at - start), static_cast<int>(length) };
}

std::optional<GridPlace> placeOnSampleGrid(std::int64_t timeInSamples, int passLength, int frame)
{
    constexpr std::int64_t farthest = std::int64_t { 1 } << 60;

    if (!isUsableLength(passLength) || timeInSamples > farthest || timeInSamples < -farthest)
        return std::nullopt;

    const auto t = timeInSamples + frame;
    const auto length = static_cast<std::int64_t>(passLength);
    // Floor division, so that frames before the song's start (a count-in) lie on the grid too.
    const auto k = t >= 0 ? t / length : -((-t + length - 1) / length);
    return GridPlace { k, static_cast<int>(t - k * length), passLength };
}
} // namespace flyvane
