// The collision step: one resolution of every pair in contact, in the impact
// pass (once per host substep, with the pairs' constraint records) or in the
// resting pass (every internal step, without them). The resolutions' result
// bits are not kept.
#include "engine/collision/CollisionManager.h"

void CollisionManager::collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir)
{
    if (contactPairs.count == 0 || !mode)
        return;
    prepareStepConstraints(mode, gravityDir);
    // The workers resolve the pairs in the order of the list, as the serial
    // loop does (CollisionManagerResolveThreaded.cpp).
    if (threadSetting != 1) {
        resolvePairsThreaded(contactPairs, bodies, mode);
    } else {
        for (auto* node = contactPairs.sentinel->next; node; node = node->next)
            resolvePairContact(node->value, mode, 0);
    }
}
