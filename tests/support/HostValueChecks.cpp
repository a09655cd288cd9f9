/*
 * Reads each parameter's normalised value as a host would, and describes by index, name and value
 * each one that is NaN, infinite or outside 0 to 1.
 */
#include "HostValueChecks.h"

#include <cmath>

namespace flyvane::test
{
juce::StringArray hostValuesOutOfRange(const juce::AudioProcessor& processor)
{
    juce::StringArray outside;

    for (const auto* parameter : processor.getParameters())
        if (const auto value = parameter->getValue(); !(std::isfinite(value) && value >= 0.0f && value <= 1.0f))
            outside.add("parameter " + juce::String(parameter->getParameterIndex()) + " (" + parameter->getName(64) +
                        ") is normalised to " + juce::String(value));

    return outside;
}
} // namespace flyvane::test
