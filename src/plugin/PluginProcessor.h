#pragma once

#include "HrtfLoader.h"
#include "OutputFormat.h"
#include "ParameterAnnouncer.h"
#include "Parameters.h"
#include "ProgramsAndState.h"
#include "StateReader.h"
#include "dsp/CrossFader.h"
#include "hrtf/HrtfSetHolder.h"
#include "passes/OnsetDetector.h"
#include "passes/Pass.h"
#include "passes/PassClock.h"
#include "space/SpatialRenderer.h"
#include "stereo/StereoRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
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

    // Binaural output's set, equalised by its own diffuse field (the default) or as measured. The
    // saved state remembers it; a state saved before the choice existed plays the set as measured.
    void setHrtfEqualisation(flyvane::Equalisation eq);
    flyvane::Equalisation getHrtfEqualisation() const;

    // The course the settings give now.
    flyvane::Course currentCourse() const;

    void updateParameters();

    // New pass length from the current settings and tempo, counter to 0, fades reset.
    void startPass();

    juce::AudioProcessorValueTreeState apvts;

    // Engine state. Settings are written by whichever thread changes a parameter and read by the
    // audio thread; the pass counters are written by the audio thread and read by the editor.
    std::atomic<float> sampleRate { 44100.0f };

    // The running pass: its clock, tempo and fades.
    flyvane::Pass pass;
    std::atomic<float> angle { 45.0f };
    std::atomic<int> noteValue { 10 };
    std::atomic<float> speedFree { 500.0f };
    std::atomic<bool> speedSync { true };
    std::atomic<float> vol { 50.0f };
    std::atomic<float> pitch { 50.0f };
    std::atomic<float> verb { 50.0f };
    std::atomic<float> input { 0.0f };
    std::atomic<float> mix { 100.0f };
    std::atomic<float> output { 0.0f };
    std::atomic<int> start { 0 };
    std::atomic<int> trigger { 0 };
    std::atomic<float> threshold { -24.0f };
    std::atomic<float> distance { 25.0f };
    std::atomic<float> height { 0.0f };
    std::atomic<int> path { 0 };
    std::atomic<int> space { 0 };
    const std::array<float, flyvane::numNoteValues> syncDivisionBeats;

    // Cues that have started a pass so far, for the editor's mark; written by the audio thread.
    std::atomic<unsigned> cuesHeard { 0 };

private:
    static BusesProperties busesFor(WrapperType wrapper);
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    struct Cues
    {
        std::array<int, flyvane::PassClock::maxCues> frames {};
        int count = 0;
    };

    void processSlice(juce::AudioBuffer<float>& buffer, int first, int numSamples, const flyvane::SongTime& song,
                      flyvane::StartMode mode, const int* cueFrames, int numCues);
    Cues collectCues(const juce::MidiBuffer& midi, flyvane::StartMode mode, int numSamples);
    int detectOnsets(juce::AudioBuffer<float>& buffer, int first, int numSamples, const flyvane::SongTime& song,
                     int* frames);
    void noteFly(bool down);
    void inputStage(juce::AudioBuffer<float>& buffer, int first, int numSamples);
    void copyToWet(const juce::AudioBuffer<float>& buffer, int first, int numSamples);
    void mixAndOutputStage(juce::AudioBuffer<float>& buffer, int first, int numSamples);
    int numProcessedChannels(const juce::AudioBuffer<float>& buffer) const;
    bool wantsSpace() const;
    flyvane::PassRenderer& followSpace();
    void rampSwitch(int numSamples);
    void ambisonicDry(juce::AudioBuffer<float>& buffer, int first, int numSamples);

    const flyvane::PassSettings passSettings;
    flyvane::Engine engine { passSettings, pass };

    // Doppler, air absorption and reverb: what "pitch" and "verb" do to the moving signal.
    flyvane::StereoRenderer cues;

    // The pass placed in space: binaural, an orbit, speakers or Ambisonics.
    flyvane::SpatialRenderer spatial;

    // The head-related filters binaural output plays through, made for the session's rate.
    flyvane::HrtfSetHolder hrtf;

    // What the main output is, as prepared; and whether the pass is rendered in space now. A
    // change between the two renderers fades the wet signal out and the other one in.
    flyvane::OutputFormat::Kind outputKind = flyvane::OutputFormat::Kind::stereo;
    int mainInputs = 2;
    bool rendersInSpace = false;

    enum class Switching
    {
        none,
        out,
        in
    };

    Switching switching = Switching::none;
    int switchPosition = 0;

    // Ambisonic output: the dry pair's gains at +-30 degrees, and room for it while it is encoded.
    std::array<float, flyvane::AmbisonicEncoder::maxChannels> dryLeftGains {}, dryRightGains {};
    juce::AudioBuffer<float> dryPair;

    // Where the passes lie: counted from the transport's start, on the song's grid, or on cue.
    flyvane::PassClock passClock;

    // Cues from the audio itself, with "trigger" at Audio: of the sidechain when the host feeds
    // it, else of the input.
    flyvane::OnsetDetector onsets;

    // "fly" is a trigger: each press (a rise, from whichever thread) is one cue for the audio
    // thread, even when it falls again before the next block.
    std::atomic<unsigned> flyPresses { 0 };
    std::atomic<bool> flyHeld { false };
    unsigned flyPressesHeard = 0;

    // The wet copy, sized when preparing so the audio thread never allocates; longer blocks are
    // processed in slices of its length.
    juce::AudioBuffer<float> wetBuffer;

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
