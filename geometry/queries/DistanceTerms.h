#pragma once

#include <cmath>

#include "geometry/math/MgcVector3.h"

// Terms shared by the distance routines (Distance.cpp, DistanceLines.cpp);
// not part of the query interface.
namespace distance_terms {

// Quadratic a00*s^2 + 2*a01*s*t + a11*t^2 + 2*b0*s + 2*b1*t + c at (s, t),
// made non-negative (rounding can push a zero distance slightly below 0).
inline double quadraticAt(double a00, double a01, double a11, double b0, double b1, double c, double s, double t)
{
    return std::fabs(s * (a00 * s + a01 * t + 2.0 * b0) + t * (a01 * s + a11 * t + 2.0 * b1) + c);
}

// -numerator/denominator clamped to [0, 1]; 0 for an empty denominator.
inline double clampedRatio(double negNumerator, double denominator)
{
    if (negNumerator <= 0.0 || denominator <= 0.0)
        return 0.0;
    if (negNumerator >= denominator)
        return 1.0;
    return negNumerator / denominator;
}

// Triangle parameters of the point at parameter l on edge k (0: e01, 1: e02, 2: e12).
inline void edgeToTriangleParameters(int edge, double l, double& s, double& t)
{
    if (edge == 0) {
        s = l;
        t = 0.0;
    } else if (edge == 1) {
        s = 0.0;
        t = l;
    } else {
        s = 1.0 - l;
        t = l;
    }
}

inline void edgeEnds(const Mgc::MgcVector3 tri[3], int edge, Mgc::MgcVector3& from, Mgc::MgcVector3& to)
{
    if (edge == 0) {
        from = tri[0];
        to = tri[1];
    } else if (edge == 1) {
        from = tri[0];
        to = tri[2];
    } else {
        from = tri[1];
        to = tri[2];
    }
}

}  // namespace distance_terms
