/*
 * Writes plain values by converting them to 0 to 1 and notifying the host, and reads them back
 * from the raw atomics, which hold plain units.
 */
#include "ParameterValues.h"

namespace flyvane::test
{
void setParameter(FlyvaneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void setParameters(FlyvaneAudioProcessor& processor, const PlainValues& values)
{
    // The map is sorted by ID, so listeners see the changes in that order.
    for (const auto& [id, plainValue] : values)
        setParameter(processor, id, plainValue);
}

float parameterValue(const FlyvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

PlainValues parameterValues(const FlyvaneAudioProcessor& processor)
{
    PlainValues values;

    for (const auto& id : flyvane::parameterIDs())
        values[id] = parameterValue(processor, id);

    return values;
}
} // namespace flyvane::test
