// The point choice of convexHull3D: which pending point joins the hull
// next (see the ordering rules in ConvexHull3D.cpp). The older line has its
// own choice in the file of the same name.

#include <cstdint>

#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {

void HullBuilder::insertPending(const int32_t simplex[4], const MgcVector3& interior)
{
    insertPendingBy(simplex, interior, ChoiceRule::HighestScore);
}

}  // namespace convex_hull
