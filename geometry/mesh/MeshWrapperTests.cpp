/*
 * Forwards mesh-against-box and mesh-against-capsule tests to the shared jump instance and
 * discards the support record it requires.
 */
#include "geometry/mesh/MeshWrapperTests.h"

#include "engine/collision/BCapsule.h"
#include "engine/collision/BVbox.h"
#include "engine/collision/BVmesh.h"
#include "engine/collision/Pk_jump.h"

bool testMeshBox(BVmesh* mesh, BVbox* box)
{
    // Without an instance nothing can be ruled out, so the answer is true.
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
    return pkJumpInstance->intersectMeshCapsule(mesh, capsule ? capsule->getCap() : nullptr, record);
}
