/*
 * Lets the mendedHull template free either mesh type through that type's own destroy function.
 */
#include "geometry/mesh/ConvexHull3DMending.h"

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace convex_hull {

void discardHull(ZYKmesh* hull)
{
    destroyMesh(&hull);
}

void discardHull(ZYK_DFmesh* hull)
{
    destroyDFMesh(&hull);
}

}  // namespace convex_hull
