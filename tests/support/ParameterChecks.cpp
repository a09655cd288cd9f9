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

    for (const auto& id : flyvane::parameterIDs())
        check(id, processor.apvts.getRawParameterValue(id)->load(), "parameter");

    check(angleID, processor.angle, "setting");
    check(speedBpmID, static_cast<float>(processor.noteValue.load()), "setting");
    check(speedFreeID, processor.speedFree, "setting");
    check(volID, processor.vol, "setting");
    check(pitchID, processor.pitch, "setting");
    check(verbID, processor.verb, "setting");
    check(inputID, processor.input, "setting");
    check(mixID, processor.mix, "setting");
    check(outputID, processor.output, "setting");

    return outside;
}
} // namespace flyvane::test
