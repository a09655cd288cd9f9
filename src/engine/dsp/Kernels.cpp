#include "dsp/Kernels.h"

#include "dsp/KernelBodies.h"

#include <type_traits>

#if FLYVANE_WIDE_KERNELS
#include <cpuid.h>
#endif

namespace flyvane::kernels
{
namespace
{
// The set this file, like the rest of the engine, is built for.
using Baseline = xsimd::default_arch;

#if FLYVANE_WIDE_KERNELS
// Widest first, as xsimd's dispatch takes them; sets the baseline already covers are left out.
using Archs =
    std::conditional_t<(Baseline::version() >= Avx512::version()), xsimd::arch_list<Baseline>,
                       std::conditional_t<(Baseline::version() >= Avx2::version()), xsimd::arch_list<Avx512, Baseline>,
                                          xsimd::arch_list<Avx512, Avx2, Baseline>>>;

// xsimd 8 asks the processor which sets it has, not whether the system saves their registers
// across thread switches; where it does not (a kernel booted with noxsave, one too old for
// AVX-512, some virtual machines), their instructions fault.
struct SavedRegisters
{
    bool avx = false, avx512 = false;
};

SavedRegisters savedRegisters()
{
    unsigned a = 0, b = 0, c = 0, d = 0;

    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0)
        return {};

    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned sseAndAvx = 0x6, opmaskAndZmm = 0xe0;
    const auto avx = (low & sseAndAvx) == sseAndAvx;
    return { avx, avx && (low & opmaskAndZmm) == opmaskAndZmm };
}

// Asked once as the library loads, as xsimd's dispatch asks, so that the audio thread never waits
// on a first use. Read before then (from another file's static), both give the baseline.
const SavedRegisters saved = savedRegisters();

template <class A> bool systemRuns()
{
    if constexpr (std::is_same_v<A, Avx512>)
        return saved.avx512;
    else if constexpr (std::is_same_v<A, Avx2>)
        return saved.avx;
    else
        return true;
}

template <class A> using Narrower = std::conditional_t<std::is_same_v<A, Avx512>, Avx2, Baseline>;
#else
using Archs = xsimd::arch_list<Baseline>;

template <class A> bool systemRuns()
{
    return true;
}

template <class A> using Narrower = Baseline;
#endif

// Runs run(set, args...) in A, or in the widest narrower set where the system would not run A.
template <class A, class Run, class... Args> void onThisSystem(A, const Run& run, Args... args)
{
    if constexpr (!std::is_same_v<A, Baseline>)
        if (!systemRuns<A>())
            return onThisSystem(Narrower<A> {}, run, args...);

    run(A {}, args...);
}

// A kernel dispatched by xsimd to the widest set this processor has, as the system allows.
// run(set, args...) calls BuiltFor<set>'s kernel.
template <class Run> auto dispatched(Run run)
{
    return xsimd::dispatch<Archs>([run](auto set, auto... args) { onThisSystem(set, run, args...); });
}

auto dispatchedConvolve = dispatched([](auto set, auto... args) { BuiltFor<decltype(set)>::convolve(args...); });
auto dispatchedClip = dispatched([](auto set, auto... args) { BuiltFor<decltype(set)>::clip(args...); });
auto dispatchedMixAndClip = dispatched([](auto set, auto... args) { BuiltFor<decltype(set)>::mixAndClip(args...); });
} // namespace

void convolve(const float* h, int taps, const float* newest, int count, float* out)
{
    dispatchedConvolve(h, taps, newest, count, out);
}

void convolvePortable(const float* h, int taps, const float* newest, int count, float* out)
{
    BuiltFor<Baseline>::convolve(h, taps, newest, count, out);
}

void clip(float* samples, int numSamples, float gain)
{
    dispatchedClip(samples, numSamples, gain);
}

void mixAndClip(float* samples, const float* wet, int numSamples, float dryWeight, float wetWeight, float gain)
{
    dispatchedMixAndClip(samples, wet, numSamples, dryWeight, wetWeight, gain);
}

// As the dispatch chooses: a set the processor has (the baseline always) and the system runs.
std::vector<Set> runnableSets()
{
    std::vector<Set> sets;
    const auto best = xsimd::available_architectures().best;
    Archs::for_each(
        [&sets, best](auto set)
        {
            using A = decltype(set);

            if (std::is_same_v<A, Baseline> || (A::version() <= best && systemRuns<A>()))
                sets.insert(sets.begin(), { A::name(), simd::fuses<A>, BuiltFor<A>::convolve, BuiltFor<A>::clip,
                                            BuiltFor<A>::mixAndClip });
        });
    return sets;
}
} // namespace flyvane::kernels
