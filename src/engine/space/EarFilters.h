#pragma once

#include "course/Direction.h"
#include "hrtf/HrtfSet.h"

#include <array>
#include <vector>

namespace flyvane
{
// The two ear filters of one moving source. Each ear's input is its own stream (the caller reads
// the delay line once per ear, with the ITD in the delays); the filters follow the direction,
// updated every `updateInterval` frames, with the old filters' output crossfaded to the new
// ones' over the first `fadeFrames` of the interval so that no change of direction clicks.
// Real-time safe once prepared: nothing is allocated, and the results do not depend on how
// frames are split into blocks.
class EarFilters
{
public:
    // out[i] = sum over k of h[k] * newest[i - k] for count frames.
    using Convolution = void (*)(const float* h, int taps, const float* newest, int count, float* out);

    static constexpr int updateInterval = 128;
    static constexpr int fadeFrames = 32;

    // The kernel this processor runs fastest, and the one every processor runs.
    static Convolution fastestConvolution();
    static Convolution portableConvolution();

    // Room for filters of up to maxTaps taps (a set's taps()).
    void prepare(int maxTaps, Convolution kernel = fastestConvolution());

    // Silence in the filters; the next frame takes its direction's filters without a fade.
    void reset();

    // ADDS each ear's filtered input into its output. A set with more taps than prepared for
    // adds nothing.
    void process(const HrtfSet& set, const float* leftEar, const float* rightEar, DirectionRun directions,
                 float* outLeft, float* outRight, int numFrames);

private:
    // Frames taken in at a time: the inputs are appended to the last maxTaps, so that every
    // frame's window is contiguous.
    static constexpr int runFrames = 128;

    struct Ear
    {
        std::vector<float> line;    // maxTaps past inputs, oldest first, then up to runFrames new ones
        std::vector<float> current; // coefficients, tap 0 (the newest sample's) first
        std::vector<float> next;
    };

    void update(const HrtfSet& set, Direction d);

    int maxTaps_ = 0;
    Convolution convolve_ = nullptr;
    std::array<Ear, 2> ears_;
    std::vector<float> scratch_;        // the set's filters for both ears
    std::vector<float> fresh_, fading_; // one run's outputs through the new and the old filters
    int currentTaps_ = 0, nextTaps_ = 0;
    int framesToUpdate_ = 0;
    int faded_ = fadeFrames; // frames into the crossfade; all of them when none runs
    bool primed_ = false;
    HrtfSet::Weights weights_;
    const HrtfSet* set_ = nullptr;
};
} // namespace flyvane
