#pragma once
// Point in a convex mesh, the older form: the tolerance is fixed.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;

// The tolerance of pointInConvexMesh: a distance in front of a face plane.
inline constexpr double kConvexMeshInsideTolerance = 1e-5;

// True when no face has dot(p - V_F, n_F) > 1e-5 (V_F the face's first
// corner, n_F its normal; local data). A mesh without faces contains every
// point.
bool pointInConvexMesh(const Mgc::MgcVector3& p, const ZYKmesh* mesh);
