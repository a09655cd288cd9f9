#pragma once

#include "PluginProcessor.h"

#include <map>

namespace flyvane::test
{
// Plain values (degrees, percent, decibels, note-value index) by parameter ID.
using PlainValues = std::map<juce::String, float>;

// Sets a parameter to a plain value through its parameter object, as the editor and hosts do, so
// that listeners and hosts see the change.
void setParameter(FlyvaneAudioProcessor& processor, const juce::String& id, float plainValue);
void setParameters(FlyvaneAudioProcessor& processor, const PlainValues& values);

// The plain value a parameter holds now, and all ten of them.
float parameterValue(const FlyvaneAudioProcessor& processor, const juce::String& id);
PlainValues parameterValues(const FlyvaneAudioProcessor& processor);
} // namespace flyvane::test
