#pragma once

#include <limits>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"

class ZYKmesh;

// Squared distances between points, segments, lines, triangles, convex
// polygons and meshes, each with the parameters or points of the closest pair.
//
// Conventions:
// - Every routine returns a squared distance, made non-negative by taking the
//   absolute value of the quadratic form it evaluates.
// - Segment p0-p1: p0 + u*(p1 - p0), 0 <= u <= 1. Line: origin + u*direction.
// - Triangle V0, V1, V2: V0 + s*E0 + t*E1 with E0 = V1 - V0, E1 = V2 - V0,
//   s, t >= 0, s + t <= 1. Its edges as segments of parameter l:
//   e01 (s = l, t = 0), e02 (s = 0, t = l), e12 (s = 1 - l, t = l).
// - Convex polygon W0 .. W(n-1): the triangle fan (W0, W(i+1), W(i+2)).
// - Searches keep the first candidate; a later one replaces it only when
//   strictly closer.
// - Normal arguments are carried for callers' convenience and not read.

// Largest single-precision value held as a double: the starting minimum of
// every search and the result when no pair is examined.
constexpr double NO_PAIR_DISTANCE_SQ = zyk::kFloatMax;

double distanceSq_pnt2tri(const Mgc::MgcVector3& p, const Mgc::MgcVector3 tri[3], double& s, double& t);

// s is the parameter on p0-p1, t the one on q0-q1.
double distanceSq_seg2seg(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3& q0,
                          const Mgc::MgcVector3& q1, double& s, double& t);

// u on the segment, (s, t) on the triangle.
double distanceSq_seg2tri(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3 tri[3],
                          const Mgc::MgcVector3& normal, double& u, double& s, double& t);

double distanceSq_seg2triPoints(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3 tri[3],
                                const Mgc::MgcVector3& normal, Mgc::MgcVector3& onSegment, Mgc::MgcVector3& onTriangle);

// Fan triangles of the polygon; count 2 examines nothing and returns
// NO_PAIR_DISTANCE_SQ with the points untouched. The points are written only
// by a strictly closer triangle.
double distanceSq_seg2poly(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3* polygon,
                           unsigned count, const Mgc::MgcVector3& normal, Mgc::MgcVector3& onSegment,
                           Mgc::MgcVector3& onPolygon);

// (sA, tA) on triangle A, (sB, tB) on triangle B.
double distanceSq_tri2triParams(const Mgc::MgcVector3 triA[3], const Mgc::MgcVector3& normalA,
                                const Mgc::MgcVector3 triB[3], const Mgc::MgcVector3& normalB, double& sA, double& tA,
                                double& sB, double& tB);

double distanceSq_tri2tri(const Mgc::MgcVector3* triA, const Mgc::MgcVector3& normalA, const Mgc::MgcVector3* triB,
                          const Mgc::MgcVector3& normalB, Mgc::MgcVector3& pointA, Mgc::MgcVector3& pointB);

// Fan triangles of A (outer loop) against those of B (inner loop).
double distanceSq_poly2poly(const Mgc::MgcVector3* polyA, unsigned countA, const Mgc::MgcVector3& normalA,
                            const Mgc::MgcVector3* polyB, int countB, const Mgc::MgcVector3& normalB,
                            Mgc::MgcVector3& pointA, Mgc::MgcVector3& pointB);

// Over the pairs of faces of the two meshes whose world normals are not
// turned the same way (dot product below 1e-5), on world vertices. Face ids
// are -1 and the result NO_PAIR_DISTANCE_SQ when no pair qualifies.
// Re-entrant: the face polygons live on the stack.
double distanceSq_mesh2mesh(const ZYKmesh& a, const ZYKmesh& b, int& faceA, int& faceB, Mgc::MgcVector3& pointA,
                            Mgc::MgcVector3& pointB);

// Line forms.
double distanceSq_line2line(const Mgc::MgcVector3& origin0, const Mgc::MgcVector3& direction0,
                            const Mgc::MgcVector3& origin1, const Mgc::MgcVector3& direction1, double& u0, double& u1);

// u on the line, t on the segment q0-q1.
double distanceSq_line2seg(const Mgc::MgcVector3& origin, const Mgc::MgcVector3& direction, const Mgc::MgcVector3& q0,
                           const Mgc::MgcVector3& q1, double& u, double& t);

// u on the line; when the line is not parallel to the triangle, u stays the
// parameter of its crossing with the triangle's plane even when the closest
// triangle point lies on an edge.
double distanceSq_line2tri(const Mgc::MgcVector3& origin, const Mgc::MgcVector3& direction,
                           const Mgc::MgcVector3 tri[3], double& u, double& s, double& t);

// Closest parameters of the line p + u*d (u >= 0) and the line through a and b
// (parameter w along the unit direction from a to b). False when the lines
// are parallel or the closest point lies behind p.
bool rayLineParameters(const Mgc::MgcVector3& p, const Mgc::MgcVector3& d, const Mgc::MgcVector3& a,
                       const Mgc::MgcVector3& b, double& u, double& w);

// Distance (not squared) from the centroid to its nearest vertex; also
// written to distance.
double centroidNearestVertexDistance(const Mgc::MgcVector3 tri[3], Mgc::MgcVector3& centroid, double& distance);
