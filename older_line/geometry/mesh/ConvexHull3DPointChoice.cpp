// The point choice of the older convexHull3D: per face, as the cuttable-record
// hull chooses. The faces are taken in list order; for each the pending
// point with the largest projection on its normal (the first of equal ones)
// is added when it lies more than 1e-5 in front of the face, and the scan
// starts again at the first face after every addition. A pass that adds
// nothing ends the build; points in front of no face stay pending to the
// end. (A point in front of a live face always sees that face, so its
// addition cannot fail.)

#include <cstdint>

#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {

void HullBuilder::insertPending(const int32_t simplex[4], const MgcVector3& interior)
{
    insertPendingPerFace(simplex, interior);
}

}  // namespace convex_hull
