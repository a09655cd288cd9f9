#pragma once

#include "FactoryPresets.h"
#include "Parameters.h"
#include "StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace flyvane
{
// Plain values of every parameter in host order (parameterIDs()), as a preset sets them.
using ParameterValues = std::array<float, numParameters>;

// A factory preset's values, with "fly" off.
ParameterValues valuesOf(const FactoryPreset& preset);

// What a preset read from a file sets: each value it names, else the parameter's default; "fly" off.
ParameterValues valuesOf(const SavedState& state, const juce::AudioProcessorValueTreeState& parameters);

// The values the parameters hold now.
ParameterValues currentValues(const juce::AudioProcessorValueTreeState& parameters);

// The values as the parameters would hold them: clamped to their ranges, snapped to their steps.
ParameterValues fitted(const juce::AudioProcessorValueTreeState& parameters, const ParameterValues& values);

// Whether two sets of values give every parameter but "fly" the same setting.
bool sameSettings(const juce::AudioProcessorValueTreeState& parameters, const ParameterValues& a,
                  const ParameterValues& b);

// Sets every parameter through its parameter object, each as a gesture of its own, so that hosts
// and the editor see each change; "fly" is released. On the message thread.
void applyValues(juce::AudioProcessorValueTreeState& parameters, const ParameterValues& values);
} // namespace flyvane
