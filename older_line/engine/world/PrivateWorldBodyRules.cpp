// The world's body rules of the older library: deactivation clears the body's
// own active bit only, removal from the dynamic list leaves the body inactive,
// a static change leaves the joints alone, an inactive dynamic body leaves
// the world's lists, and the static bodies' saved states are not refreshed.

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/TraceMessage.h"

using namespace BodyListOps;

void PrivateWorld::takeOutOfPlay(HardBody* body)
{
    // Not through the virtual deactivation: a fracture body's fragments keep
    // their active bits.
    body->flags &= ~uint32_t(HardBody::Active);
}

void PrivateWorld::leftDynamicList(HardBody* body)
{
    // Inactive until addBody puts it back.
    body->flags &= ~uint32_t(HardBody::Active);
}

void PrivateWorld::updateJointsOnStaticChange(HardBody* /*body*/, bool /*makeStatic*/)
{
    // Every joint keeps its breakable-by-force bit, whatever its ends become.
}

void PrivateWorld::retireInactiveBody(Node* node)
{
    // No body sleeps: it leaves the dynamic list and the world holds it no
    // more (its owner still does).
    traceMessage(this, " %s deactivated\n", node->value->info.name);
    release(dynamicBodies, node);
}

void PrivateWorld::saveStaticDynamics() {}

void PrivateWorld::resolveRestingContacts(const Mgc::MgcVector3& gravityDir)
{
    int mode = CollisionManager::RestingPass;
    collisionManager->collisionStep(dynamicBodies, &mode, gravityDir);
}
