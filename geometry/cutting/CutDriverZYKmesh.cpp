// The plane cut of an engine mesh: a pre-test of the world vertices, then
// the cut itself (EngineMeshCut.cpp). The older line has its own form, without
// the pre-test, in the file of the same name.
#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

int cutMeshByPlane(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool byGroups)
{
    if (mesh == nullptr)
        return kCutNothingLeft;
    // The world vertices are classified first: a plane that misses the mesh
    // keeps or removes it whole without building a wrapper.
    const int side = classifyMeshByPlane(mesh, normal, point);
    if (side != 0)
        return side;
    return cutEngineMeshByParts(mesh, normal, point, byGroups);
}
