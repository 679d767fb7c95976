#pragma once
// Records of the expanding polytope that convex contact generation grows
// inside the Minkowski difference (second shape minus first shape) of two
// overlapping convex shapes. The collide members of Pk_jump own them for
// one call.

#include <algorithm>
#include <cstdint>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"

// One triangle of the polytope: three indices into the call's point array
// (SupportRecord entries whose difference field is the point) and the unit
// normal pointing out of the polytope. The face distance is
// point[first] . normal, the distance of the face's plane from the origin;
// the expansion works it out once, when it makes the face, and keeps it in
// `distance` (the polytope's points and normals never change).
struct PolytopeFace {
    uint32_t vertexCount = 3;
    uint32_t points[3] = {0, 0, 0};
    Mgc::MgcVector3 normal;
    double distance = 0.0;
};

// One polytope edge by its two point indices.
struct PolytopeEdge {
    uint32_t first = 0;
    uint32_t second = 0;
    bool joins(uint32_t i, uint32_t j) const { return (first == i && second == j) || (first == j && second == i); }
};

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
inline bool clearlyNotDegenerate(const Mgc::MgcVector3& p, const Mgc::MgcVector3& w, const Mgc::MgcVector3& along,
                                 const Mgc::MgcVector3& onwards, const Mgc::MgcVector3& across)
{
    const double g = (p - w).SquaredLength();
    const double h = along.SquaredLength();
    const double f = onwards.SquaredLength();
    if (!(g >= zyk::kTolerance && h >= zyk::kTolerance && f >= zyk::kTolerance))
        return false;
    const double longest = std::max(g, std::max(h, f));
    return across.SquaredLength() > kClearlyWide * (zyk::kTolerance * zyk::kTolerance) * longest * longest;
}

// Makes the calling thread's contact-generation scratch, with room for the
// largest polytope a query can grow. A thread makes it on its first query
// anyway; worker threads make it when they start, so that which thread
// meets a step's largest query does not decide whether the step allocates.
void reserveConvexContactScratch();
