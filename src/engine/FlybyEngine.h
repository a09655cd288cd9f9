#pragma once

#include "EngineSettings.h"
#include "RendererSwitch.h"
#include "hrtf/HrtfSet.h"
#include "passes/CueSources.h"
#include "passes/Pass.h"
#include "passes/PassClock.h"
#include "space/DryLayout.h"
#include "space/SpatialRenderer.h"
#include "stereo/StereoRenderer.h"

#include <atomic>
#include <vector>

namespace flyvane
{
// What the engine plays into, as the host prepared it.
struct EngineLayout
{
    SpatialOutput output; // mono, stereo (binaural follows "space"), speakers or Ambisonics
    int numInputs = 2;    // the main input's channels
    int numChannels = 2;  // the most channels a block brings, inputs and outputs alike
};

// One block as the host hands it over.
struct EngineBlock
{
    // The main output's channels, in place; the main input's come first, the rest are silent or
    // hold the sidechain.
    float* const* channels = nullptr;
    int numChannels = 0;
    int numFrames = 0;
    int numInputs = 0; // the main input's channels now

    // What the onset detector hears instead of the input when the host feeds a sidechain.
    const float* const* sidechain = nullptr;
    int sidechainChannels = 0;

    // The head-related filters binaural output plays through; none plays the ears without them.
    const HrtfSet* hrtf = nullptr;
};

// A sample rate a pass can be timed at: the one requested if it is usable, else the last one.
float usableSampleRate(double requested, float last);

// The whole effect: one block in, the block out. It owns when passes happen (the pass clock and
// the cues that start passes: Fly, MIDI note-ons, onsets), both renderers and the fade between
// them, the dry signal's layout, and the input and output stages. Blocks longer than prepared are
// played in slices, which changes no sample.
class FlybyEngine
{
public:
    FlybyEngine();

    // sampleRate must be usable (see usableSampleRate); earTaps is the longest ear filter any HRTF
    // set may bring.
    void prepare(float sampleRate, int maxBlockFrames, const EngineLayout& layout, const EngineSettings& settings,
                 int earTaps);

    // noteOns: the frames of the block's MIDI note-ons, in order.
    void process(const EngineBlock& block, const EngineSettings& settings, const SongTime& song, const int* noteOns,
                 int numNoteOns);

    // A press of Fly, from any thread.
    void pressFly();

    // What the editor shows, from any thread: the running pass (its position, length and tempo),
    // whether "Cue" waits for a cue, and how many cues have started a pass.
    Pass& pass();
    const Pass& pass() const;
    bool isWaitingForCue() const;
    unsigned cuesHeard() const;
    float sampleRate() const;

    // Time for the output to fall silent after the input ends.
    static double tailSeconds();

private:
    struct Slice
    {
        int first = 0, numFrames = 0, numChannels = 0;
    };

    void playSlice(const EngineBlock& block, const Slice& slice, const SongTime& song, CueFrames cues);
    void inputStage(const EngineBlock& block, const Slice& slice);
    CueFrames listenForOnsets(const EngineBlock& block, const Slice& slice, const SongTime& song);
    void silenceBeyondInput(const EngineBlock& block, const Slice& slice);
    void copyToWet(const Slice& slice);
    PassRenderer& followSpace();
    void mixAndOutputStage(const Slice& slice);
    bool wantsSpace() const;
    RendererSwitch::Choice wanted() const;

    std::atomic<float> rate { 44100.0f };
    bool prepared = false;
    EngineSettings settings;
    PassSettings passSettings;

    // The running pass; the editor reads its clock.
    Pass running;
    PassClock clock;
    CueSources cueSources;

    // Doppler, air absorption and reverb: what "pitch" and "verb" do to the moving signal.
    StereoRenderer stereo;
    // The pass placed in space: binaural, an orbit, speakers or Ambisonics.
    SpatialRenderer spatial;
    RendererSwitch rendererSwitch;

    SpatialOutput::Kind outputKind = SpatialOutput::Kind::stereo;
    DryLayout dryLayout;

    // The wet copy, sized when preparing so that the audio thread never allocates.
    int wetChannels = 0, wetFrames = 0;
    std::vector<float> wet;
    std::vector<float*> wetPointers, slicePointers;

    std::atomic<bool> waitingForCue { true };
    std::atomic<unsigned> cuesStarted { 0 };
};
} // namespace flyvane
