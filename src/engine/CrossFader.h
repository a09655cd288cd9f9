#pragma once

// A linear fade from one value to another over ten milliseconds, one sample per call.
struct CrossFader
{
    static constexpr float defaultFadeSeconds = 0.01f;

    // Once a fade has run its course every call returns "to"; that case, the common one on the
    // audio thread, stays inline.
    float process(float from, float to)
    {
        return finished ? to : step(from, to);
    }

    void reset()
    {
        position = 0;
        finished = false;
    }

    float step(float from, float to);

    // Calls of process that will still blend before the one that finishes the fade.
    int blendsLeft() const;

    // process(0, s) and process(s, 0) over a run of samples, in place, for a run no longer than
    // blendsLeft(); the same arithmetic as one call per sample.
    void fadeInRun(float* samples, int count);
    void fadeOutRun(float* samples, int count);

    // The fade's length in samples at the current rate.
    int length() const;

    float sampleRate = 44100.0f;
    float fadeSeconds = defaultFadeSeconds;
    int position = 0;
    bool finished = false;
};
