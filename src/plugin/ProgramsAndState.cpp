#include "ProgramsAndState.h"

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetStore.h"
#include "PresetValues.h"

#include <functional>

namespace flyvane
{
namespace
{
const juce::Identifier idKey("id"), valueKey("value");

// The root's attributes: the name of the preset the settings came from, and a preset file's format
// version, which a state does not keep.
const juce::Identifier presetKey("preset"), versionKey("version");

// The host's program, kept only where the preset's name does not give it (a factory preset's
// index, else the first): after a user preset, the program last chosen stays.
const juce::Identifier programKey("program");

int programNamedBy(const juce::String& presetName)
{
    return juce::jmax(0, findFactoryPreset(presetName.toStdString()));
}

// The path of the user's own HRTF set, when binaural output plays through one.
const juce::Identifier hrtfKey("hrtf");

// The name of the preset a restored state came from, when it can be one: anything else in its
// place counts as no name.
juce::String presetNameIn(const juce::ValueTree& state)
{
    const auto name = state.getProperty(presetKey).toString();

    if (findFactoryPreset(name.toStdString()) >= 0 || PresetStore::checkName(name).wasOk())
        return name;

    // A user preset saved before its name was taken, such as "default", is still found by it.
    if (const auto found = PresetStore().find(name); found.user.isNotEmpty())
        return found.user;

    return {};
}

// The framework gives a parameter that the state lacks a fresh child without a value, which resets
// it to its default. A state saved before one of the design's parameters existed must leave that
// parameter alone, so its child is added here, at the end, with the current value. Parameters
// added later take their defaults instead, so that an older project sounds as it did.
void appendMissingParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& id : parameterIDs())
    {
        auto hasChild = false;

        for (const auto& child : state)
            hasChild = hasChild || child.getProperty(idKey).toString() == id;

        if (!hasChild)
        {
            auto* parameter = parameters.getParameter(id);
            const auto value = isLaterParameter(id) ? parameter->convertFrom0to1(parameter->getDefaultValue())
                                                    : parameters.getRawParameterValue(id)->load();
            juce::ValueTree child("PARAM");
            child.setProperty(idKey, id, nullptr);
            child.setProperty(valueKey, value, nullptr);
            state.appendChild(child, nullptr);
        }
    }
}

// "fly" is a trigger: no saved state holds it down, and no restored one presses it.
void releaseFly(juce::ValueTree& state)
{
    for (auto child : state)
        if (child.getProperty(idKey).toString() == flyID)
            child.setProperty(valueKey, 0.0, nullptr);
}

} // namespace

ProgramsAndState::ProgramsAndState(juce::AudioProcessor& processorToServe,
                                   juce::AudioProcessorValueTreeState& parameters, HrtfLoader& headFilters,
                                   ParameterAnnouncer& parameterAnnouncer)
    : processor(processorToServe), apvts(parameters), hrtf(headFilters), announcer(parameterAnnouncer)
{
    // The parameters start at their defaults, which the first program holds.
    const auto& first = factoryPresets().front();
    currentPreset.set(first.name, fitted(apvts, valuesOf(first)));
}

int ProgramsAndState::numPrograms()
{
    return static_cast<int>(factoryPresets().size());
}

int ProgramsAndState::currentProgram() const
{
    return current.load();
}

void ProgramsAndState::chooseProgram(int index)
{
    if (!juce::isPositiveAndBelow(index, numPrograms()))
        return;

    // The host asks at once which program is current; the parameters follow on the message thread.
    {
        const juce::ScopedLock order(installOrder);
        current = index;
        pending = index;
    }
    programLoader.trigger();
}

// The host chose this program, so it is not told of it again. That also keeps this thread off the
// host's program parameter, which the host may still be writing: until a host hands JUCE its run
// loop, the plug-in's message thread is one of its own.
void ProgramsAndState::loadPendingProgram()
{
    const juce::ScopedLock order(installOrder);

    if (const auto index = pending.exchange(-1); index >= 0)
        applyFactoryPreset(index);
}

juce::String ProgramsAndState::programName(int index)
{
    if (!juce::isPositiveAndBelow(index, numPrograms()))
        return {};

    return factoryPresets()[static_cast<size_t>(index)].name;
}

