/*
 * Forwards the wrapped shapes to the shared convex query and returns its answer; the search record
 * dies with the call, so no direction is kept for the next.
 */
#include "engine/collision/MeshWrapperTests.h"

#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVbox.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"

bool testMeshBox(BVmesh* mesh, BVbox* box)
{
    if (!pkJumpInstance)
        return true;
    SupportRecord record{};
    return pkJumpInstance->intersectMeshBox(mesh, box, record);
}

bool testMeshCapsule(BVmesh* mesh, BCapsule* capsule)
{
    if (!pkJumpInstance)
        return true;
    SupportRecord record{};
    // A null capsule is passed on as null, not dereferenced here.
    return pkJumpInstance->intersectMeshCapsule(mesh, capsule ? capsule->getCap() : nullptr, record);
}
