#pragma once

#include "dsp/CrossFader.h"
#include "passes/Pass.h"
#include "passes/PassGrid.h"
#include "passes/PassRenderer.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace flyvane
{
// What the host says about the song at the first frame of a run.
struct SongTime
{
    bool playing = false;
    float tempo = 120.0f;
    std::optional<double> ppq;            // quarter notes from the song's start
    std::optional<std::int64_t> samples;  // frames from the song's start
    std::optional<Meter> meter;           // the time signature
    std::optional<double> lastBarPpq;     // where the bar the song stands in started, in quarter notes
    std::optional<std::int64_t> barCount; // that bar's number, counted from the song's first bar
};

// Decides where the passes lie and carries the wet signal through them. "Loop" counts passes
// from the transport's start, as the motion stage does on its own. "Bars" takes each frame's
// place in its pass from the song position and the bars, and follows a locate, a loop or a tempo
// change in the run where it happens. "Cue" waits in silence for a cue and then runs one pass.
// Wherever the pass jumps while sounding, the pass that was running fades out over the fade time
// while the new one takes over, Doppler and reverb send included. There is one fading pass: cues
// that arrive within the fade time of the cue that started the running pass join that cue, and a
// jump of the song during a crossover waits for its end.
class PassClock
{
public:
    // Most cues one run takes; later ones in the same run are dropped.
    static constexpr int maxCues = 64;

    void prepare(double sampleRate, int numChannels);

    // The wet signal of one run of frames, in place. cueFrames are the frames of the run at which
    // a cue arrived (a MIDI note, the Fly button), in order; outside "Cue" they restart the pass
    // wherever the pass is counted from the transport.
    void process(Pass& pass, const PassSettings& settings, PassRenderer& renderer, float* const* wet, int numChannels,
                 int numFrames, StartMode mode, const SongTime& song, const int* cueFrames, int numCues,
                 float pitchPercent, float verbPercent);

    // Between passes in "Cue": nothing moves, and the editor draws no ring.
    bool isWaitingForCue() const;

    // How many cues have started a pass since preparing; cues that joined another do not count.
    unsigned cuesTaken() const;

private:
    struct Run
    {
        float* const* wet;
        int numChannels;
        float tempo;
        float pitchPercent;
        float verbPercent;
    };

    // What the wet signal was at the last frame: the dry signal (transport stopped), silence
    // (between cued passes) or a pass.
    enum class Wet
    {
        dry,
        silent,
        moving
    };

    void processLoop(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run, int numFrames,
                     const SongTime& song, const int* cueFrames, int numCues);
    bool processBars(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run, int numFrames,
                     const SongTime& song);
    void processCue(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run, int numFrames,
                    const int* cueFrames, int numCues);

    std::optional<BarLines> barLines(const SongTime& song);
    std::optional<GridPlace> gridPlace(const PassSettings& settings, const SongTime& song,
                                       const std::optional<BarLines>& bars, int frame) const;

    // Puts the running pass where the grid says; false when that is a jump that must wait for the
    // crossover that is running to end.
    bool follow(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const GridPlace& place);

    // A cue within the fade time of the one that started the running pass joins it.
    bool joinsTheLastCue() const;
    void restartOnCue(Pass& pass, const PassSettings& settings, PassRenderer& renderer, bool sounding);

    // Frames from..to of the run through the running pass, with the pass fading out over them.
    void play(Pass& pass, const PassSettings& settings, PassRenderer& renderer, const Run& run, int from, int to);
    void rest(PassRenderer& renderer, const Run& run, int from, int to);

    // The running pass starts to fade out, or, from silence, the next one fades in.
    void startFadingOut(const Pass& pass, PassRenderer& renderer);
    void startFadingInFromSilence(const Pass& pass, PassRenderer& renderer);

    std::vector<float*> offsetPointers;

    // The pass that fades out while the running one takes over.
    Pass fading;
    int fadeFramesLeft = 0;
    int fadeLength = 1;

    bool waiting = true;                  // "Cue" between passes
    std::optional<std::int64_t> gridPass; // the pass of the grid playing now, while "Bars" follows it
    Wet wetWas = Wet::dry;
    int sinceCue = 0; // frames since a cue or a jump started the running pass, up to the fade time
    unsigned cuesStarted = 0;
    float sampleRate = 44100.0f;

    // The last bar line seen while the song played on, so that bars are counted across a change
    // of meter when the host does not count them.
    struct KnownBar
    {
        double ppq = 0.0;
        double length = 4.0;
        std::int64_t index = 0;
    };

    std::optional<KnownBar> knownBar;
};
} // namespace flyvane
