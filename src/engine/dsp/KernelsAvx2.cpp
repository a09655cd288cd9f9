// The kernels built for AVX2 with FMA: the only file built with -mavx2 -mfma.
#include "dsp/KernelBodies.h"

namespace flyvane::kernels
{
template struct BuiltFor<Avx2>;
} // namespace flyvane::kernels
