#pragma once

#include "passes/PassGrid.h"

#include <string_view>
#include <vector>

namespace flyvane
{
// A named starting point: a value for every parameter but "fly", which no preset presses, in the
// parameters' own units.
struct FactoryPreset
{
    const char* name;
    float angle;   // degrees
    int noteValue; // index into noteValueTexts()
    float freeMs;
    bool sync;
    float vol, pitch, verb; // percent
    float input;            // dB
    float mix;              // percent
    float output;           // dB
    StartMode start;
    // Added later; the presets before them keep their defaults.
    int trigger = 0;            // index into triggerTexts()
    float thresholdDb = -24.0f; // dBFS
    float distance = 25.0f;     // percent of the course per pass
    float height = 0.0f;        // degrees
    int path = 0;               // index into pathTexts()
    int space = 0;              // index into spaceTexts()
};

// The factory presets in the order hosts list them as programs; the first is the default settings.
// The names are fixed: saved states and sessions refer to them.
const std::vector<FactoryPreset>& factoryPresets();

// The first of the presets that show the course in space; the menu lists them in a column of their own.
constexpr int firstSpacePreset = 17;

// The index of the factory preset with exactly this name, or -1.
int findFactoryPreset(std::string_view name);
} // namespace flyvane
