#pragma once

// Kernels and the loops that run them are kept inline (a kernel's lambda says so after its
// parameters), so that what a kernel captures stays in registers across the loop.
#if defined(__GNUC__)
#define FLYVANE_INLINE __attribute__((always_inline))
#else
#define FLYVANE_INLINE
#endif
