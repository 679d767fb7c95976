#pragma once
// Point in an oriented box, the older test: per world axis rather than in
// the box's own frame.

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// With the half-size vector a = R e (the axis matrix R, axis i = column i,
// times the half extents e), true when centre_k - a_k <= p_k <= centre_k +
// a_k for each world coordinate k, bounds included, without a tolerance.
// A negative component of a (a box turned so that an axis points down a
// world axis) makes the test false for every point, the centre included.
bool pointInBox(const Mgc::MgcVector3& p, const ZYKbox& box);
