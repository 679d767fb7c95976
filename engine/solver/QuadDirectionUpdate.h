#pragma once

#include "engine/solver/DirectionUpdate.h"
#include "geometry/math/DoubleQuad.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

// LSQR's update of its solution and search direction four elements at a
// time, each lane doing updateDirectionAt's operations in its order, the
// last elements by updateDirectionAt itself; returns the sum of the
// (t3 w_i)^2 in ascending order.
template <bool scaleV, bool errors>
[[gnu::target("avx"), gnu::always_inline]] inline double updateDirectionQuads(int32_t n, double* x, double* w,
                                                                              double* v, double* e, double vScale,
                                                                              double t1, double t2, double t3)
{
    double dkNorm = 0.0;
    const DoubleQuad t1s = splatQuad(t1);
    const DoubleQuad t2s = splatQuad(t2);
    const DoubleQuad t3s = splatQuad(t3);
    const DoubleQuad vScales = splatQuad(vScale);
    int32_t i = 0;
    // Laid out in full for the fixed widths of the contact solves (the
    // same steps in the same order).
#pragma GCC unroll 8
    for (; i + 3 < n; i += 4) {
        const DoubleQuad wi = loadQuad(w + i);
        const DoubleQuad d = t3s * wi;
        const DoubleQuad dd = d * d;
        DoubleQuad vi = loadQuad(v + i);
        if (scaleV) {
            vi = vi * vScales;
            storeQuad(v + i, vi);
        }
        storeQuad(x + i, loadQuad(x + i) + t1s * wi);
        storeQuad(w + i, vi + t2s * wi);
        if (errors)
            storeQuad(e + i, loadQuad(e + i) + dd);
        dkNorm += dd[0];
        dkNorm += dd[1];
        dkNorm += dd[2];
        dkNorm += dd[3];
    }
    for (; i < n; ++i) {
        dkNorm += updateDirectionAt<scaleV, errors>(i, x, w, v, e, vScale, t1, t2, t3);
    }
    return dkNorm;
}

// updateDirectionQuads for the run-time flags. The wide solve has it
// inlined, so that the solve's scalars stay where they are across it.
[[gnu::target("avx")]] inline double updateDirectionQuadsOf(int32_t n, double* x, double* w, double* v, double* e,
                                                            bool scaleV, double vScale, bool errors, double t1,
                                                            double t2, double t3)
{
    if (errors)
        return scaleV ? updateDirectionQuads<true, true>(n, x, w, v, e, vScale, t1, t2, t3)
                      : updateDirectionQuads<false, true>(n, x, w, v, e, vScale, t1, t2, t3);
    return scaleV ? updateDirectionQuads<true, false>(n, x, w, v, e, vScale, t1, t2, t3)
                  : updateDirectionQuads<false, false>(n, x, w, v, e, vScale, t1, t2, t3);
}

#endif
