/*
 * Point-in-convex-mesh test, done by the general face-plane test with a fixed tolerance.
 */
#include "geometry/mesh/PointInConvexMesh.h"

#include "geometry/mesh/PointInMesh.h"

bool pointInConvexMesh(const Mgc::MgcVector3& p, const ZYKmesh* mesh)
{
    return pointWithinFacePlanes(p, mesh, kConvexMeshInsideTolerance);
}
