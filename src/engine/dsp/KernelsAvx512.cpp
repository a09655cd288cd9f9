// The kernels built for AVX-512 (its foundation, AVX512F): the only file built with -mavx512f.
#include "dsp/KernelBodies.h"

namespace flyvane::kernels
{
template struct BuiltFor<Avx512>;
} // namespace flyvane::kernels
