#pragma once

#include "course/Course.h"
#include "course/DistanceLaws.h"
#include "dsp/DistanceReverb.h"
#include "dsp/DopplerDelay.h"
#include "passes/Pass.h"
#include "passes/PassRenderer.h"

#include <cstddef>
#include <vector>

namespace flyvane
{
// Doppler, air absorption and reverb for the moving signal, driven by the pass clock. "pitch"
// sets the source's speed; "verb" scales the reverb send and the air absorption. At 0 and 0 the
// processor leaves this out and plays the plain motion stage.
class StereoRenderer : public PassRenderer
{
public:
    // Largest run of frames processed at once; longer blocks go in runs of this length.
    static constexpr int runFrames = DopplerDelay::runFrames;

    StereoRenderer();

    void prepare(double sampleRate, int numChannels, float pitchPercent, float verbPercent);

    // The course the passes follow from the next run on; its nearest distance glides there as
    // Pitch does.
    void setCourse(const Course& course);
    bool isPrepared() const;

    // Whether Doppler, air or reverb shape the sound now: either knob above 0, on its way down, or
    // a reverb tail still ringing. When none does, play gives the design's stage alone.
    bool shapesTheSound(float pitchPercent, float verbPercent) const;

    // While the transport plays: the pass's Doppler delay, then the motion stage's gains, air
    // absorption and the reverb, in place over the wet signal.
    // With a crossfade, the fading pass hears the same input through its own place in its flight
    // and its own air, and sends to the same reverb, over the crossfade's frames in the run.
    void play(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
              float hostTempo, float pitchPercent, float verbPercent, const Crossfade* crossfade = nullptr) override;

    // A crossfade begins: the pass that fades out keeps the air filters' state it had.
    void startFadingOut() override;
    void restart() override;

    // Between passes started by cues: the delay keeps hearing the input, so that the next pass
    // reads no stale audio, and the wet signal is silent but for the reverb's tail.
    void rest(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) override;

    // While the transport is stopped: the reverb tail rings out over the wet signal.
    void stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) override;

    // Time for the output to fall silent after the input ends: the longest Doppler delay, then
    // the reverb's tail.
    static double tailSeconds();

    std::size_t memoryBytes() const;

private:
    void startPlaying();
    void newPassLength(int passLength);
    void computeControls(int numFrames, float pitchTarget, float verbTarget);
    void computeGlidingControls(int numFrames, float pitchTarget, float verbTarget);
    void computeSteadyControls(int firstFrame, int numFrames);
    void shapeDirectAndSends(float* const* wet, int numChannels, int numFrames);
    void computeControlsAt(const FrameClock* frames, int numFrames, double* delayOut, float* airOut, float* sendOut);
    void placeFrame(int i, FrameClock frame);
    void applyLaw(int numFrames, double* delayOut, float* airOut, float* sendOut);
    void playPlain(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
                   float hostTempo, const Crossfade* crossfade);
    int playFadingPass(Pass& fadingPass, const PassSettings& settings, int numChannels, int numFrames, float hostTempo,
                       bool delayHeard);
    void weighCrossfade(const Crossfade& crossfade, int numChannels, int numFrames);

    // The pass fading out during a crossfade: the same steps as the running pass, on its own.
    struct FadingPass
    {
        std::vector<float> gains, samples;
        std::vector<FrameClock> clock;
        std::vector<double> delays;
        std::vector<float> air, send, sendLeft, sendRight;
        std::vector<float*> gainPointers, samplePointers;
        std::vector<float> airState, groupSum, groupProduct;
    };

    FadingPass fading;

    DopplerDelay doppler;
    DistanceReverb reverb;

    int numLines = 0;
    bool wasPlaying = false;
    unsigned framesShaped = 0; // wraps; only its last two bits matter

    // The course's nearest distance, gliding towards the one set.
    double nearest = laws::nearestDistance;
    double nearestTarget = laws::nearestDistance;
    double nearestStep = 1.0;

    // Smoothed knob positions, 0 to 1.
    float pitchAmount = 0.0f;
    float verbAmount = 0.0f;
    float verbStep = 1.0f;

    // Worked out once per pass length.
    int lengthOfPass = 0;
    double nearestOfFlight = laws::nearestDistance; // the distance fullSpeed was worked out for
    double inversePassLength = 0.0;
    double fullSpeed = 0.0; // at "pitch" 100: fastestSpeed, or slower where the delay would not fit
    float pitchStep = 1.0f;

    float edgeFade = 1.0f; // the fade at the pass edges, in frames
    float farAirDepth = 0.0f;

    // Per run: each channel's motion gains, each frame's clock and controls, the sends.
    std::vector<float> gains;
    std::vector<FrameClock> clock;
    std::vector<double> delays, position, speedNow, scaleNow, spreadNow, nearestNow;
    std::vector<float> verbNow, sendScaleNow, edge, air, keep, send, sendLeft, sendRight;
    std::vector<float*> gainPointers, wetPointers;

    // Each channel's air filter: its output, and its progress through a group of four frames.
    std::vector<float> airState, groupSum, groupProduct;
};
} // namespace flyvane
