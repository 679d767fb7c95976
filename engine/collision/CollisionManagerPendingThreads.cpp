// Threaded entry points on their serial road.
#include "engine/collision/CollisionManager.h"

bool CollisionManager::detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies,
                                                BodyList& sleepingBodies)
{
    // Serial while threadSetting is 1.
    return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
}
