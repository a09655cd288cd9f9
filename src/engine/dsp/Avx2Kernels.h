#pragma once

// The kernels that cost most, built for AVX2 (with fused multiply-adds where a kernel says so),
// for processors that have them. Their source is compiled for AVX2 and includes nothing else, so
// that no shared inline code is built with instructions an older processor lacks: callers ask
// avx2Available() first. Except where noted, each gives the same samples as the portable kernel.
namespace flyvane
{
// Whether this processor and its system run AVX2 and FMA; false where the kernels are not built.
bool avx2Available();

// out[i] = sum over k of h[k] * newest[i - k], for count frames, each frame's sum taken tap by tap
// with fused multiply-adds in the same order wherever it falls (so within a rounding of the
// portable kernel's, and alike for any block size); reads and writes whole batches of eight.
void convolveAvx2(const float* h, int taps, const float* newest, int count, float* out);

// The clipper on gain * x, and on gain * (dryWeight * x + wetWeight * wet), for the frames of
// whole batches of eight; they return how many frames they did.
int clipAvx2(float* samples, int numSamples, float gain);
int mixAndClipAvx2(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain);
} // namespace flyvane
