#pragma once

#include "CrossFader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace flyvane
{
// Level at the start and end of a pass when "vol" is 0; mid-pass is always 0 dB.
constexpr float depthAtVolZeroDb = -32.0f;

// Shortest pass: with one sample the whole pass sits past its half-pass point and gets the
// depth back as a boost (+32 dB at "vol" 0), and with none the laws divide by zero. Two
// samples is the first length where neither happens.
constexpr int minPassSamples = 2;

// Longest pass, kept well inside int so a tiny tempo or a huge rate cannot overflow.
constexpr int maxPassSamples = 1 << 30;

// An odd pass puts its half-pass point half a sample early, which lifts that one sample by
// about 40.7 / length dB at "vol" 0 (level 32 / length, side 20 log10(1 + 1 / length)).
// From this length on that stays under 0.005 dB and is left as it is; shorter passes hold
// the level and side gains at unity there instead of boosting by up to 13 dB.
constexpr int shortPassSamples = 8192;

// Levels at or below this are silence, as in juce::Decibels.
constexpr float minusInfinityDb = -100.0f;

// The same arithmetic as juce::Decibels::decibelsToGain, so that the engine needs no framework.
inline float decibelsToGain(float decibels)
{
    return decibels > minusInfinityDb ? std::pow(10.0f, decibels * 0.05f) : 0.0f;
}

// Gain in decibels, then a cubic soft clip that maps [-1, 1] onto itself.
float softClip(float x, float driveDb);

// The clipper after its gain: softClip(x, d) == clipShape(x * juce::Decibels::decibelsToGain(d)).
// Inline so that the block loops around it vectorise.
inline float clipShape(float v)
{
    // The sample goes first so that a NaN passes through, as the clipper's contract says.
    const auto c = std::max(std::min(v, 1.0f), -1.0f);
    const auto cd = static_cast<double>(c);
    const auto z = static_cast<float>(1.5 * cd + ((-0.5 * cd) * cd) * cd);
    return z < -1.0f ? -1.0f : (z > 1.0f ? 1.0f : z);
}

// The input stage over one channel: the gain, then the clipper, in place.
void inputStage(float* samples, int numSamples, float gain);

// The mix and output stage over one channel: dry and wet blended linearly by "mix" in percent,
// then the output gain and the clipper, in place over the dry samples.
void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain);

// Level at the pass ends in dB for a "vol" in percent.
float depthDb(float vol);

// Level of frame n of a pass, in dB and as a gain.
float levelExponent(int n, int passLength, float depth);
float levelGain(int n, int passLength, float depth);

struct SideGains
{
    float even = 1.0f;
    float odd = 1.0f;
};

// Which side the sound enters from, and how far it has crossed at frame n.
bool entersFromOddSide(float angle);
SideGains sideGains(int n, int passLength, float angle);

enum class Phase
{
    approach,
    departure,
    exitFade
};

Phase phaseOf(int n, int passLength, float sampleRate);

// Pass length in samples, held between minPassSamples and maxPassSamples.
int passLength(bool sync, float speedFreeMs, float beats, float bpm, float sampleRate);

// A host tempo is taken over only when it can time a pass.
bool isUsableTempo(float bpm);

// The tempo in hundredths, truncated, as the take-over compares it.
int tempoKey(float bpm);

// Level gains of the pass being played, kept while its length and depth stay the same.
// Passes repeat, so from the second pass on a frame costs a lookup, not a power of ten.
// Filled in frame order on the audio thread; allocates only when constructed.
class LevelGainTable
{
public:
    explicit LevelGainTable(int capacity = 1 << 17);

    float gain(int n, int passLength, float depth)
    {
        if (passLength == length && depth == depthOfGains && n >= 0 && n < filled)
            return gains[static_cast<size_t>(n)];

        return compute(n, passLength, depth);
    }

    // The stored gains of frames from to to - 1, or nullptr when they are not all stored.
    const float* stored(int from, int to, int passLength, float depth) const
    {
        const auto current = passLength == length && depth == depthOfGains;
        return current && from >= 0 && to <= filled ? gains.data() + from : nullptr;
    }

private:
    float compute(int n, int passLength, float depth);

    std::vector<float> gains;
    int length = 0;
    float depthOfGains = 0.0f;
    int filled = 0;
};

// The engine state the motion stage works on: references to the processor's members, so
// that tests can drive the stage with state of their own.
struct Engine
{
    const std::atomic<float>& sampleRate;
    std::atomic<float>& bpm;
    const std::atomic<float>& angle;
    const std::atomic<int>& speedBpm;
    const std::atomic<float>& speedFree;
    const std::atomic<bool>& speedSync;
    const std::atomic<float>& vol;
    std::atomic<int>& periodSamples;
    std::atomic<int>& periodCounter;
    CrossFader& fadeInLeft;
    CrossFader& fadeInRight;
    CrossFader& fadeOutLeft;
    CrossFader& fadeOutRight;
    const float* syncDivisionBeats;
    int numNoteValues;
    LevelGainTable& levelGains;
};

// New pass length from the current settings and tempo, counter to 0, all fades reset.
void startPass(Engine& engine);

// Where a frame sat in its pass when the motion stage processed it.
struct FrameClock
{
    int n = 0;
    int passLength = minPassSamples;
};

// Carries the wet signal through the pass and takes over the host tempo. Frames run one at a time
// until a pass's level gains are stored; after that, runs of frames in one phase are processed as
// blocks with the same arithmetic, reading "angle" and "vol" once per run. When clock is given, it
// receives the pass position of every frame.
void motionStage(Engine& engine, float* const* channels, int numChannels, int numSamples, float hostTempo,
                 FrameClock* clock = nullptr);
} // namespace flyvane
