#pragma once
// The engine's 3D convex hull.
//
// convexHull3D builds the hull of a point set incrementally (starting
// tetrahedron, then one chosen outside point at a time), merges nearly
// coplanar neighbour faces into convex polygons, drops unused vertices and
// writes the faces counter-clockwise about their outward unit normals (seen
// from outside). Faces of more than 32 corners are fanned into triangles
// around their first corner.

#include <cstdint>

#include "geometry/math/MgcVector3.h"

class ZYKmesh;
class ZYK_DFmesh;

// Returns a new mesh owned by the caller (local vertices, faces and face
// normals; world face normals zero-filled except for the single-triangle
// result), or null for fewer than 3 points, for a coordinate that is not
// finite, for four or more points that span no volume (all close to one
// point, to one line or to one plane, within the tolerance) or that span
// less than 1e-140 along every axis, for points spanning 2^511 (about
// 6.7e153) or more along some axis, or on allocation failure. Exactly three points give one triangle (whose normal
// is zero when they are collinear). Duplicates and interior points are
// allowed. The distance tolerances (1e-5 and its kin) hold for input from
// unit size to 100 wide, shrink with the extent of smaller input and grow
// with the extent of wider input (1e-7 of it). A set of at most 4,096
// points whose first build met a close call of those tolerances and came
// out open, or with a point more than 1e-4 of the set's widest extent in
// front of a face, is built again by stricter rules, and that hull is
// returned when it is closed, holds every point so and spans a volume.
ZYKmesh* convexHull3D(const Mgc::MgcVector3* points, uint32_t count);

// The same hull as a new cuttable mesh (vertices, world vertices equal to
// them, DFmeshFace faces with one UV set, face and world face normals),
// owned by the caller; null in the same cases as convexHull3D. Its point
// choice is per face: for each face in list order the pending point with
// the largest projection on its normal is added when it lies in front of
// the face, and the scan starts again at the first face after every
// addition; the starting shape, the step that adds a point, the merge and
// the output rules are those of convexHull3D. (It serves
// BVDFmesh::setConvexHull.)
ZYK_DFmesh* convexHull3DDF(const Mgc::MgcVector3* points, uint32_t count);

// Hull of a mesh's local vertices built from at most about `limit` points:
// a mesh with no more vertices than the limit is hulled whole; a larger one
// first from an even sample of limit/2 vertices, then from that hull's
// corners plus up to limit/2 of the vertices the first hull misses. Returns a
// new mesh owned by the caller, or null.
ZYKmesh* hullOfVertexSample(const ZYKmesh* mesh, uint32_t limit);
ZYKmesh* hullOfVertexSample(const ZYK_DFmesh* mesh, uint32_t limit);
