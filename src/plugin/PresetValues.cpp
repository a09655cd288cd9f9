/*
 * Turns presets into arrays of plain parameter values in host order, and compares and applies such
 * arrays. A factory preset or a saved state becomes an array; a saved state fills any value it
 * lacks from the parameter's default. Comparison and application go through each parameter's own
 * range, so values are judged as the parameter would hold them. "fly" is forced off when reading a
 * saved state and when applying, and is ignored when comparing.
 */
#include "PresetValues.h"

#include <algorithm>
#include <functional>

namespace flyvane
{
namespace
{
// Where "fly" is among the parameters: no preset presses it.
size_t flyIndex()
{
    // Found once, on the first call, and kept for every later call.
    static const auto index =
        static_cast<size_t>(std::find(parameterIDs().begin(), parameterIDs().end(), flyID) - parameterIDs().begin());
    return index;
}

juce::RangedAudioParameter& parameterAt(const juce::AudioProcessorValueTreeState& parameters, size_t index)
{
    // Every ID of parameterIDs() must name a parameter of the tree, since the result is
    // dereferenced.
    return *parameters.getParameter(parameterIDs()[index]);
}

float fittedValue(const juce::RangedAudioParameter& parameter, float value)
{
    // Going to the normalised range and back clamps and snaps; for example, a value above the
    // range's top comes back as the top.
    return parameter.convertFrom0to1(parameter.convertTo0to1(value));
}
} // namespace

ParameterValues valuesOf(const FactoryPreset& preset)
{
    // The order must follow parameterIDs(), since every array here is indexed in that order.
    return { preset.angle,
             static_cast<float>(preset.noteValue),
             preset.freeMs,
             preset.sync ? 1.0f : 0.0f,
             preset.vol,
             preset.pitch,
             preset.verb,
             preset.input,
             preset.mix,
             preset.output,
             static_cast<float>(preset.start),
             0.0f,
             static_cast<float>(preset.trigger),
             preset.thresholdDb,
             preset.distance,
             preset.height,
             static_cast<float>(preset.path),
             static_cast<float>(preset.space) };
}

ParameterValues valuesOf(const SavedState& state, const juce::AudioProcessorValueTreeState& parameters)
{
    ParameterValues values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& parameter = parameterAt(parameters, i);
        const auto stored = state.values.find(parameterIDs()[i]);
        // An entry that is present but holds no value falls back to the default, like a missing
        // one.
        values[i] = stored != state.values.end() && stored->second
                        ? fittedValue(parameter, static_cast<float>(*stored->second))
                        : parameter.convertFrom0to1(parameter.getDefaultValue());
    }

    values[flyIndex()] = 0.0f;
    return values;
}

ParameterValues currentValues(const juce::AudioProcessorValueTreeState& parameters)
{
    ParameterValues values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& parameter = parameterAt(parameters, i);
        // getValue is normalised, so it is converted back to a plain value.
        values[i] = parameter.convertFrom0to1(parameter.getValue());
    }

    return values;
}

ParameterValues fitted(const juce::AudioProcessorValueTreeState& parameters, const ParameterValues& values)
{
    ParameterValues result {};

    for (size_t i = 0; i < values.size(); ++i)
        result[i] = fittedValue(parameterAt(parameters, i), values[i]);

    return result;
}

bool sameSettings(const juce::AudioProcessorValueTreeState& parameters, const ParameterValues& a,
                  const ParameterValues& b)
{
    const auto fa = fitted(parameters, a);
    const auto fb = fitted(parameters, b);

    // Exact equality after fitting: values that fit to the same step count as one setting.
    for (size_t i = 0; i < fa.size(); ++i)
        if (i != flyIndex() && !std::equal_to<float>()(fa[i], fb[i]))
            return false;

    return true;
}

void applyValues(juce::AudioProcessorValueTreeState& parameters, const ParameterValues& values)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto& parameter = parameterAt(parameters, i);
        const auto normalised = parameter.convertTo0to1(i == flyIndex() ? 0.0f : values[i]);

        // Parameters already at the value are skipped, so the host sees no empty gestures.
        if (std::equal_to<float>()(parameter.getValue(), normalised))
            continue;

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(normalised);
        parameter.endChangeGesture();
    }
}
} // namespace flyvane
