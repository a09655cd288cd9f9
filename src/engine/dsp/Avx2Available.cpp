#include "dsp/Avx2Kernels.h"

namespace flyvane
{
namespace
{
// Asked once as the library loads, so that the audio thread never waits on a first use.
bool detectAvx2()
{
#if FLYVANE_AVX2_KERNELS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const bool hasAvx2 = detectAvx2();
} // namespace

bool avx2Available()
{
    return hasAvx2;
}
} // namespace flyvane
