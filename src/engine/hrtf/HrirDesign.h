#pragma once

#include <vector>

namespace flyvane
{
// The FFT work that turns measured head-related impulse responses into the ear filters: minimum
// phase at any sample rate, and the delay between two responses. Off the audio thread only.
class HrirDesign
{
public:
    // The ear filters' length at 44.1 kHz (2.9 ms, the same time at every rate).
    static constexpr int tapsAt44k = 128;

    // Taps of the ear filters at a rate: the same time span, rounded up to whole batches of eight.
    static int tapsAt(double sampleRate);

    // The minimum-phase response, `taps` long at `outRate`, with the magnitude response of `ir`
    // sampled at `inRate`. Above the measured band the response fades out, so a higher rate gets
    // nothing the measurement did not have.
    static std::vector<float> minimumPhase(const float* ir, int length, double inRate, double outRate, int taps);

    // How much later `b` arrives than `a`, in seconds: the peak of their cross-correlation,
    // found to an eighth of a sample and refined by a parabola.
    static double lagSeconds(const float* a, const float* b, int length, double sampleRate);
};
} // namespace flyvane
