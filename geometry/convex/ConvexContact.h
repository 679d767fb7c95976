#pragma once
// Records of the expanding polytope that convex contact generation grows
// inside the Minkowski difference (second shape minus first shape) of two
// overlapping convex shapes. The collide members of Pk_jump own them for
// one call.

#include <algorithm>
#include <cstdint>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/queries/ClearlyNotDegenerate.h"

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

// Whether the expansion may close the horizon with the processor's AVX
// instructions where it has them (one side at a time otherwise). Both give
// the same bits; always on but for tests that compare the two.
inline thread_local bool vectorExpansionEnabled = true;

// Makes the calling thread's contact-generation scratch, with room for the
// largest polytope a query can grow. A thread makes it on its first query
// anyway; worker threads make it when they start, so that which thread
// meets a step's largest query does not decide whether the step allocates.
void reserveConvexContactScratch();
