#pragma once

#include "Direction.h"
#include "HrtfSet.h"

#include <array>
#include <vector>

namespace flyvane
{
// The two ear filters of one moving source. Each ear's input is its own stream (the caller reads
// the delay line once per ear, with the ITD in the delays); the filters follow the direction,
// updated every `updateInterval` frames, with the old filters' output crossfaded to the new
// ones' over the next interval so that no change of direction clicks. Real-time safe once
// prepared: nothing is allocated, and the results do not depend on how frames are split into
// blocks.
class EarFilters
{
public:
    static constexpr int updateInterval = 32;

    // Room for filters of up to maxTaps taps (a set's taps()).
    void prepare(int maxTaps);

    // Silence in the filters; the next frame takes its direction's filters without a fade.
    void reset();

    // ADDS each ear's filtered input into its output. A set with more taps than prepared for
    // adds nothing.
    void process(const HrtfSet& set, const float* leftEar, const float* rightEar, DirectionRun directions,
                 float* outLeft, float* outRight, int numFrames);

private:
    struct Ear
    {
        std::vector<float> history; // the last maxTaps inputs, twice over, so a window is contiguous
        std::vector<float> current; // coefficients, newest-sample tap last
        std::vector<float> next;
    };

    void update(const HrtfSet& set, Direction d);
    float filtered(const Ear& ear, const std::vector<float>& coefficients) const;

    int maxTaps_ = 0;
    std::array<Ear, 2> ears_;
    std::vector<float> scratch_;
    int position_ = 0;
    int activeTaps_ = 0, currentTaps_ = 0, nextTaps_ = 0;
    int framesToUpdate_ = 0;
    int faded_ = updateInterval; // frames into the crossfade; a whole interval when none runs
    bool primed_ = false;
    HrtfSet::Weights weights_;
    const HrtfSet* set_ = nullptr;
};
} // namespace flyvane
