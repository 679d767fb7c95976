#pragma once

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYK_DMesh.h"

// Refinement of selected faces of a cuttable mesh: every selected n-gon
// becomes n quads around its centroid,
//   quad k = (midpoint of edge (k-1)-k, copy of corner k, midpoint of edge k-(k+1), centroid),
// optionally several levels deep. Positions are refined in world coordinates
// and brought back to local ones by the inverse placement
//   local = rotation^T * (world - translation), divided per component by scale.
// Faces with fewer than 3 corners or with vertex indices outside the mesh are
// left alone.

// Subdivides every face whose flags share a bit with `mask` (levels 0 and 1
// both mean one level) and writes the quads back into the mesh in place of
// those faces, after the faces that were not subdivided. False only for a
// null mesh.
bool subdivideFlaggedFaces(ZYK_DFmesh* mesh, std::uint16_t mask, int levels);

// One level of the listed faces (in list order) appended to `out`: per face
// the centroid and the corner-and-midpoint list of positions and of every UV
// set, n normals and n quads; each listed face gets flag 16 in the mesh.
// Further levels follow as subdivideDMesh with levels - 1. The quads are heap
// records made here; they belong to the caller (destroyDMeshFaces releases
// them). Returns the face count of `out`; 0 when the mesh or `out` is null,
// the list is empty or memory runs out.
int subdivideFaceList(ZYK_DFmesh* mesh, const NodeList<unsigned>& faceIndices, int levels, ZYK_DMesh* out);

// Replaces every face of the list mesh by its quads, welds positions closer
// than sqrt(1e-5) (the earliest position is kept) and repeats for `levels`
// levels (at least one). The faces it replaces are dropped from the list, not
// freed (the list mesh does not own them); the new quads belong to the
// caller. Returns the face count after the last level; 0 when the mesh is
// null or memory runs out.
int subdivideDMesh(ZYK_DMesh* mesh, int levels);

// Splits face `faceIndex` in place: it becomes quad 0 (with flag 16 added)
// and quads 1 .. n-1 are appended after the last face.
void subdivideFace(ZYK_DFmesh* mesh, unsigned faceIndex);

// out[2i] = points[indices[i]], out[2i+1] = midpoint of corners i and i+1
// (cyclically). Returns 2n; out needs room for 2n values.
unsigned cornerMidpoints(const unsigned* indices, unsigned n, const Mgc::MgcVector3* points, Mgc::MgcVector3* out);

// On every face whose flags share a bit with clearBits: clears those bits and
// sets setBits. Nothing for a null mesh.
void replaceFaceFlag(ZYK_DFmesh* mesh, int clearBits, int setBits);

// Copies the list's values from first to last into out (room for list.count
// values); returns how many were copied.
int copyToArray(const NodeList<Mgc::MgcVector3>& list, Mgc::MgcVector3* out);
