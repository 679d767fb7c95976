#pragma once
// Four doubles side by side (GCC vector extension), for the routines built
// for AVX: a function that holds one is built for AVX (gnu::target("avx"))
// and inlines these helpers, so the values never cross a call into code of
// the baseline instruction set. Arithmetic is lane by lane, each lane
// rounded as the scalar operation would round it; with -ffp-contract=off no
// multiply and add are fused (see DoublePair.h).

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)

using DoubleQuad = double __attribute__((vector_size(32)));

// Loads four doubles from any address a double may have.
[[gnu::target("avx"), gnu::always_inline]] inline DoubleQuad loadQuad(const double* p)
{
    DoubleQuad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::target("avx"), gnu::always_inline]] inline void storeQuad(double* p, DoubleQuad v)
{
    std::memcpy(p, &v, sizeof v);
}

// All four lanes s.
[[gnu::target("avx"), gnu::always_inline]] inline DoubleQuad splatQuad(double s)
{
    return DoubleQuad{s, s, s, s};
}

#endif
