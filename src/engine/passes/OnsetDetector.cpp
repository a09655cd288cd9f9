/*
 * Runs a peak envelope follower frame by frame and reports the frames where it reaches the
 * threshold while armed and out of hold-off. prepare sets the release factor from the rate and
 * clears the state, which otherwise carries across detect calls.
 */
#include "passes/OnsetDetector.h"
#include "dsp/GainStages.h"

#include <algorithm>
#include <cmath>

namespace flyvane
{
void OnsetDetector::prepare(double sampleRate)
{
    // Rates below 1, and NaN, become 1 and huge ones are capped, so the exponent stays finite; at
    // 48 kHz the factor is exp(-1 / 2400) per frame.
    const auto rate = sampleRate >= 1.0 ? std::min(sampleRate, 1.0e7) : 1.0;
    release = static_cast<float>(std::exp(-1.0 / (releaseSeconds * rate)));
    reset();
}

void OnsetDetector::reset()
{
    envelope = 0.0f;
    armed = true;
    holdLeft = 0;
}

int OnsetDetector::detect(const float* const* channels, int numChannels, int numFrames, float thresholdDb,
                          int holdFrames, int* onsets, int maxOnsets, float gain)
{
    const auto threshold = decibelsToGain(std::clamp(thresholdDb, minusInfinityDb, 0.0f));
    const auto rearm = threshold * decibelsToGain(-hysteresisDb);
    auto found = 0;

    for (int i = 0; i < numFrames; ++i)
    {
        auto peak = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = std::abs(channels[c][i] * gain);
            peak = std::isfinite(x) ? std::max(peak, x) : peak;
        }

        // Far below any threshold the envelope is silence, before it turns denormal.
        envelope = std::max(peak, envelope * release);
        envelope = envelope > 1.0e-12f ? envelope : 0.0f;
        // Counting down before the check means an onset at frame i with a hold of h frames lets
        // the next come at frame i + h at the earliest.
        holdLeft = std::max(holdLeft - 1, 0);

        if (envelope < rearm)
            armed = true;

        // A threshold gain of 0 never fires. Onsets past maxOnsets still disarm and start the
        // hold, so they are not recorded but still hold off later ones.
        if (armed && holdLeft == 0 && envelope >= threshold && threshold > 0.0f)
        {
            armed = false;
            holdLeft = std::max(holdFrames, 1);

            if (found < maxOnsets)
                onsets[found++] = i;
        }
    }

    return found;
}
} // namespace flyvane
