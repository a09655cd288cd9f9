/*
 * Starts from the host-side check, then tests each parameter's plain value and each engine setting
 * against that parameter's range, inclusive at both ends, adding one description for each value
 * that falls outside.
 */
#include "ParameterChecks.h"

#include "HostValueChecks.h"

namespace flyvane::test
{
juce::StringArray parametersOutOfRange(const FlyvaneAudioProcessor& processor)
{
    auto outside = hostValuesOutOfRange(processor);

    // NaN fails both comparisons, so it counts as outside.
    const auto check = [&](const juce::String& id, float value, const juce::String& what)
    {
        const auto& range = processor.apvts.getParameter(id)->getNormalisableRange();

        if (!(value >= range.start && value <= range.end))
            outside.add(what + " " + id + " = " + juce::String(value));
    };

    // The raw atomics hold plain values, in the same units as the normalisable range.
    for (const auto& id : flyvane::parameterIDs())
        check(id, processor.apvts.getRawParameterValue(id)->load(), "parameter");

    const auto settings = processor.settings();
    check(angleID, settings.angle, "setting");
    // The note value is an index, so it is compared as a float against speedBpmID's range.
    check(speedBpmID, static_cast<float>(settings.noteValue), "setting");
    check(speedFreeID, settings.speedFree, "setting");
    check(volID, settings.vol, "setting");
    check(pitchID, settings.pitch, "setting");
    check(verbID, settings.verb, "setting");
    check(inputID, settings.input, "setting");
    check(mixID, settings.mix, "setting");
    check(outputID, settings.output, "setting");

    return outside;
}
} // namespace flyvane::test
