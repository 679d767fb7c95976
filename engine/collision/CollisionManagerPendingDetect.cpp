// Detection, sleeping and contact reports that find nothing yet: bodies move
// under forces alone until pair finding is in place.
#include "engine/collision/CollisionManager.h"

// Every query here answers with a constant, false or 0, and leaves its arguments untouched;
// detectCollisionsThreaded passes this false straight on, so both entry points agree.
bool CollisionManager::detectCollisions(BodyList&, BodyList&, BodyList&)
{
    return false;
}

int CollisionManager::detectCrackerContacts(BodyList&, BodyList&, BodyList&)
{
    return 0;
}

int CollisionManager::testBodyPair(HardBody*, HardBody*)
{
    return 0;
}

// The ContactPair is not written, so after a 0 it still holds whatever the caller had in it.
int CollisionManager::testPair(HardBody*, HardBody*, ContactPair*, int)
{
    return 0;
}

void CollisionManager::orderPairsByEnergy(NodeList<ContactPair*>&, NodeList<ContactPair*>&, int32_t&) {}

int CollisionManager::correctNewPairs()
{
    return 0;
}

bool CollisionManager::isResting(HardBody*, float)
{
    return false;
}

void CollisionManager::updateDeactivation() {}

void CollisionManager::reportCollisions() {}

int CollisionManager::getTouchingBodies(HardBody*, HardBody***)
{
    return 0;
}

int CollisionManager::getContactPoints(HardBody*, HardBody*, Mgc::MgcVector3**)
{
    return 0;
}

// Neither output pointer is set: callers must go by the count of 0 before reading through them.
int CollisionManager::getContactNormals(HardBody*, HardBody*, Mgc::MgcVector3**, double**)
{
    return 0;
}

void CollisionManager::releaseReportedContacts() {}
