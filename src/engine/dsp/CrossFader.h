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

    // The fade's length in samples at the current rate.
    int length() const;

    float sampleRate = 44100.0f;
    float fadeSeconds = defaultFadeSeconds;
    int position = 0;
    bool finished = false;
};
