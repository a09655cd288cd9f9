#pragma once

namespace flyvane
{
// Finds where a sound starts in audio: the peak of all channels through an envelope follower
// with an instant attack, so that an onset is found at its own sample, and a release of about
// 50 ms, so that a decaying note does not chatter across the threshold. An onset is the envelope
// rising past the threshold after it has fallen 6 dB below it; after an onset no other counts for
// a hold-off, so that one hit gives one cue.
class OnsetDetector
{
public:
    static constexpr double releaseSeconds = 0.05;
    static constexpr float hysteresisDb = 6.0f;

    void prepare(double sampleRate);

    // Forgets the envelope: the next sound above the threshold is an onset.
    void reset();

    // Frames of a run of audio at which onsets lie, in order, at most maxOnsets of them; returns how
    // many. Samples that are not finite count as silence. An onset holds off the next for
    // holdFrames frames. The samples are heard scaled by gain (the input's, before its clipper).
    int detect(const float* const* channels, int numChannels, int numFrames, float thresholdDb, int holdFrames,
               int* onsets, int maxOnsets, float gain = 1.0f);

private:
    float envelope = 0.0f;
    float release = 0.0f; // the envelope's factor per frame
    bool armed = true;
    int holdLeft = 0;
};
} // namespace flyvane
