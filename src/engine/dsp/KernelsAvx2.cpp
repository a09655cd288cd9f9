// The kernels built for AVX2 with FMA: the only file built with -mavx2 -mfma.
#include "dsp/KernelBodies.h"

namespace flyvane::kernels
{
template void Convolution::operator()(Avx2, const float*, int, const float*, int, float*) const;
template void Clip::operator()(Avx2, float*, int, float) const;
template void MixAndClip::operator()(Avx2, float*, const float*, int, float, float, float) const;
} // namespace flyvane::kernels