void ProgramsAndState::loadFactoryPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, numPrograms()))
        return;

    {
        const juce::ScopedLock order(installOrder);
        pending = -1;
        applyFactoryPreset(index);
    }
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}

void ProgramsAndState::applyFactoryPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, numPrograms()))
        return;

    const auto& preset = factoryPresets()[static_cast<size_t>(index)];
    const auto values = valuesOf(preset);
    current = index;
    currentPreset.set(preset.name, fitted(apvts, values));
    {
        const StaleEdits::OwnChanges own;
        applyValues(apvts, values);
    }
    announcer.announce();
}

// The host's program stays the factory preset last chosen: VST3 has no program for "none".
void ProgramsAndState::loadUserPreset(const juce::String& name, SavedState state)
{
    const juce::ScopedLock order(installOrder);
    installState(state);
    currentPreset.set(name, currentValues(apvts));
}

juce::ValueTree ProgramsAndState::presetState()
{
    auto state = apvts.copyState();
    releaseFly(state);
    return state;
}

void ProgramsAndState::save(juce::MemoryBlock& destData)
{
    staleEdits.saved();
    auto state = presetState();

    const auto name = currentPreset.get().name;

    if (name.isNotEmpty())
        state.setProperty(presetKey, name, nullptr);

    if (const auto program = currentProgram(); program != programNamedBy(name))
        state.setProperty(programKey, program, nullptr);

    if (const auto ownSet = hrtf.file(); ownSet.isNotEmpty())
        state.setProperty(hrtfKey, ownSet, nullptr);

    const auto xml = state.createXml();
    juce::AudioProcessor::copyXmlToBinary(*xml, destData);
}

// A factory preset's name brings its values back, for the editor to compare the settings with;
// a user preset's are read from its file when the editor asks.
void ProgramsAndState::restore(SavedState state)
{
    const auto name = presetNameIn(state.tree);
    const auto program = static_cast<int>(state.tree.getProperty(programKey, programNamedBy(name)));
    const auto headFilters = state.tree.getProperty(hrtfKey).toString();
    state.tree.removeProperty(hrtfKey, nullptr);

    const juce::ScopedLock order(installOrder);
    installState(state);
    current = juce::isPositiveAndBelow(program, numPrograms()) ? program : programNamedBy(name);

    // A project plays through the set it was saved with, or the built-in one.
    if (headFilters != hrtf.file())
        hrtf.load(headFilters);

    if (const auto index = findFactoryPreset(name.toStdString()); index >= 0)
    {
        const auto& preset = factoryPresets()[static_cast<size_t>(index)];
        currentPreset.set(name, fitted(apvts, valuesOf(preset)));
    }
    else
    {
        currentPreset.set(name, std::nullopt);
    }
}

// A program still waiting to load was chosen before this state arrived: it is dropped, or it would
// overwrite the state a moment later. replaceState alone is not enough: it skips a parameter whose
// value it remembers as the state's, although a host may have moved the parameter object since
// (a switch set to 0.4 still reads "off" there). So every parameter whose object holds anything
// else is set again through it, fitted to its range and steps, for the host and the listeners to
// hear. Under installOrder.
void ProgramsAndState::installState(SavedState& state)
{
    pending = -1;
    state.tree.removeProperty(presetKey, nullptr);
    state.tree.removeProperty(versionKey, nullptr);
    state.tree.removeProperty(programKey, nullptr);
    appendMissingParameters(state.tree, apvts);
    releaseFly(state.tree);

    const StaleEdits::OwnChanges own;
    apvts.replaceState(state.tree);

    for (const auto& id : parameterIDs())
    {
        // As replaceState reads it: the last child naming the parameter, its default without a value.
        juce::var stored;
        for (const auto& child : apvts.state)
            if (child.getProperty(idKey).toString() == id)
                stored = child.getProperty(valueKey);

        auto* parameter = apvts.getParameter(id);
        const auto normalised =
            stored.isVoid() ? parameter->getDefaultValue() : parameter->convertTo0to1(static_cast<float>(stored));
        if (std::equal_to<float>()(parameter->getValue(), normalised))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }

    staleEdits.installed();

    // The host hears of the values that changed; it needs the others too after a restore.
    announcer.announce();
}
} // namespace flyvane
