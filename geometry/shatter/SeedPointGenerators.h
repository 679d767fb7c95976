#pragma once
// The five seed-point generators behind zyk_shatter_params. All of them work
// in one frame: the convex hull H of the mesh's local vertices (of a
// 256-vertex sample for larger meshes), the oriented box fitted to H, the
// flat test, the reseeding of the shared random sequence, the push of every
// point into H, and (styles 0, 1, 3, 4) ordering by distance from the origin
// with separation of near neighbours. The draw order from the one random
// sequence is fixed, so a seeded request repeats bit for bit.
//
// Every generator returns false, writing nothing, when the mesh gives no hull
// or a flat box (e0 * e1 * e2 < 1e-5).

#include "geometry/math/MgcVector3.h"

class ZYK_DFmesh;
class ZYKmesh;
class zyk_shatter_params;

// Style 0: exactly `count` points, each a uniform point of the fitted box
// pushed into H (with `pushFlag` as the push's snap flag).
bool generateUniformPoints(ZYK_DFmesh* mesh, Mgc::MgcVector3* points, unsigned count, bool pushFlag, unsigned seed);

// Style 1: Gaussian pairs around params->centers (numCenters > 1) or around
// params->center; at most numShards points, an even number. Writes
// params->numPoints. Fewer than two shards make no point.
bool generateGaussianPoints(ZYK_DFmesh* mesh, zyk_shatter_params* params);

// Style 2: numRings rings of numShards / numRings points about box axis
// radialAxis through the pivot, in ring order (no sorting). False when
// numRings < 1 or a ring would get no point.
bool generateRingPoints(ZYK_DFmesh* mesh, int numRings, double noise, int radialAxis, const Mgc::MgcVector3& pivot,
                        double width, Mgc::MgcVector3* points, unsigned numShards, unsigned seed);

// Style 3: exactly `count` points in a slab through the pivot, flattened to
// 1% of the half extent along box axis radialAxis.
bool generatePointsAroundPositions(ZYK_DFmesh* mesh, Mgc::MgcVector3* points, unsigned count, int radialAxis,
                                   double width, Mgc::MgcVector3 pivot, unsigned seed);

// Style 4: at most numShards points along the part of the path inside H
// (insideOnly) or along the whole path. Writes params->numPoints on success.
bool generatePathPoints(ZYK_DFmesh* mesh, zyk_shatter_params* params, bool insideOnly);

// Squared distance from p to the segment a-b; `offset` receives the vector
// from p to its nearest segment point. A zero-length segment gives NaN.
double closestPointOnSegment(const Mgc::MgcVector3& p, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b,
                             Mgc::MgcVector3& offset);

// --- Older forms (no caller in the engine) --------------------------------
// They share the frame above; the ZYKmesh forms hull a ZYKmesh sample.

// Uniform points, each redrawn while it lies closer than the separation
// threshold to a point made before; more than 8 rejections in a row end the
// request early (still true). No ordering or separation. `made` (optional)
// receives the number of points written.
bool generateUniformPoints(ZYKmesh* mesh, Mgc::MgcVector3* points, unsigned count, bool pushFlag, unsigned seed,
                           unsigned* made = nullptr);

// Gaussian pairs, a pair redrawn while its first point lies too close to a
// point made before; per centre the pairs go on while the centre has fewer
// than numShards / numCenters points. Never more than numShards points; a
// pair redrawn 1000 times in a row ends the request early. Pushes without
// the snap flag; no ordering or separation. Writes params->numPoints.
bool generateGaussianPoints(ZYKmesh* mesh, zyk_shatter_params* params);

// Rings at radii t, 2t, ..., numRings t (t without the width factor), the
// first jittered by 0.005 SymmetricRandom draws, the others by noise.
bool generateRingPoints(ZYKmesh* mesh, int numRings, double noise, int radialAxis, const Mgc::MgcVector3& pivot,
                        double width, Mgc::MgcVector3* points, unsigned numShards, unsigned seed);

// Path points kept by segments (both ends not outside one face plane of H),
// every seed a uniform box point pulled (1 - width) of the way toward the
// kept path. Needs two kept points and at least one point to make.
bool generatePathPointsOld(ZYK_DFmesh* mesh, zyk_shatter_params* params, bool insideOnly);
bool generatePathPointsOld(ZYKmesh* mesh, zyk_shatter_params* params, bool insideOnly);
