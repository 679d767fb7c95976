// The collision pass of manageCollisions, once per host substep: detection,
// reports, crack propagation and the replacement of split fracture bodies.
// There are no cracker bodies, nothing sleeps and no change of a static body
// is reported.

#include <new>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"

bool PrivateWorld::runCollisionPass(double dt)
{
    countCollisionPass();
    try {
        if (isDetectModeActive())
            return runDetectOnlyPass(dt);

        stepLength = dt;
        resetContactFlags();
        if (!collisionManager->detectCollisionsThreaded(dynamicBodies, staticBodies, sleepingBodies))
            return true;

        if (isRepportCollisionsActive())
            collisionManager->reportCollisions();
        int mode = CollisionManager::ImpactPass;
        collisionManager->propagateCracks(&mode, unitGravity(gravity), dynamicBodies, staticBodies);
        replaceSplitBodies();
        return true;
    } catch (const std::bad_alloc&) {
        // Out of memory in the collision pass: rewind to the start state.
        clear();
        return false;
    }
}
