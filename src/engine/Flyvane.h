#pragma once

#include "CrossFader.h"
#include "LevelGains.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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
// From this length on that stays under 0.16 dB, too little to hear, and the design's output is
// kept as it is; shorter passes hold the level and side gains at unity there instead of
// boosting by up to 13 dB.
constexpr int shortPassSamples = 256;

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
float clipShape(float v);

// The input stage over one channel: the gain, then the clipper, in place.
void inputStage(float* samples, int numSamples, float gain);

// The mix and output stage over one channel: dry and wet blended linearly by "mix" in percent,
// then the output gain and the clipper, in place over the dry samples.
void mixAndOutputStage(float* samples, const float* wet, int numSamples, float mixPercent, float gain);

// Level at the pass ends in dB for a "vol" in percent.
float depthDb(float vol);

// Level of frame n of a pass, in dB and as a gain, by the formula.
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

// One pass's whole state: where it stands, how long it lasts, the tempo it took, its fades and its
// level gains. A pass that fades out while another takes over is a second value of it. The clock
// is atomic because the editor reads the running pass's from the message thread.
struct Voice
{
    Voice() = default;
    Voice(const Voice& other);
    Voice& operator=(const Voice& other);

    std::atomic<float> bpm { 120.0f };
    std::atomic<int> periodSamples { 44100 };
    std::atomic<int> periodCounter { 0 };
    CrossFader fadeInLeft, fadeInRight, fadeOutLeft, fadeOutRight;
    LevelGains levelGains;
};

// The settings every pass reads, kept fresh by whichever thread changes a parameter.
struct PassSettings
{
    const std::atomic<float>& sampleRate;
    const std::atomic<float>& angle;
    const std::atomic<int>& speedBpm;
    const std::atomic<float>& speedFree;
    const std::atomic<bool>& speedSync;
    const std::atomic<float>& vol;
    const float* syncDivisionBeats;
    int numNoteValues;
};

// A pass and the settings it plays under: what the motion stage works on. Tests drive the stage
// with state of their own.
struct Engine
{
    const PassSettings& settings;
    Voice& voice;
};

// New pass length from the current settings and tempo, counter to 0, all fades reset.
void startPass(Engine& engine);

// Puts the running pass at frame n of a pass of the given length (held to the pass lengths the
// engine allows), with its fades where a pass played from its start would have left them, so
// that the motion stage carries on from there as if it had played the pass so far.
void placePass(Engine& engine, int n, int passLength);

// Where a frame sat in its pass when the motion stage processed it.
struct FrameClock
{
    int n = 0;
    int passLength = minPassSamples;
};

// Carries the wet signal through the pass and takes over the host tempo. Frames go in runs within
// one phase of the pass, each run reading "angle" and "vol" once; how the frames are split into
// calls changes no sample. When clock is given, it receives the pass position of every frame.
void motionStage(Engine& engine, float* const* channels, int numChannels, int numSamples, float hostTempo,
                 FrameClock* clock = nullptr);
} // namespace flyvane
