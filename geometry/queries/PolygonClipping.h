#pragma once

#include "geometry/math/MgcVector3.h"

// Planar kernels of contact generation: clipping convex polygons by planes
// and by each other, segment crossings in a polygon's plane, the contact of
// two intersecting triangles and the reduction of a contact set.
//
// Planar frame of a reference polygon P with normal N: origin P0, first axis
// e = unit(P1 - P0), second axis f = e x N; a point X maps to
// ((X - P0).e, (X - P0).f, 0). That frame has -N as its third axis, so a
// polygon that runs counter-clockwise about N is stored in reverse order
// (vertex 0 stays, vertex i goes to slot n - i); either way its 2D image runs
// counter-clockwise.

// Keeps the part of a convex polygon where n.X - c > 0, in place. Vertices
// exactly on the plane are dropped; the crossing points reproduce them where
// an edge leaves the kept side. The array must have room for count + 1
// vertices. count becomes 0 when nothing is kept.
void clipPolygonByPlane(const Mgc::MgcVector3& n, double c, int& count, Mgc::MgcVector3* vertices);

// Lines P0 + t0*D0 and P1 + t1*D1 in the xy plane (z is ignored).
// quantity: 0 disjoint parallels, 1 one crossing (t0, t1 set), 2 the same
// line. diff = P1 - P0 and L0 = |D0|^2 are handed back for the segment form.
bool intersectLines2D(const Mgc::MgcVector3& P0, const Mgc::MgcVector3& D0, const Mgc::MgcVector3& P1,
                      const Mgc::MgcVector3& D1, Mgc::MgcVector3& diff, double& L0, int& quantity, double& t0,
                      double& t1);

// Segments A0-A1 and B0-B1 in the xy plane. quantity 1: one common point at
// A0 + t0*(A1 - A0); quantity 2: a common stretch from t0 to t1 on A.
bool intersectSegments2D(const Mgc::MgcVector3& A0, const Mgc::MgcVector3& A1, const Mgc::MgcVector3& B0,
                         const Mgc::MgcVector3& B1, int& quantity, double& t0, double& t1);

// Crossings of a segment with the edges of a 2D polygon, at most 3, points
// closer than sqrt(1e-5) to an earlier one left out.
bool intersectPolygonSegment2D(const Mgc::MgcVector3* polygon, int count, const Mgc::MgcVector3 segment[2],
                               int& outCount, Mgc::MgcVector3 out[3]);

// The part of segment A-B that lies over the convex polygon (at most 32
// vertices used), seen along the polygon's normal: up to two points of the
// segment, where its image in the polygon's plane crosses the polygon's edges
// or, for an end whose image lies inside the polygon, that end itself.
// Returns the number of points written (0, 1 or 2).
int intersectCoplanarTriangles(const Mgc::MgcVector3& A, const Mgc::MgcVector3& B, const Mgc::MgcVector3* polygon,
                               const unsigned* count, const Mgc::MgcVector3& N, Mgc::MgcVector3 out[2]);

// Triangle T1 clipped by the prism over T0, in T0's plane, nearly collinear
// points dropped; at most 6 points.
int findTriTriContacts(const Mgc::MgcVector3 T0[3], const Mgc::MgcVector3& N0, const Mgc::MgcVector3 T1[3],
                       Mgc::MgcVector3 out[6]);

// Polygon Q clipped by the prism over polygon P (each at most 32 vertices
// used), in P's plane, nearly collinear points dropped; out needs room for 64.
int clipPolygonByPolygon(const Mgc::MgcVector3* P, const unsigned* countP, const Mgc::MgcVector3& N,
                         const Mgc::MgcVector3* Q, const unsigned* countQ, Mgc::MgcVector3* out);

// Contact of two intersecting triangles with unit normals. The reference
// triangle is the one whose vertices the other penetrates less deeply. The
// normal points from the second triangle's side towards the first: -N0 when
// T0 is the reference, +N1 otherwise. Depth is negative for penetration.
// True when contact points were produced (at most 6).
bool triTriContact(const Mgc::MgcVector3 T0[3], const Mgc::MgcVector3& N0, const Mgc::MgcVector3 T1[3],
                   const Mgc::MgcVector3& N1, Mgc::MgcVector3 points[6], Mgc::MgcVector3& normal, unsigned& count,
                   double& depth);

// Picks at most `wanted` representative points: all of them when there are
// no more than that, otherwise, one after another, the not yet chosen point
// with the largest |p.a0|e0 + |p.a1|e1 + |p.a2|e2 over the axes and variances
// of a Gaussian box fit (first of equal scores wins). The indices are written
// in increasing order and wanted becomes their number.
void reduceContactPoints(const Mgc::MgcVector3* points, unsigned count, unsigned* indices, unsigned& wanted);

// Polygon clipped by a convex polygon in the xy plane, edge by edge (the
// intersection when the clip polygon runs counter-clockwise). False as soon
// as nothing remains. out needs room for count + clipCount vertices.
bool clipPolygonByConvexPolygon(const Mgc::MgcVector3* clip, int clipCount, const Mgc::MgcVector3* polygon, int count,
                                int& outCount, Mgc::MgcVector3* out);
