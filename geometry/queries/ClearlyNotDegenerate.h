#pragma once
// A quick answer, for the triangles that are plainly wide, to whether
// isDegenerateTriangle(p, q, w, true, 1e-5) (Overlap.h) finds a triangle
// degenerate: the polytope expansion of contact generation and the polygon
// clipping ask it of most triangles they make, nearly all of them wide.

#include <algorithm>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"

// How far a new face's doubled area must clear the degeneracy bound of
// isDegenerateTriangle for clearlyNotDegenerate to decide alone.
constexpr double kClearlyWide = 5.0;

// True only for a triangle p, q, w that isDegenerateTriangle(p, q, w, true,
// 1e-5) finds not degenerate, told from its sides along = q - p and
// onwards = w - q and their cross product, of which the expansion makes a
// new face's normal anyway; false leaves the triangle to the full test. The
// squared sides are those the full test makes (a side and its negation
// square to the same bits), so a side it finds too short fails here too.
// Its remaining test is the squared height over the longest side L against
// 1e-10 L, that is |along x onwards|^2 against 1e-10 L^2; asking for
// kClearlyWide times that leaves room far beyond the rounding of either way
// of working it out (a few units in the last place of L^2, against a bound
// of 1e-10 L^2). A triangle with a NaN or an infinity is left to the full
// test.
// The same answer from the squared lengths alone: g = |p - w|^2,
// h = |along|^2, f = |onwards|^2 and acrossSq = |along x onwards|^2.
inline bool clearlyNotDegenerateSides(double g, double h, double f, double acrossSq)
{
    if (!(g >= zyk::kTolerance && h >= zyk::kTolerance && f >= zyk::kTolerance))
        return false;
    const double longest = std::max(g, std::max(h, f));
    return acrossSq > kClearlyWide * (zyk::kTolerance * zyk::kTolerance) * longest * longest;
}

inline bool clearlyNotDegenerate(const Mgc::MgcVector3& p, const Mgc::MgcVector3& w, const Mgc::MgcVector3& along,
                                 const Mgc::MgcVector3& onwards, const Mgc::MgcVector3& across)
{
    return clearlyNotDegenerateSides((p - w).SquaredLength(), along.SquaredLength(), onwards.SquaredLength(),
                                     across.SquaredLength());
}
