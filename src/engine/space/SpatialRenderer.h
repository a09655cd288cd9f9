#pragma once

#include "course/Course.h"
#include "course/Flight.h"
#include "dsp/DistanceReverb.h"
#include "dsp/DopplerDelay.h"
#include "passes/PassRenderer.h"
#include "space/AmbisonicEncoder.h"
#include "space/DiffuseField.h"
#include "space/DryLayout.h"
#include "space/EarFilters.h"
#include "space/SpatialOutput.h"
#include "space/SpeakerLayout.h"
#include "space/SpeakerPanner.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace flyvane
{
// The pass rendered from the course itself: a mono source (the mean of the inputs) flies along
// the course, delayed by its travel time to the listener, dulled by the air with its distance,
// sent to a reverb heard from all around, and placed by the output: a pan by its side, the two
// ears, the speakers, or Ambisonics. The level follows the pass on a line, and the source's
// front or back on an orbit, which has no dip at the pass boundary unless cues start its turns.
class SpatialRenderer : public PassRenderer
{
public:
    static constexpr int runFrames = DopplerDelay::runFrames;

    // The ears read the line this much later than the source's travel time, so that the ear
    // nearer the source can be earlier by up to this much.
    static constexpr double earLeadSeconds = 0.001;

    // The ITD is looked up every this many frames and interpolated between.
    static constexpr int itdStride = 16;

    // earTaps: the longest ear filters any HRTF set given later may have.
    void prepare(double sampleRate, const SpatialOutput& output, int numInputs, float pitchPercent, float verbPercent,
                 int earTaps = 0);

    // The course from the next run on; its nearest distance glides as Pitch does.
    void setCourse(const Course& course);

    // Whether an orbit fades in and out at the ends of its turn, as a cued pass does.
    void setFadesAtEnds(bool fades);

    // Between the two outputs of a stereo track: the ears, or the pan by side.
    void setBinaural(bool binaural);

    // The head-related filters for binaural output; null plays the ears without them.
    void setHrtf(const HrtfSet* set);

    void play(Pass& pass, const PassSettings& settings, float* const* wet, int numChannels, int numSamples,
              float hostTempo, float pitchPercent, float verbPercent, const Crossfade* crossfade) override;
    void startFadingOut() override;
    void restart() override;
    void rest(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) override;
    void stop(float* const* wet, int numChannels, int numSamples, float pitchPercent, float verbPercent) override;

private:
    // What one pass keeps from run to run: its air filters and the speed its flight was fitted to.
    struct Listener
    {
        Flight<double> flight {};
        double inverseLength = 1.0;
        int flightLength = 0; // none yet: the first frame works the flight out
        float sendScale = 1.0f;
        std::array<float, 2> air {};
        EarFilters ears;
        int triangle = 0; // where the search for the ITD's measurements starts
        int itdGroup = -1, itdLength = 0;
        const HrtfSet* itdSet = nullptr;
        double itdFrom = 0.0, itdTo = 0.0; // in samples, at the group's first frame and the next group's

        // Drawn straight between the two, at frame n of the group.
        double itdWithinGroup(int n) const
        {
            return itdFrom + (itdTo - itdFrom) * (n - itdGroup) * (1.0 / static_cast<double>(itdStride));
        }

        int lengthOfPass = 0;
        double nearestOfFlight = 0.0;
        double fullSpeed = 0.0;
    };

    // One pass's frames through a run: its clock, its level and its weight in a crossfade.
    struct PassFrames
    {
        const FrameClock* clock;
        const float* level;
        int count;
        int fadeDone;   // frames of the crossfade before the run's first
        int fadeLength; // 0: no crossfade
        bool fadesOut;
    };

    void startPlaying();
    int mixSource(float* const* wet, int numChannels, int first, int count);
    void glideControls(int count, float pitchTarget, float verbTarget);
    void placePass(Listener& listener, const PassFrames& pass);
    bool steadyLine(Listener& listener, const PassFrames& pass);
    void steadyCues(const Listener& listener, const PassFrames& pass);
    void placeFrames(Listener& listener, const PassFrames& pass, bool orbit);
    Direction heardAt(const Listener& listener, int n, bool orbit, double& delay) const;
    void earDelays(Listener& listener, int k, FrameClock frame, bool orbit);
    void splitForEars(int k, double itd);
    double itdAt(Listener& listener, FrameClock frame, bool orbit);
    void renderPass(Listener& listener, const PassFrames& pass, bool writesTheLine, float* const* outputs);
    void addOutput(Listener& listener, int count, float* const* outputs);
    void reverbInto(float* const* outputs, const float* sends, int count);
    void silence(float* const* wet, int numChannels, int first, int count) const;

    SpatialOutput format;
    int inputs = 1;
    double rate = 44100.0;
    bool prepared = false;
    bool wasPlaying = false;
    bool fadesAtEnds = false;
    const HrtfSet* hrtf = nullptr;

    Course course;
    double nearest = Course::defaultNearest;
    double nearestStep = 1.0e-4;
    float pitchAmount = 0.0f, verbAmount = 0.0f, pitchStep = 1.0f, verbStep = 1.0f;
    float edgeFade = 1.0f, farAirDepth = 0.0f;
    float orbitDepthDb = 0.0f; // how much quieter the orbit is behind the listener

    DopplerDelay doppler;
    DistanceReverb reverb;
    DiffuseField field;
    SpeakerPanner panner;
    AmbisonicEncoder encoder;
    DryLayout dry;
    Listener running, fading;

    // Per run.
    std::vector<float> source, levels, fadingLevels, pitchNow, verbNow, nearestNow;
    std::vector<FrameClock> clock, fadingClock;
    std::vector<double> delayLeft, delayRight;
    std::vector<float> distances, gain, air, sendAmount, sends, earLeft, earRight, x, y, z;
    std::vector<float*> outputPointers;
};
} // namespace flyvane
