#pragma once
// The square root as the processor's instruction gives it: correctly
// rounded, the same bits std::sqrt gives for every input (a negative one
// gives the same NaN: the library's root runs the same instruction). Where
// errno is kept, std::sqrt also tests its input and calls the library for a
// negative one, only to set errno; this one leaves errno alone and takes no
// test.

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

[[gnu::always_inline]] inline double plainSqrt(double x)
{
#if defined(__x86_64__) || defined(__i386__)
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_sqrt_sd(v, v));
#else
    return std::sqrt(x);
#endif
}
