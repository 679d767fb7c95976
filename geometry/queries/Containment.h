#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// Bounding shapes of point sets and orthonormal frames.
//
// The containment functions need a non-empty point set; an empty one gives a
// degenerate shape at the origin (zero extents, zero radius) instead of reading
// past the input.

// Oriented box: axes of the Gaussian fit (axis 0 of least spread, axis 2 of
// most spread; orthonormal, not forced right-handed), centre and half extents
// of the tightest box along those axes.
ZYKbox containOrientedBox(unsigned count, const Mgc::MgcVector3* points);
ZYKbox containOrientedBox(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points);
// containOrientedBox(count, points).extents[0], the same value, without the
// other axes' ranges.
double containOrientedBoxFirstExtent(unsigned count, const Mgc::MgcVector3* points);

// Capsule about the least-squares line of the points: end points of its
// segment and its radius. Every point lies within `radius` of the segment
// end0-end1, which is as short as that radius allows along the fitted axis.
void containCapsule(unsigned count, const Mgc::MgcVector3* points, Mgc::MgcVector3& end0, Mgc::MgcVector3& end1,
                    double& radius);
void containCapsule(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points, Mgc::MgcVector3& end0,
                    Mgc::MgcVector3& end1, double& radius);

// Axis-aligned box of the points.
ZYKAAbox containAABox(int count, const Mgc::MgcVector3* points);
ZYKAAbox containAABox(int count, const unsigned* indices, const Mgc::MgcVector3* points);

// Box record from its axes (columns), centre and half extents.
ZYKbox makeBox(const Mgc::MgcMatrix3& axes, const Mgc::MgcVector3& centre, const Mgc::MgcVector3& halfExtents);

// Completes the unit vector w to an orthonormal frame (u, v, w) with
// v = w x u. w is not normalized here. w must not vanish in both its x-z and
// y-z pairs.
void generateOrthonormalBasis(const Mgc::MgcVector3& w, Mgc::MgcVector3& u, Mgc::MgcVector3& v);

// Rotation whose rows are U, V and W, W being the direction (normalized only
// when its squared length exceeds 1.00001). frame * p gives p's coordinates
// along U, V and W; dropping the third projects onto the plane normal to W.
void frameFromDirection(const Mgc::MgcVector3& direction, Mgc::MgcMatrix3& frame);

// Smallest and largest of x . axes[i], i = 0, 1, 2.
void axisProjectionRange(const Mgc::MgcVector3& x, const Mgc::MgcVector3 axes[3], double& min, double& max);
