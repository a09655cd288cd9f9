#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace flyvane::render
{
// The frames of INPUT at which passes start: each --cue, and each note-on of the --midi file at
// the time the file's own tempo map gives it. In order; a cue at the same frame twice counts once.
juce::Result cueFrames(const Options& options, double sampleRate, std::vector<juce::int64>& frames);
} // namespace flyvane::render
