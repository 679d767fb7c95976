// The resolution of one pair in contact: the activity and first-hit tests,
// then the impulses (CollisionManager::resolveCheckedPair).
#include <cmath>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/math/TraceMessage.h"

// The return value only reports whether a body lost its static state; 0 does not tell whether
// impulses were applied.
unsigned CollisionManager::resolvePairContact(ContactPair* pair, const int* mode, int threadIndex)
{
    // The serial path of resolvePairsThreaded may pass a null mode, in which case each pair yields
    // 0 and stays untouched.
    if (!pair || !mode || !pair->bodyA || !pair->bodyB)
        return 0;
    // Cleared before the activity tests, so that an early return leaves no held body from a
    // previous resolution.
    pair->heldBody = 0;
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    const double energyBefore = pairKineticEnergy(pair);

    if (!a->isActive() && !b->isActive()) {
        pair->state = 0;
        return 0;
    }
    unsigned result = 0;
    if (a->isStatic() && a->isFirstHit(false)) {
        a->disableStatic();
        result = unsigned(StaticBodyChanged);
    }
    if (b->isStatic()) {
        if (!a->isActive()) {
            pair->state = 0;
            // Not 0: a may already have lost its static state above, and the caller must still get
            // that bit.
            return result;
        }
        if (b->isFirstHit(false)) {
            b->disableStatic();
            result |= unsigned(StaticBodyChanged);
        }
    }

    resolveCheckedPair(pair, mode, threadIndex);

    if (!std::isfinite(energyBefore)) {
        const double energyAfter = pairKineticEnergy(pair);
        const double percent = energyBefore != 0.0 ? 100.0 * energyAfter / energyBefore : 0.0;
        traceMessage(this, "energy of %s and %s: %g -> %g (%g%%)\n", a->info.name, b->info.name, energyBefore,
                     energyAfter, percent);
    }
    return result;
}
