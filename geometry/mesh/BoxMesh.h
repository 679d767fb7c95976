#pragma once

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

class ZYKmesh;

// Box corners, in the order used by every box of the engine (c the centre,
// a0, a1, a2 the axes times their half extents):
//   0: c+a0+a1+a2  1: c+a0+a1-a2  2: c+a0-a1-a2  3: c+a0-a1+a2
//   4: c-a0-a1-a2  5: c-a0+a1-a2  6: c-a0+a1+a2  7: c-a0-a1+a2
void computeBoxCorners(const ZYKbox& box, Mgc::MgcVector3 corners[8]);
void computeAABoxCorners(const ZYKAAbox& box, Mgc::MgcVector3 corners[8]);

// Fills `mesh` with the 8 corners and 6 quads of the box. The local frame of
// the mesh is the box frame (local centre 0, world centre the box centre);
// faces run counter-clockwise about their outward normals seen from outside,
// for right- and left-handed axes alike. Arrays too small are replaced (their
// contents are lost); larger ones are reused. UVs, velocities, radius and
// placement fields are not written. A null mesh is ignored.
void makeBoxMesh(const ZYKbox* box, ZYKmesh* mesh);

// The axis-aligned twin of makeBoxMesh (no rotation). Its normals point
// outward but its faces are wound clockwise seen from outside.
void makeAABoxMesh(const ZYKAAbox* box, ZYKmesh* mesh);
