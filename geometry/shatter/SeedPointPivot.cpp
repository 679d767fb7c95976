// Where a generator with a pivot starts: the pivot itself when it lies in the
// fitted box, otherwise the pivot moved into the mesh's hull. The older line
// replaces this file with its own rule.
#include "geometry/mesh/PointInMesh.h"
#include "geometry/queries/PointInBox.h"
#include "geometry/shatter/SeedPointFrame.h"

namespace {
constexpr double kPivotBoxTolerance = 1e-5;
}

Mgc::MgcVector3 SeedPointFrame::placePivot(const Mgc::MgcVector3& pivot) const
{
    // Moved into H with the snap flag when outside the box widened by 1e-5.
    Mgc::MgcVector3 q = pivot;
    if (!pointInBox(q, box_, kPivotBoxTolerance))
        pushPointIntoMesh(hull_, q, true);
    return q;
}
