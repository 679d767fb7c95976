#pragma once
// Point in a convex mesh with a chosen tolerance. The older line declares its
// own form, with a fixed tolerance, in the header of the same name.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;

// True when p lies no more than `tolerance` in front of every face plane
// (local vertices and normals). A mesh without faces contains every point.
bool pointInConvexMesh(const Mgc::MgcVector3& p, const ZYKmesh* mesh, double tolerance);
