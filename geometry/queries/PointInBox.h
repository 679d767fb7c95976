#pragma once
// Point in an oriented box. The older line declares its own form, without a
// tolerance, in the header of the same name.

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// Inside the box widened by `tolerance` on every side (faces included): the
// point taken into the box's frame, q = R^T (p - centre), has |q_k| <= e_k +
// tolerance on each axis.
bool pointInBox(const Mgc::MgcVector3& p, const ZYKbox& box, double tolerance);
