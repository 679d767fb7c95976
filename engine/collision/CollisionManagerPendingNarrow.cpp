// Narrow phase, contact preparation and impulse resolution that do nothing
// yet: no pair is ever found, so none of these is reached.
#include "engine/collision/CollisionManager.h"

void CollisionManager::collisionStep(BodyList&, int*, const Mgc::MgcVector3&, int*) {}

bool CollisionManager::intersectBodies(HardBody*, HardBody*, ContactPair*, int)
{
    return false;
}

bool CollisionManager::computeContacts(HardBody*, HardBody*, ContactPair*, int)
{
    return false;
}

void CollisionManager::prepareContacts(ContactPair*) {}

void CollisionManager::correctPenetration(ContactPair*) {}

void CollisionManager::mergePairContacts(ContactPair*, ContactPair*, float) {}

void CollisionManager::reduceContacts(ContactPair*) {}

void CollisionManager::dropOutlierContacts(ContactPair*) {}

unsigned CollisionManager::resolvePairContact(ContactPair*, const int*, int)
{
    return 0;
}

// False goes with no impulse applied: both bodies keep their velocities.
bool CollisionManager::applyPointImpulse(HardBody*, HardBody*, const Mgc::MgcVector3&, const Mgc::MgcVector3&,
                                         double, int, bool)
{
    return false;
}

// A sum of mass times squared speed cannot fall below zero, so -1.0 stays distinct from the 0.0 of
// a pair at rest.
double CollisionManager::pairKineticEnergy(ContactPair*)
{
    return -1.0;
}

void CollisionManager::updateContactConstraints(ContactPair*, const Mgc::MgcVector3&) {}

void CollisionManager::resolveCrackerPairs(BodyList&, BodyList&) {}
