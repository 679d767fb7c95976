// The collision step: one resolution of every pair in contact, in the impact
// pass (once per host substep, with the pairs' constraint records) or in the
// resting pass (every internal step, without them).
#include "engine/collision/CollisionManager.h"

void CollisionManager::collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir, int* result)
{
    if (contactPairs.count == 0 || !mode)
        return;
    prepareStepConstraints(mode, gravityDir);
    unsigned bits = 0;
    if (threadSetting != 1) {
        // Worker threads (CollisionManagerThreads.cpp), in the same order as
        // the serial loop: resolving every other step from the top of a
        // stack down lets the stack sink.
        bits = resolvePairsThreaded(contactPairs, bodies, mode);
    } else {
        for (auto* node = contactPairs.sentinel->next; node; node = node->next)
            bits |= resolvePairContact(node->value, mode, 0);
    }
    if (result)
        *result |= int(bits);
}
