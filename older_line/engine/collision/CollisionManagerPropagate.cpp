// The crack-propagation driver, once per host substep after detection: when
// the detection found colliding pairs, the pairs that touch a fragment strike
// their fracture bodies in order of energy, fracture bodies whose joints
// broke are split, and the impact pass resolves every pair. The pairs stay
// on the fragments; their resolution works on the fracture bodies
// (CollisionManagerResolvePair.cpp).

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/math/TraceMessage.h"

void CollisionManager::propagateCracks(int* mode, const Mgc::MgcVector3& gravityDir, BodyList& dynamicBodies,
                                       BodyList& staticBodies)
{
    // No colliding pair this frame: no impact pass either.
    if (pairCount == 0)
        return;

    fracturePairs.clear();
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (touchesFragment(pair) && pair->bodyA && pair->bodyB)
            fracturePairs.push(pair);
    }

    if (fracturePairs.count > 0) {
        orderByImpactEnergy(newPairs);
        traceMessage(this, "propagate cracks %d\n", newPairs.count);
        for (auto* node = newPairs.sentinel->next; node; node = node->next)
            impactFractureBody(node->value, 0, false);
        newPairs.clear();
        splitCrackedBodies(dynamicBodies, staticBodies);
    }

    collisionStep(dynamicBodies, mode, gravityDir);
}
