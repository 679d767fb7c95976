#pragma once

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// Boolean predicates without state. Every test answers true for overlapping
// or inside, except isDegenerateTriangle (true = degenerate) and
// segmentsParallel (true = parallel). The tolerance is 1e-5 unless another
// value is named. A triangle is three consecutive points; its normal is passed
// separately and need not be unit length.

// True when no point lies more than 1e-5 behind the plane ((p - q).n >= -1e-5
// for all); true for count 0.
bool pointsInFrontOfPlane(const Mgc::MgcVector3* points, const unsigned& count, const Mgc::MgcVector3& planePoint,
                          const Mgc::MgcVector3& normal);

// True when an edge is shorter than sqrt(1e-5) or the vertex opposite the
// longest edge lies within `tolerance` of that edge's line (relative mode:
// within tolerance * the longest edge's length).
bool isDegenerateTriangle(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3& p2,
                          bool relative, double tolerance);

bool segmentsParallel(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1, const Mgc::MgcVector3& b0,
                      const Mgc::MgcVector3& b1);

// Whether two segments along one line overlap, from the products of their
// ends with the line's direction: B's ends pb0, pb1 and A's pa0, pa1. The same
// as fmin(pb0, pb1) <= pa1 && pa0 <= fmax(pb0, pb1) for every double: a value
// that is not a number fails every comparison, as fmin and fmax pass over it
// unless both are.
inline bool alongLineOverlap(double pb0, double pb1, double pa0, double pa1)
{
    return (pb0 <= pa1 || pb1 <= pa1) && (pa0 <= pb0 || pa0 <= pb1);
}

// Coplanar segments that cross, touch or nearly touch (within 1e-5).
bool segmentsIntersect(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1, const Mgc::MgcVector3& b0,
                       const Mgc::MgcVector3& b1);

// Oriented boxes by the 15 separating axes (Gottschalk, Lin and Manocha 1996):
// three face axes of each box and the nine edge cross products.
bool testBoxBox(const ZYKbox& a, const ZYKbox& b);
// testBoxBox of the boxes grown by `grow` on every side (each extent plus
// `grow`), bit for bit as of grown copies, without making the copies.
bool testBoxBoxGrown(const ZYKbox& a, const ZYKbox& b, double grow);

// Triangles by separating axes: the two normals and the nine edge cross
// products, or, for parallel normals, the in-plane edge normals.
bool testTriTri(const Mgc::MgcVector3 tri0[3], const Mgc::MgcVector3& N0, const Mgc::MgcVector3 tri1[3],
                const Mgc::MgcVector3& N1);

// As testTriTri with tri0's normal axis widened by `tolerance` and without
// tri1's normal axis.
bool testTriTriTolerance(const Mgc::MgcVector3 tri0[3], const Mgc::MgcVector3& N0, const Mgc::MgcVector3 tri1[3],
                         const Mgc::MgcVector3& N1, double tolerance);

// Axis segments within ra + rb of each other (contact included).
bool testCapsuleCapsule(const ZYKcapsule& a, const ZYKcapsule& b);

// Axis segment (or centre, for a zero axis) strictly closer than the radius.
bool testCapsuleTriangle(const ZYKcapsule& c, const Mgc::MgcVector3 tri[3], const Mgc::MgcVector3& normal);

// Inside the prism over a convex polygon (either orientation, count >= 2);
// angular, so independent of the polygon's size. On failure failedEdge is the
// first edge (in edge order) whose outer side holds the point.
bool pointInPolygonPrism(const Mgc::MgcVector3& p, const Mgc::MgcVector3* polygon, const unsigned& count,
                         const Mgc::MgcVector3& normal, int& failedEdge);

// The same for a triangle; edge is 0, 1 or 2 for the first failing edge,
// -1 when inside.
bool pointInTrianglePrism(const Mgc::MgcVector3& p, const Mgc::MgcVector3 tri[3], const Mgc::MgcVector3& normal,
                          int& edge);

// 0 for the pair {t0, t1}, 1 for {t1, t2}, 2 for {t0, t2}, -1 otherwise.
int triangleEdgeIndex(const int pair[2], int t0, int t1, int t2);

// True when the direction from a to b points against n by more than 1e-5.
bool pointsAgainstNormal(const Mgc::MgcVector3& n, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b);
