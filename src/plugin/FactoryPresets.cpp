/*
 * Holds the factory presets as one static table, built on first use, and finds a preset's position
 * by its exact name. Rows give parameter values in the parameters' own units, and a preset's index
 * in the table is the program number hosts see.
 */
#include "FactoryPresets.h"

#include <algorithm>

namespace flyvane
{
namespace
{
// Short names that keep the start column of the table narrow.
constexpr auto loop = StartMode::loop;
constexpr auto bars = StartMode::bars;
constexpr auto cue = StartMode::cue;
} // namespace

// The table is a function-local static, so it is built once and the returned reference stays
// valid. The first seventeen rows give only the first twelve fields, so trigger through space keep
// their defaults: 0, -24 dB, 25, 0, 0, 0. The last four rows set them all; for example Overhead
// Jet sets distance 15, height 75, line path and space 1. Overhead Jet sits at index 17, the value
// of firstSpacePreset, so adding a row above it moves every later index and that boundary.
const std::vector<FactoryPreset>& factoryPresets()
{
    // One row per preset; the README's table says what each is for.
    // clang-format off
    static const std::vector<FactoryPreset> presets {
        // name                    angle  note  free ms  sync    vol  pitch   verb     in     mix   out  start
        { "Default",               45.0f,  10,  1000.0f,  true, 50.0f, 50.0f, 50.0f,  0.0f, 100.0f, 0.0f, loop },
        { "Jet Fly-By",            60.0f,  10,  4500.0f, false,  5.0f, 85.0f, 40.0f,  0.0f, 100.0f, 2.0f, loop },
        { "Race Car Pass",         30.0f,  10,  1200.0f, false, 10.0f,100.0f, 20.0f,  0.0f, 100.0f, 1.5f, loop },
        { "Slow Drift",           200.0f,  10, 10000.0f, false, 60.0f,  8.0f, 55.0f,  0.0f, 100.0f, 0.0f, loop },
        { "Passing Train",        135.0f,  10,  7000.0f, false, 15.0f, 35.0f, 75.0f,  0.0f, 100.0f, 1.5f, loop },
        { "Ping-Pong 1/8",          0.0f,  10,  1000.0f,  true, 75.0f,  0.0f, 10.0f,  0.0f, 100.0f, -2.0f, bars },
        { "Subtle Widener",        45.0f,  19,  1000.0f,  true, 80.0f,  5.0f, 25.0f,  0.0f,  35.0f, -3.5f, loop },
        { "Fly-By on Cue",         45.0f,  10,  2500.0f, false,  5.0f, 70.0f, 45.0f,  0.0f, 100.0f, 2.0f, cue },
        { "Doppler Siren",         90.0f,  18,  1000.0f,  true, 40.0f,100.0f, 30.0f,  0.0f, 100.0f, 0.0f, bars },
        { "Distant Traffic",      300.0f,  10,  6000.0f, false,  0.0f, 25.0f, 90.0f,  0.0f, 100.0f, 2.0f, loop },
        { "Tremolo Sweep 1/16",    20.0f,   7,  1000.0f,  true, 20.0f,  0.0f,  0.0f,  0.0f, 100.0f, 1.5f, bars },
        { "Bar Swell",            160.0f,  18,  1000.0f,  true,  0.0f, 20.0f, 40.0f,  0.0f, 100.0f, 2.5f, bars },
        { "Half-Bar Swoop",        70.0f,  16,  1000.0f,  true, 25.0f, 60.0f, 35.0f,  0.0f, 100.0f, 1.5f, bars },
        { "Ambient Orbit",        225.0f,  21,  1000.0f,  true, 55.0f, 15.0f, 85.0f,  0.0f, 100.0f, 0.0f, bars },
        { "Whoosh on Cue",        250.0f,  18,  1000.0f,  true,  0.0f, 60.0f, 60.0f,  0.0f, 100.0f, 2.0f, cue },
        { "Close Buzz",           250.0f,  10,   700.0f, false, 20.0f, 45.0f,  5.0f,  0.0f, 100.0f, 1.5f, loop },
        { "Dub Throw on Cue",     100.0f,  17,  1000.0f,  true, 30.0f, 30.0f,100.0f,  0.0f,  50.0f, -1.5f, cue },
        // The course in space: trigger, threshold, distance, height, path, space.
        { "Overhead Jet",          10.0f,  10,  5000.0f, false, 10.0f, 90.0f, 35.0f,  0.0f, 100.0f, 2.0f, loop,
                                   0, -24.0f, 15.0f, 75.0f, 0, 1 },
        { "Binaural Ear Pass",     80.0f,  10,  1500.0f, false, 20.0f, 55.0f, 10.0f,  0.0f, 100.0f, 1.0f, loop,
                                   0, -24.0f,  4.0f,  0.0f, 0, 1 },
        { "8D Orbit Pad",           0.0f,  19,  1000.0f,  true, 45.0f,  0.0f, 40.0f,  0.0f, 100.0f, 0.0f, bars,
                                   0, -24.0f, 30.0f, 10.0f, 1, 1 },
        { "Far Pass",             150.0f,  10,  9000.0f, false, 30.0f, 60.0f, 70.0f,  0.0f, 100.0f, 3.0f, loop,
                                   0, -24.0f, 80.0f,  5.0f, 0, 0 },
    };
    // clang-format on
    return presets;
}

int findFactoryPreset(std::string_view name)
{
    const auto& presets = factoryPresets();
    // The comparison is exact and case-sensitive, and the first match wins: "Far Pass" gives 20,
    // while "far pass" gives -1.
    const auto found =
        std::find_if(presets.begin(), presets.end(), [name](const FactoryPreset& p) { return name == p.name; });
    // The iterator's distance from the start is the preset's index.
    return found == presets.end() ? -1 : static_cast<int>(found - presets.begin());
}
} // namespace flyvane
