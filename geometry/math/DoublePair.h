#pragma once

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two doubles side by side (GCC vector extension). Arithmetic on a pair is
// lane by lane, each lane rounded exactly as the scalar operation would
// round it; with -ffp-contract=off no multiply and add are fused, so a lane
// keeps the bits of the scalar expression it stands for.
using DoublePair = double __attribute__((vector_size(16)));

// Loads two doubles from any address a double may have (no 16-byte
// alignment needed).
inline DoublePair loadPair(const double* p)
{
    DoublePair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePair(double* p, DoublePair v)
{
    std::memcpy(p, &v, sizeof v);
}

// Both lanes s.
inline DoublePair splatPair(double s)
{
    return DoublePair{s, s};
}

// a0 b0 + a1 b1 + a2 b2 on pairs, added left to right, every product written
// a first: the lanes keep the bits of the scalar three-term dot in that order.
inline DoublePair dotPair(DoublePair a0, DoublePair a1, DoublePair a2, DoublePair b0, DoublePair b1, DoublePair b2)
{
    return a0 * b0 + a1 * b1 + a2 * b2;
}

// Square roots of both lanes, each rounded as std::sqrt rounds it.
inline DoublePair sqrtPair(DoublePair v)
{
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return DoublePair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}
