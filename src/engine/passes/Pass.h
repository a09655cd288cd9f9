#pragma once

#include "dsp/CrossFader.h"
#include "passes/LevelGains.h"
#include "passes/NoteValues.h"

#include <atomic>

namespace flyvane
{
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

// Where frame n sits in a pass of the given length.
struct PassPoint
{
    explicit PassPoint(int n, int passLength)
        : length(static_cast<float>(passLength)), half(length * 0.5f), x(static_cast<float>(n)),
          firstHalf(n < static_cast<int>(half)), isShort(passLength < shortPassSamples)
    {
    }

    float length, half, x;
    bool firstHalf, isShort;
};

enum class Phase
{
    approach,
    departure,
    exitFade
};

Phase phaseOf(int n, int passLength, float sampleRate);

// The first frame of a pass's exit fade (the pass length when it has none): where phaseOf first
// says so, found from the fade time in floats and checked against phaseOf so that rounding cannot
// move it.
int exitFadeStart(int passLength, float sampleRate);

// Pass length in samples, held between minPassSamples and maxPassSamples.
int passLength(bool sync, float speedFreeMs, float beats, float bpm, float sampleRate);

// A host tempo is taken over only when it can time a pass.
bool isUsableTempo(float bpm);

// The tempo in hundredths, truncated, as the take-over compares it.
int tempoKey(float bpm);

// One pass's whole state: where it stands, how long it lasts, the tempo it took, its fades and its
// level gains. A pass that fades out while another takes over is a second value of it. The clock
// is atomic because the editor reads the running pass's from the message thread.
struct Pass
{
    Pass() = default;
    Pass(const Pass& other);
    Pass& operator=(const Pass& other);

    std::atomic<float> bpm { 120.0f };
    std::atomic<int> length { 44100 };
    std::atomic<int> position { 0 };
    CrossFader fadeInLeft, fadeInRight, fadeOutLeft, fadeOutRight;
    LevelGains levelGains;
};

// The settings every pass reads, the same for a whole block.
struct PassSettings
{
    float sampleRate = 44100.0f;
    float angle = 45.0f;
    int noteValue = defaultNoteValue; // into the note-value table
    float speedFree = 500.0f;         // milliseconds
    bool speedSync = true;
    float vol = 50.0f;
};

// New pass length from the settings and the pass's tempo, counter to 0, all fades reset.
void startPass(Pass& pass, const PassSettings& settings);

// Puts the pass at frame n of a pass of the given length (held to the pass lengths the engine
// allows), with its fades where a pass played from its start would have left them, so that the
// motion stage carries on from there as if it had played the pass so far.
void placePass(Pass& pass, const PassSettings& settings, int n, int passLength);

// Where a frame sat in its pass when the motion stage processed it.
struct FrameClock
{
    int n = 0;
    int passLength = minPassSamples;
};
} // namespace flyvane
