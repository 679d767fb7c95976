#pragma once
// The engine collision mesh of a host polygon mesh: world-space vertices (the
// host's single-precision points widened to double, in host order) and faces
// of at most 32 corners.
//
// Per host polygon of n corners:
//   - not holed, n <= 32: one face with the polygon's corners in host order;
//   - holed (any n): one triangle per host triangle of the polygon, corners
//     as the host gives them;
//   - not holed, n >= 33: a fan of n - 2 triangles around the first corner
//     (corners 0, k - 1, k for k = 2 .. n - 1).
// Each face with at least three corners gets the normal
// (P1 - P0) x (P2 - P1) of its first three corners, negated when flipped and
// unitized; a face whose first corners are collinear (|N| <= 1e-5) keeps the
// normal entry it had (zero in a new mesh). Flipping never reverses corners.

#include "host/MObject.h"

class ZYKmesh;

// Builds `mesh` from host mesh data. With `forceNew`, or when the vertex or
// face count no longer matches the mesh held (the input's topology changed),
// the mesh is freed and a new one allocated; otherwise its arrays are
// rewritten in place. An input without vertices or faces leaves no mesh
// (null) when a new one is due.
void buildCollisionMesh(ZYKmesh*& mesh, const MObject& meshData, bool flipNormals, bool forceNew);
