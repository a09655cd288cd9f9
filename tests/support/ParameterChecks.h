#pragma once

#include "PluginProcessor.h"

namespace flyvane::test
{
// The parameters whose plain value or normalised value, or whose engine setting, is not a finite
// number inside the parameter's range, described; empty when all are inside. Reads only atomics,
// so any thread may ask.
juce::StringArray parametersOutOfRange(const FlyvaneAudioProcessor& processor);
} // namespace flyvane::test
