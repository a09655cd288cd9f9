#pragma once

// SSE2 is part of every x86-64 processor, so the engine's four-frame paths use it without a
// runtime check; elsewhere the scalar paths, which give the same bits, run alone.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define FLYVANE_SSE2 1
#else
#define FLYVANE_SSE2 0
#endif
