#pragma once

// What must hold after any restore, however damaged the block: shared by the fuzz target and the
// test that replays its inputs.

#include "PluginProcessor.h"

#include <cmath>

namespace flyvane::fuzz
{
// Empty when every parameter, and every engine setting that mirrors one, is finite and in range;
// otherwise the first one that is not.
inline juce::String firstParameterOutOfRange(FlyvaneAudioProcessor& processor)
{
    for (const auto& id : flyvane::parameterIDs())
    {
        const auto* parameter = processor.apvts.getParameter(id);
        const auto range = parameter->getNormalisableRange();
        const auto plain = processor.apvts.getRawParameterValue(id)->load();
        const auto normalised = parameter->getValue();

        if (!std::isfinite(plain) || plain < range.start || plain > range.end)
            return id + " is " + juce::String(plain);

        if (!std::isfinite(normalised) || normalised < 0.0f || normalised > 1.0f)
            return id + " is normalised to " + juce::String(normalised);
    }

    const float mirrors[] = { processor.angle, processor.speedFree, processor.vol,
                              processor.pitch, processor.verb,      processor.input,
                              processor.mix,   processor.output,    static_cast<float>(processor.speedBpm) };

    for (const auto mirror : mirrors)
        if (!std::isfinite(mirror))
            return "an engine setting is " + juce::String(mirror);

    if (processor.speedBpm < 0 || processor.speedBpm >= flyvane::numNoteValues)
        return "the engine's note value is " + juce::String(processor.speedBpm.load());

    return {};
}
} // namespace flyvane::fuzz
