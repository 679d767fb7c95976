#pragma once
// Points against convex meshes, meshes against planes, and small clamps.
//
// The plane of face f passes through its first corner c_f with the face's
// unit normal n_f; a point p lies in front of (above) it when
// dot(p - c_f, n_f) > 0, so the 1e-5 margins below are distances. The inside
// tests treat the mesh as convex.

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/PointInConvexMesh.h"

class ZYKmesh;
class ZYK_DFmesh;

// True when p lies no more than `tolerance` in front of every face plane
// (local vertices and normals). A mesh without faces contains every point.
// (The step behind both lines' pointInConvexMesh, PointInConvexMesh.h.)
bool pointWithinFacePlanes(const Mgc::MgcVector3& p, const ZYKmesh* mesh, double tolerance);

// False when both points lie more than 1e-5 in front of one and the same
// face plane (local data).
bool pointsOnSameSide(const Mgc::MgcVector3& p, const Mgc::MgcVector3& q, const ZYKmesh* mesh);

// True when every point lies at least 1e-5 behind every face plane (world
// data). False when a face's first vertex index is out of range.
bool pointsInsideConvexMesh(const ZYKmesh* mesh, const Mgc::MgcVector3* points, uint32_t count);
bool pointsInsideConvexMesh(const ZYK_DFmesh* mesh, const Mgc::MgcVector3* points, uint32_t count);

// One pass over the face planes (local data) from a random face: a point
// more than 1e-5 in front of a plane is moved to 1e-5 behind it. A point
// that the pass leaves outside (a later plane can push it back out of an
// earlier one) goes on to the nearest point of the mesh, just inside
// (movePointIntoConvexMesh). With `snap` and no move, the point goes to 1e-5
// behind the nearest face plane. Returns whether the point was moved. Draws
// one random number from the shared sequence. A mesh without faces leaves
// the point.
bool pushPointIntoMesh(const ZYKmesh* mesh, Mgc::MgcVector3& p, bool snap);

// Moves a point lying more than 1e-5 in front of some face plane (local
// data) to the nearest point of the convex mesh, then a little way towards
// its vertex centroid, so that it ends behind every face plane. Returns
// whether it moved the point. Draws no random number.
bool movePointIntoConvexMesh(const ZYKmesh* mesh, Mgc::MgcVector3& p);

// World vertices against the plane (normal, point): 1 when none lies 1e-5 or
// more below, -1 when some lie below and none 1e-5 or more above, 0 when
// they lie on both sides.
int classifyMeshByPlane(const ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point);
int classifyMeshByPlane(const ZYK_DFmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point);

// True when a pair of opposed faces (first three corners, world data) of the
// two meshes overlaps.
bool meshesIntersect(const ZYKmesh* a, const ZYKmesh* b);

// Winding number of the closed surface of the mesh (world data) about p:
// the solid angle its faces (fanned from their first corner) subtend at p
// over 4 pi (Van Oosterom and Strackee 1983). About 1 inside a closed shell
// wound outwards, 0 outside, -1 inside one wound inwards; faces through p
// add nothing. Unlike the tests above it does not take the mesh as convex.
double windingNumber(const ZYK_DFmesh* mesh, const Mgc::MgcVector3& p);

// Components outside [lo - tolerance, hi + tolerance] are clamped to lo or
// hi (lo, hi the componentwise minimum and maximum of the corners); the
// clamped point is written back and returned through `out`.
Mgc::MgcVector3& clampPointToBox(Mgc::MgcVector3& out, Mgc::MgcVector3& p, const Mgc::MgcVector3& cornerA,
                                 const Mgc::MgcVector3& cornerB, double tolerance);
Mgc::Quaternion& clampQuaternionToBox(Mgc::Quaternion& out, Mgc::Quaternion& q, const Mgc::Quaternion& cornerA,
                                      const Mgc::Quaternion& cornerB, double tolerance);

// Two points with independent standard normal components (polar method,
// Marsaglia 1964), each rotated, then scaled per world axis, then offset.
// Returns the second point.
Mgc::MgcVector3 gaussianRandomPair(const Mgc::MgcVector3& offset, const Mgc::MgcVector3& scale,
                                   const Mgc::MgcMatrix3& rotation, Mgc::MgcVector3 out[2]);

// Mesh vertices (local) lying more than 1e-5 in front of some face plane of
// the hull (local data), each taken once in vertex order. When m of them are
// found and m > k, k of them are written at the stride m / k; when m <= k,
// all m are written. Returns the number written (0 when none lies outside,
// leaving `out` untouched).
uint32_t sampleVerticesOutsideHull(const ZYKmesh* mesh, const ZYKmesh* hull, uint32_t k, Mgc::MgcVector3* out);
// The same over a plain vertex array (used for both mesh records by the
// sampled hull).
uint32_t sampleVerticesOutsideHull(const Mgc::MgcVector3* vertices, uint32_t numVertices, const ZYKmesh* hull,
                                   uint32_t k, Mgc::MgcVector3* out);
