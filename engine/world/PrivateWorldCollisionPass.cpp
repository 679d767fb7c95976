// The collision pass of manageCollisions, once per host substep: cracker
// contacts and detection, reports, crack propagation, sleeping and the
// replacement of split fracture bodies.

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
        disableBodyChangeState();

        const int crackers = collisionManager->detectCrackerContacts(crackerBodies, dynamicBodies, staticBodies);
        const int contacts =
            collisionManager->detectCollisionsThreaded(dynamicBodies, staticBodies, sleepingBodies) ? 1 : 0;
        const int found = contacts != 0 ? contacts : crackers;
        if (found != 1)
            return true;

        if (isRepportCollisionsActive())
            collisionManager->reportCollisions();
        const Mgc::MgcVector3 g = unitGravity(gravity);
        int mode = CollisionManager::ImpactPass;
        int result = 0;
        collisionManager->propagateCracks(&mode, g, dynamicBodies, staticBodies, &result);
        if (isBodyDeactivationEnabled())
            collisionManager->updateDeactivation();
        if (result & CollisionManager::StaticBodyChanged)
            enableBodyChangeState();
        replaceSplitBodies();
        return true;
    } catch (const std::bad_alloc&) {
        // Out of memory in the collision pass: rewind to the start state.
        // clear() itself never throws (its pool refill is best-effort).
        clear();
        return false;
    }
}
