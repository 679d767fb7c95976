// The collision step: one resolution of every pair in contact, in the impact
// pass (once per host substep, with the pairs' constraint records) or in the
// resting pass (every internal step, without them).
#include "engine/collision/CollisionManager.h"

#include <cassert>
#include <utility>

#include "engine/collision/ThreadedResolution.h"

bool CollisionManager::restingPassThreaded() const
{
    // Exactly when a resting pass (mode given) reaches resolvePairsThreaded
    // and that one runs on the workers and clears the marks: with no pairs
    // collisionStep returns first, and with workers the thread setting is
    // above 1, so collisionStep takes the threaded branch.
    return contactPairs.count != 0 && threadedResolution::workersForSetting(*this) >= 1;
}

void CollisionManager::collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir, int* result)
{
    // Taken back on every call, so that they never reach a later pass.
    const bool marksCleared = std::exchange(restingMarksCleared, false);
    const bool impactCleared = std::exchange(impactMarksCleared, false);
    if (contactPairs.count == 0 || !mode)
        return;
    // Only a pass that clears the marks itself may be told they are cleared.
    assert(!marksCleared || restingPassThreaded());
    const bool cleared = *mode == RestingPass ? marksCleared : *mode == ImpactPass && impactCleared;
    prepareStepConstraints(mode, gravityDir);
    unsigned bits = 0;
    if (threadSetting != 1) {
        // Worker threads (CollisionManagerThreads.cpp), in the same order as
        // the serial loop: resolving every other step from the top of a
        // stack down lets the stack sink.
        bits = resolvePairsThreaded(contactPairs, bodies, mode, cleared);
    } else {
        for (auto* node = contactPairs.sentinel->next; node; node = node->next)
            bits |= resolvePairContact(node->value, mode, 0);
    }
    if (result)
        *result |= int(bits);
}
