// The older plane cut of an engine mesh: no pre-test of the world vertices;
// the mesh always goes into its wrapper and Clipper, which report 1 or -1
// for a mesh wholly on one side.
#include "geometry/cutting/CutDriver.h"

int cutMeshByPlane(ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, bool byGroups)
{
    return cutEngineMeshByParts(mesh, normal, point, byGroups);
}
