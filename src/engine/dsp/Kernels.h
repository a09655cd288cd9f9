#pragma once

// The kernels that cost most (dsp/KernelBodies.h), built for the instruction set the engine is
// built for and for wider ones, run in the widest that both this processor and its system have.
// Each gives the same samples in every set, except where noted.
#include <vector>

namespace flyvane::kernels
{
// Frames a kernel may read or write past those it is given: its widest batch.
constexpr int widestBatch = 16;

// out[i] = sum over k of h[k] * newest[i - k], for count frames, each frame's sum taken tap by tap
// in the same order wherever it falls (so alike for any block size); where the set has fused
// multiply-adds they are used, so the samples are within a rounding of the portable kernel's.
void convolve(const float* h, int taps, const float* newest, int count, float* out);

// The same in the set the engine is built for, on every processor.
void convolvePortable(const float* h, int taps, const float* newest, int count, float* out);

// The clipper on gain * x, and on gain * (dryWeight * x + wetWeight * wet), sample by sample.
void clip(float* samples, int numSamples, float gain);
void mixAndClip(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain);

// The kernels as one instruction set builds them.
struct Set
{
    const char* name;
    bool fused; // whether its convolution fuses multiply-adds
    void (*convolve)(const float* h, int taps, const float* newest, int count, float* out);
    void (*clip)(float* samples, int numSamples, float gain);
    void (*mixAndClip)(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain);
};

// The sets this build has that this processor and its system run, the portable one first and the
// one the kernels above take last, so that tests and benchmarks can hold each to the others.
std::vector<Set> runnableSets();
} // namespace flyvane::kernels
