#pragma once

namespace flyvane
{
// What the air filters and sends work on: the run's motion gains, air and send amounts, and each
// channel's filter state.
struct AirShaping
{
    const float* air;
    const float* send;
    float* keep;
    float* const* gains;
    float* airState;
    float* groupSum;
    float* groupProduct;
    float* sendLeft;
    float* sendRight;
};

// The air absorption's one-pole over each channel of the wet signal, then the motion's gains, in
// place; the first two channels also fill the reverb's sends. phase is the place of the first frame
// in its group of four, which the filter keeps across runs so that blocks change no sample.
void filterAirAndSend(float* const* wet, int numChannels, int numFrames, unsigned phase, const AirShaping& shaping);
} // namespace flyvane
