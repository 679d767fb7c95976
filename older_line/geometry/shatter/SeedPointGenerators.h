#pragma once
// The seed-point generators of the older line. Each works in the frame of
// SeedPointFrame.h (hull of the mesh's vertices, fitted box, flat test,
// reseeding, pushes into the hull) and keeps its points apart as it makes
// them: a candidate closer than sqrt(0.001) to a point already accepted in
// the same call is thrown away and another is drawn. Points stay in the
// order they were accepted (no sorting, no moving apart afterwards).
//
// Every generator returns false when the mesh or the output is missing, the
// mesh gives no hull or a flat box (e0 * e1 * e2 < 1e-5), or the request
// cannot be filled (too many candidates in a row thrown away); the points
// accepted until then stay in the output, and the generators say how many
// there are (`made`, or the record's numPoints). A pivot outside the fitted
// box is replaced by the box centre (SeedPointPivot.cpp).

#include "geometry/math/MgcVector3.h"

class ZYK_DFmesh;
class ZYKmesh;
class zyk_shatter_params;

// Uniform points of the box pushed into the hull (with `snap` as the push's
// snap flag). Stops, false, at the ninth too-close candidate in a row.
bool generateUniformPoints(const ZYK_DFmesh* mesh, Mgc::MgcVector3* points, unsigned count, bool snap, unsigned seed,
                           unsigned* made = nullptr);

// Points in a slab through *position, flattened to 1% of the half extent
// along box axis `axis` (0, 1, any other: 2) and scaled by `width` along
// another. Stops, false, after more than 100 too-close candidates in a row.
bool generatePointsAroundPositions(const ZYK_DFmesh* mesh, Mgc::MgcVector3* points, unsigned count, int axis,
                                   double width, const Mgc::MgcVector3* position, unsigned seed,
                                   unsigned* made = nullptr);

// Seeds pulled (1 - width) of the way from uniform box points toward a
// polyline made of the record's path: with `filterSegments`, of the path
// segments that do not lie wholly beyond one face plane of the hull.
// Makes n = kept / numPathPoints * count points; writes numPoints.
bool generatePathPoints(const ZYK_DFmesh* mesh, zyk_shatter_params* params, bool filterSegments);
bool generatePathPoints(const ZYKmesh* mesh, zyk_shatter_params* params, bool filterSegments);

// count / numRings points on each of the rings about box axis `axis` through
// *centre (see SeedPointRings.cpp). False for fewer than one ring or point
// per ring.
bool generateRingPoints(const ZYK_DFmesh* mesh, int numRings, double noise, int axis, const Mgc::MgcVector3* centre,
                        Mgc::MgcVector3* points, unsigned count, unsigned seed);
// The ZYKmesh form, which nothing calls (SeedPointOlderRings.cpp).
bool generateRingPoints(ZYKmesh* mesh, int numRings, double noise, int radialAxis, const Mgc::MgcVector3& pivot,
                        double width, Mgc::MgcVector3* points, unsigned numShards, unsigned seed);

// Gaussian pairs around the record's centre, or around each of its
// numCenters centres in turn, until at least count - 1 points are made;
// writes numPoints (count or count - 1, fewer when the centres run out).
bool generateGaussianPoints(const ZYK_DFmesh* mesh, zyk_shatter_params* params);
bool generateGaussianPoints(const ZYKmesh* mesh, zyk_shatter_params* params);

// Squared distance from p to the segment a-b; `offset` receives the vector
// from p to its nearest segment point. A zero-length segment gives NaN.
double closestPointOnSegment(const Mgc::MgcVector3& p, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                             Mgc::MgcVector3& offset);
