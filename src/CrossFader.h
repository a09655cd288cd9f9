#pragma once

// A linear fade from one value to another over ten milliseconds, one sample per call.
struct CrossFader
{
    static constexpr float defaultFadeSeconds = 0.01f;

    float process(float from, float to);
    void reset();

    float sampleRate = 44100.0f;
    float fadeSeconds = defaultFadeSeconds;
    int position = 0;
    bool finished = false;
};
