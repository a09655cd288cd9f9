#pragma once

#include "EngineParameters.h"
#include "FlybyEngine.h"
#include "HrtfLoader.h"
#include "OutputFormat.h"
#include "ParameterAnnouncer.h"
#include "Parameters.h"
#include "ProgramsAndState.h"
#include "StateReader.h"
#include "hrtf/HrtfSetHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>

class FlyvaneAudioProcessor : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    // Makes the processor's window. The plug-in's entry, beside the editor, hands one in; a processor
    // made without one (by the renderer, or a test of the sound) has no window.
    using EditorFactory = std::function<juce::AudioProcessorEditor*(FlyvaneAudioProcessor&)>;

    explicit FlyvaneAudioProcessor(EditorFactory makeEditor = {});
    ~FlyvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The factory presets are the host's programs. A host's choice is loaded on the message thread
    // a moment later: JUCE's VST3 wrapper calls setCurrentProgram from inside the host's change of
    // its program parameter, and drops parameter changes made there.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // Sets every parameter to a factory preset's value through its parameter object, now, and tells
    // the host that the program changed; a program the host chose before is dropped. On the message
    // thread.
    void loadFactoryPreset(int index);

    // Installs a user preset that PresetStore read, as a saved state is installed, under its name.
    void loadUserPreset(const juce::String& name, flyvane::SavedState state);

    // The parameter tree as a preset file keeps it: "fly" off, no preset name.
    juce::ValueTree presetState();

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Installs a state that readState made of a saved block, as setStateInformation does.
    void restoreState(flyvane::SavedState state);

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // What the main output plays into now. On the message thread.
    flyvane::OutputFormat getOutputFormat() const;

    // The user's own HRTF set for binaural output, by path; an empty path goes back to the
    // built-in set. Loaded on a thread of its own; a file that cannot be used leaves the built-in
    // set playing, and the status says why. The saved state remembers the path.
    void loadHrtfFile(const juce::String& path);
    juce::String getHrtfFile() const;
    juce::String getHrtfStatus() const;
    // Until the set asked for last plays (or could not be used); false when the time ran out.
    bool waitForHrtfSet(std::chrono::milliseconds timeout) const;

    // The effect itself; the editor and tests read its readouts.
    flyvane::FlybyEngine& engine();
    const flyvane::FlybyEngine& engine() const;

    // The settings the parameters give now, as the next block will play them.
    flyvane::EngineSettings settings() const;

    juce::AudioProcessorValueTreeState apvts;

private:
    static BusesProperties busesFor(WrapperType wrapper);
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    flyvane::EngineLayout engineLayout() const;
    flyvane::EngineBlock engineBlock(juce::AudioBuffer<float>& buffer, const flyvane::HrtfSet* hrtf) const;

    // The parameters, read once per block.
    const flyvane::EngineParameters parameters { apvts };

    flyvane::FlybyEngine flyby;

    // The head-related filters binaural output plays through, made for the session's rate.
    flyvane::HrtfSetHolder hrtf;

    // "fly" is a trigger: each rise, from whichever thread, is one press.
    std::atomic<bool> flyHeld { false };

    // Last, so that a load or an announcement still pending is dropped before anything it touches goes.
    flyvane::ParameterAnnouncer announcer { *this };
    flyvane::HrtfLoader hrtfLoader { hrtf };

public:
    // The host's programs, users' presets and the saved state.
    flyvane::ProgramsAndState programs { *this, apvts, hrtfLoader, announcer };

private:
    const EditorFactory editorFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyvaneAudioProcessor)
};
