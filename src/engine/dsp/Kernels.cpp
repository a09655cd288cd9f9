#include "dsp/Kernels.h"

#include "dsp/KernelBodies.h"

#include <type_traits>

#if FLYVANE_AVX2_KERNELS
#include <cpuid.h>
#endif

namespace flyvane::kernels
{
namespace
{
// The set this file, like the rest of the engine, is built for.
using Baseline = xsimd::default_arch;

#if FLYVANE_AVX2_KERNELS
// Widest first, as xsimd's dispatch takes them.
using Archs = std::conditional_t<(Baseline::version() < Avx2::version()), xsimd::arch_list<Avx2, Baseline>,
                                 xsimd::arch_list<Baseline>>;

// xsimd 8 asks the processor which sets it has, not whether the system saves their registers
// across thread switches; where it does not (a kernel booted with noxsave, some virtual
// machines), AVX instructions fault, so the baseline must run.
bool systemSavesAvxRegisters()
{
    unsigned a = 0, b = 0, c = 0, d = 0;

    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0)
        return false;

    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned sseAndAvxState = 0x6;
    return (low & sseAndAvxState) == sseAndAvxState;
}
#else
using Archs = xsimd::arch_list<Baseline>;

bool systemSavesAvxRegisters()
{
    return false;
}
#endif

// Asked once as the library loads, as is xsimd's dispatch, so that the audio thread never waits
// on a first use. Read before then (from another file's static), both give the baseline.
const bool avxRegistersSaved = systemSavesAvxRegisters();

// A kernel in the set the dispatch chose, or in the baseline where the system would not run it.
template <class Kernel> struct OnThisSystem
{
    template <class A, class... Args> void operator()(A, Args... args) const
    {
        if constexpr (!std::is_same_v<A, Baseline>)
            if (!avxRegistersSaved)
                return Kernel {}(Baseline {}, args...);

        Kernel {}(A {}, args...);
    }
};

auto dispatchedConvolution = xsimd::dispatch<Archs>(OnThisSystem<Convolution> {});
auto dispatchedClip = xsimd::dispatch<Archs>(OnThisSystem<Clip> {});
auto dispatchedMixAndClip = xsimd::dispatch<Archs>(OnThisSystem<MixAndClip> {});
} // namespace

void convolve(const float* h, int taps, const float* newest, int count, float* out)
{
    dispatchedConvolution(h, taps, newest, count, out);
}

void convolvePortable(const float* h, int taps, const float* newest, int count, float* out)
{
    Convolution {}(Baseline {}, h, taps, newest, count, out);
}

void clip(float* samples, int numSamples, float gain)
{
    dispatchedClip(samples, numSamples, gain);
}

void mixAndClip(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain)
{
    dispatchedMixAndClip(samples, wet, numSamples, dryWeight, wetWeight, gain);
}
} // namespace flyvane::kernels
