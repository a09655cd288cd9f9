/*
 * Binds each engine parameter once, as its concrete JUCE type, from the value tree. read then
 * copies the current values into an EngineSettings, turning choice indices into the engine's enums
 * and flags. The references live as long as the tree's parameters, so the tree has to outlive this
 * object.
 */
#include "EngineParameters.h"
#include "Parameters.h"

namespace flyvane
{
namespace
{
template <typename Parameter> Parameter& parameter(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // The id must name a parameter of exactly this type: a cast to a reference throws
    // std::bad_cast otherwise.
    return dynamic_cast<Parameter&>(*state.getParameter(id));
}

StartMode startModeOf(int index)
{
    // Index 1 gives bars and 2 gives cue; 0 and any other index give loop.
    switch (index)
    {
    case 1:
        return StartMode::bars;
    case 2:
        return StartMode::cue;
    default:
        return StartMode::loop;
    }
}
} // namespace

EngineParameters::EngineParameters(juce::AudioProcessorValueTreeState& state)
    : angle(parameter<juce::AudioParameterFloat>(state, angleID)),
      noteValue(parameter<juce::AudioParameterChoice>(state, speedBpmID)),
      speedFree(parameter<juce::AudioParameterFloat>(state, speedFreeID)),
      speedSync(parameter<juce::AudioParameterBool>(state, speedSyncID)),
      vol(parameter<juce::AudioParameterFloat>(state, volID)),
      pitch(parameter<juce::AudioParameterFloat>(state, pitchID)),
      verb(parameter<juce::AudioParameterFloat>(state, verbID)),
      input(parameter<juce::AudioParameterFloat>(state, inputID)),
      mix(parameter<juce::AudioParameterFloat>(state, mixID)),
      output(parameter<juce::AudioParameterFloat>(state, outputID)),
      start(parameter<juce::AudioParameterChoice>(state, startID)),
      trigger(parameter<juce::AudioParameterChoice>(state, triggerID)),
      threshold(parameter<juce::AudioParameterFloat>(state, thresholdID)),
      distance(parameter<juce::AudioParameterFloat>(state, distanceID)),
      height(parameter<juce::AudioParameterFloat>(state, heightID)),
      path(parameter<juce::AudioParameterChoice>(state, pathID)),
      space(parameter<juce::AudioParameterChoice>(state, spaceID))
{
}

EngineSettings EngineParameters::read() const
{
    EngineSettings settings;
    settings.angle = angle.get();
    // The note value stays a raw choice index; it is not turned into an enum like start or path.
    settings.noteValue = noteValue.getIndex();
    settings.speedFree = speedFree.get();
    settings.speedSync = speedSync.get();
    settings.vol = vol.get();
    settings.pitch = pitch.get();
    settings.verb = verb.get();
    settings.input = input.get();
    settings.mix = mix.get();
    settings.output = output.get();
    settings.start = startModeOf(start.getIndex());
    // Only index 1 turns the audio trigger on; any other index leaves it off. The same holds for
    // orbit and binaural below.
    settings.audioTrigger = trigger.getIndex() == 1;
    settings.threshold = threshold.get();
    settings.distance = distance.get();
    settings.height = height.get();
    settings.path = path.getIndex() == 1 ? Path::orbit : Path::line;
    settings.binaural = space.getIndex() == 1;
    return settings;
}
} // namespace flyvane
