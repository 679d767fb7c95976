// The world's body rules that differ between the two libraries: how a body
// is taken out of play, what removal and a static change do to a body and
// its joints, where the integrator puts a body it finds inactive, which
// saved states a step refreshes and the resting pass of an internal step.

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/TraceMessage.h"

using namespace BodyListOps;

void PrivateWorld::takeOutOfPlay(HardBody* body)
{
    // A fracture body's override also deactivates its fragments.
    body->deActivate();
}

void PrivateWorld::leftDynamicList(HardBody* /*body*/) {}

void PrivateWorld::updateJointsOnStaticChange(HardBody* body, bool makeStatic)
{
    updateJointBreakability(body, makeStatic);
}

void PrivateWorld::retireInactiveBody(Node* node)
{
    HardBody* body = node->value;
    // Put to sleep: its dynamic node moves to the sleeping list, and its
    // waking moves it back, while the inactive list's entry comes from and
    // returns to that list's own pool; so sleeping and waking allocate
    // nothing once the pools are warm. Without a node for the inactive list
    // the body stays listed as dynamic (and unintegrated) until one is had.
    if (pushFront(inactiveBodies, body)) {
        traceMessage(this, " %s deactivated\n", body->info.name);
        moveToFront(dynamicBodies, node, sleepingBodies);
    }
}

void PrivateWorld::saveStaticDynamics()
{
    for (Node* node = staticBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        body->saveDynamics();
        const Mgc::MgcVector3& p = body->getDyn().position;
        traceMessage(this, " %s starts at (%g, %g, %g)\n", body->info.name, p.x, p.y, p.z);
    }
}

void PrivateWorld::resolveRestingContacts(const Mgc::MgcVector3& gravityDir)
{
    int mode = CollisionManager::RestingPass;
    int ignored = 0;
    collisionManager->collisionStep(dynamicBodies, &mode, gravityDir, &ignored);
}
