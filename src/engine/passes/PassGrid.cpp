#include "passes/PassGrid.h"

#include "passes/Pass.h"

#include <cmath>

namespace flyvane
{
namespace
{
// Hosts work out song positions in doubles from their own counts; a frame this close before a
// quarter note counts as on it, so that rounding noise never moves a boundary by a frame.
constexpr double onTheBeat = 1.0e-6;

// Song positions and bar numbers beyond these are no song a host plays; they would lose the
// frame in a double.
constexpr double farthestPpq = 1.0e12;
constexpr std::int64_t farthestBar = std::int64_t { 1 } << 40;

// Passes of one bar are told apart by their bar and their place in it.
constexpr std::int64_t passesPerBar = std::int64_t { 1 } << 16;

// The frame, counted from the one at which the song stands at quarter note `ppq`, at which
// quarter note q falls: the first frame at or after it.
double frameAt(double q, double ppq, double samplesPerBeat)
{
    return std::ceil((q - ppq) * samplesPerBeat - onTheBeat);
}

// The frame at which pass k of the beat grid starts.
double startOfBeatPass(std::int64_t k, double ppq, double beats, double samplesPerBeat)
{
    return std::ceil((static_cast<double>(k) * beats - ppq) * samplesPerBeat - onTheBeat);
}

bool isUsableLength(double length)
{
    return length >= static_cast<double>(minPassSamples) && length <= static_cast<double>(maxPassSamples);
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The place of a frame in the pass from frame `start` to `end`, with the next pass at `next`.
std::optional<GridPlace> placeBetween(std::int64_t pass, double start, double end, double next, double at)
{
    const auto length = end - start;

    if (!isUsableLength(length))
        return std::nullopt;

    return GridPlace { pass, static_cast<int>(at - start), static_cast<int>(length), static_cast<int>(next - at) };
}
} // namespace

std::optional<double> quarterNotesPerBar(const Meter& meter)
{
    const auto powerOfTwo = meter.denominator > 0 && (meter.denominator & (meter.denominator - 1)) == 0;

    if (meter.numerator < 1 || meter.numerator > 256 || !powerOfTwo || meter.denominator > 256)
        return std::nullopt;

    return 4.0 * static_cast<double>(meter.numerator) / static_cast<double>(meter.denominator);
}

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
    const auto end = startOfBeatPass(k + 1, ppq, beats, samplesPerBeat);
    return placeBetween(k, start, end, end, at);
}

std::optional<GridPlace> placeOnBarGrid(double ppq, const BarLines& bars, double beats, int barsPerPass,
                                        double samplesPerBeat, int frame)
{
    if (!std::isfinite(ppq) || !std::isfinite(bars.firstPpq) || !std::isfinite(samplesPerBeat) ||
        !(samplesPerBeat > 0.0) || !(beats > 0.0) || !(bars.barLength > 0.0) || bars.barLength > 1024.0 ||
        std::abs(ppq) > farthestPpq || std::abs(bars.firstPpq) > farthestPpq || barsPerPass < 0 ||
        std::abs(bars.firstIndex) > farthestBar || !isUsableLength(std::floor(bars.barLength * samplesPerBeat)))
        return std::nullopt;

    const auto at = static_cast<double>(frame);
    const auto barLine = [&](std::int64_t j)
    { return frameAt(bars.firstPpq + static_cast<double>(j) * bars.barLength, ppq, samplesPerBeat); };

    // The bar the frame lies in, counted from the known one.
    auto j = static_cast<std::int64_t>(std::floor((ppq + at / samplesPerBeat - bars.firstPpq) / bars.barLength));

    while (barLine(j) > at)
        --j;

    while (barLine(j + 1) <= at)
        ++j;

    const auto bar = bars.firstIndex + j;

    if (barsPerPass > 0)
    {
        const auto group = floorDivide(bar, barsPerPass);
        const auto first = group * barsPerPass - bars.firstIndex;
        const auto end = barLine(first + barsPerPass);
        return placeBetween(group, barLine(first), end, end, at);
    }

    // Passes from the bar line on; the last one in the bar may reach past the next line.
    const auto barStart = bars.firstPpq + static_cast<double>(j) * bars.barLength;
    const auto barEnd = barLine(j + 1);
    const auto passStart = [&](std::int64_t i)
    { return frameAt(barStart + static_cast<double>(i) * beats, ppq, samplesPerBeat); };

    auto i = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor((ppq + at / samplesPerBeat - barStart) / beats)));

    while (i > 0 && passStart(i) > at)
        --i;

    while (passStart(i + 1) <= at && passStart(i + 1) < barEnd)
        ++i;

    if (i >= passesPerBar)
        return std::nullopt;

    // A pass that fills the bar to its end ends on the line, however (i + 1) * beats rounds.
    const auto fillsTheBar = std::abs(static_cast<double>(i + 1) * beats - bars.barLength) <= 1.0e-9 * bars.barLength;
    const auto end = fillsTheBar ? barEnd : passStart(i + 1);
    return placeBetween(bar * passesPerBar + i, passStart(i), end, std::min(end, barEnd), at);
}

std::optional<GridPlace> placeOnSampleGrid(std::int64_t timeInSamples, int passLength, int frame)
{
    constexpr std::int64_t farthest = std::int64_t { 1 } << 60;

    if (!isUsableLength(passLength) || timeInSamples > farthest || timeInSamples < -farthest)
        return std::nullopt;

    const auto t = timeInSamples + frame;
    const auto length = static_cast<std::int64_t>(passLength);
    // Floor division, so that frames before the song's start (a count-in) lie on the grid too.
    const auto k = floorDivide(t, length);
    const auto n = static_cast<int>(t - k * length);
    return GridPlace { k, n, passLength, passLength - n };
}
} // namespace flyvane
