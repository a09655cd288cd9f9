#pragma once

#include "course/Course.h"
#include "passes/NoteValues.h"
#include "passes/Pass.h"
#include "passes/PassGrid.h"

namespace flyvane
{
// Every setting of the plug-in as one block plays it: the processor reads its parameters into
// one of these per block, and the block is played under it throughout.
struct EngineSettings
{
    float angle = 45.0f; // degrees
    int noteValue = defaultNoteValue;
    float speedFree = 1000.0f; // milliseconds
    bool speedSync = true;
    float vol = 50.0f;   // percent
    float pitch = 50.0f; // percent
    float verb = 50.0f;  // percent
    float input = 0.0f;  // dB
    float mix = 100.0f;  // percent
    float output = 0.0f; // dB
    StartMode start = StartMode::loop;
    bool audioTrigger = false; // onsets in the audio cue passes in "Cue"
    float threshold = -24.0f;  // dB
    float distance = 25.0f;    // percent
    float height = 0.0f;       // degrees
    Path path = Path::line;
    bool binaural = false; // "space" at Binaural

    Course course() const
    {
        return { angle, distance, height, path };
    }

    PassSettings passSettings(float sampleRate) const
    {
        return { sampleRate, angle, noteValue, speedFree, speedSync, vol };
    }
};
} // namespace flyvane
