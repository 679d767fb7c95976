#pragma once

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// Contact primitives for spheres and capsules, and the barycentric closest
// point of a triangle. All are re-entrant.
//
// Depth convention, shared by every contact here: depth is the separation
// along the normal, negative when the shapes interpenetrate.
// The sphere and capsule contacts give the normal from the first shape
// towards the second and the point on the first shape's surface; the
// capsule-triangle contact gives it from the triangle towards the capsule and
// the points on the capsule's surface.

// point = c1 + r1*normal; normal = unit(c2 - c1); depth = |c2 - c1| - r1 - r2.
// Centres closer than sqrt(1e-5) give normal (1, 0, 0) and depth
// -max(r1, r2).
void sphereSphereContact(const Mgc::MgcVector3& c1, double r1, const Mgc::MgcVector3& c2, double r2,
                         Mgc::MgcVector3& point, Mgc::MgcVector3& normal, double& depth);

// The sphere contact of the closest points of the two axis segments (each
// from its minus end to its plus end). Always true; callers judge contact by
// the depth.
bool capsuleCapsuleContact(const ZYKcapsule& A, const ZYKcapsule& B, Mgc::MgcVector3& point, Mgc::MgcVector3& normal,
                           double& depth);

// Capsule against a triangle with unit normal N, for a pair that the
// capsule-triangle overlap test accepted. Face case (part of the axis lies
// over the triangle): normal N, depth = height of the lower axis point above
// the triangle's plane minus the radius, 1 point, or 2 when both ends of the
// stretch over the triangle are at the same height. Edge case: the nearest
// triangle edge, normal from the edge towards the axis, depth = distance
// minus radius. Always true.
bool capsuleTriangleContact(const ZYKcapsule& capsule, const Mgc::MgcVector3 tri[3], const Mgc::MgcVector3& N,
                            Mgc::MgcVector3 points[2], Mgc::MgcVector3& normal, unsigned& count, double& depth);

// True, with X the crossing point, when the line P + t*D comes within
// sqrt(1e-5) of the triangle; otherwise X = P and false.
bool lineTriangleIntersection(const Mgc::MgcVector3& P, const Mgc::MgcVector3& D, const Mgc::MgcVector3 tri[3],
                              Mgc::MgcVector3& X);

// Barycentric weights of the point of triangle P0 P1 P2 nearest to Q
// (Johnson's distance sub-algorithm, Gilbert, Johnson and Keerthi 1988):
// w0*P0 + w1*P1 + w2*P2. weights has room for four; the fourth is written (0)
// only by the fallback search. True when a weight set was produced.
bool closestPointOnSimplex(const Mgc::MgcVector3* P, const Mgc::MgcVector3& Q, double weights[4]);
