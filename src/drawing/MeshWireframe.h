#pragma once
// The wireframe of a mesh body (hull or triangle mesh), drawn by the
// rigid-body locator in its own space.

#include "geometry/mesh/ZYKmesh.h"
#include "host/MMatrix.h"

// Draws every face of the mesh in face order from its local vertices (the
// body's frame) taken through `bodyToLocator` (row vectors: v * R + t), in
// single precision: three corners as a triangle, four as a quad, any other
// count as a polygon. A face record holds at most 32 corners; a larger count
// is read as 32.
void drawMeshWireframe(const ZYKmesh& mesh, const MMatrix& bodyToLocator);
