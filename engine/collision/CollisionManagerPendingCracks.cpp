// The crack driver and impacts that do nothing yet: no pair is ever found.
#include "engine/collision/CollisionManager.h"

void CollisionManager::propagateCracks(int*, const Mgc::MgcVector3&, BodyList&, BodyList&, int*) {}

void CollisionManager::constrainToCrackers() {}

void CollisionManager::impactFractureBody(ContactPair*, int, bool) {}
