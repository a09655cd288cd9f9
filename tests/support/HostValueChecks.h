#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace flyvane::test
{
// What a host can check of any plug-in: the parameters whose normalised value is not a finite
// number within 0 to 1, described; empty when there are none. Hosts read these values from any
// thread, and so may a test.
juce::StringArray hostValuesOutOfRange(const juce::AudioProcessor& processor);
} // namespace flyvane::test
