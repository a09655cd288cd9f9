#pragma once

#include "passes/Pass.h"

namespace flyvane
{
// A pass that fades out while a new one takes over from it: its own clock and fades, and how far
// through the crossfade the frames of a run lie. Over the crossfade the new pass's weight rises
// as (done + k) / length and the old one's falls by as much.
struct Crossfade
{
    Pass* fadingPass = nullptr;
    int done = 0;
    int length = 1;
};

// What carries the wet signal through a pass: the stereo design with its Doppler, air and reverb,
// or the pass placed in space around the listener. The pass clock drives either alike.
class PassRenderer
{
public:
    virtual ~PassRenderer() = default;

    // While the transport plays: the running pass (and the fading one over the crossfade's frames)
    // in place over the wet signal. Each pass's clock moves on as it plays.
    virtual void play(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
                      float hostTempo, float pitchPercent, float verbPercent, const Crossfade* crossfade) = 0;

    // A crossfade begins: the pass that fades out keeps the state its filters had.
    virtual void startFadingOut() = 0;

    // Between passes started by cues: the input is heard by the delay, the wet signal is silent
    // but for the reverb's tail.
    virtual void rest(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) = 0;

    // The next play starts from fresh history: what the delay heard before belongs elsewhere.
    virtual void restart() = 0;

    // While the transport is stopped: the reverb tail rings out over the wet signal.
    virtual void stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) = 0;
};
} // namespace flyvane
