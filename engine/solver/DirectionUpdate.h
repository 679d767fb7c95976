#pragma once

#include <cstdint>

// One element of LSQR's update of its solution and search direction, with
// the old w: x_i += t1 w_i, w_i := v_i + t2 w_i and (with `errors`)
// e_i += (t3 w_i)^2; with `scaleV`, v_i is first multiplied by vScale and
// stored. Returns (t3 w_i)^2 for the caller's sum. The wider forms of the
// update finish their vectors' last elements with it.
template <bool scaleV, bool errors>
[[gnu::always_inline]] inline double updateDirectionAt(int32_t i, double* x, double* w, double* v, double* e,
                                                       double vScale, double t1, double t2, double t3)
{
    const double wi = w[i];
    const double d = t3 * wi;
    double vi = v[i];
    if (scaleV) {
        vi = vi * vScale;
        v[i] = vi;
    }
    x[i] += t1 * wi;
    w[i] = vi + t2 * wi;
    if (errors)
        e[i] += d * d;
    return d * d;
}
