// The resolution of one pair in contact: the activity and first-hit tests,
// then the impulses (CollisionManager::resolveCheckedPair).
#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"

unsigned CollisionManager::resolvePairContact(ContactPair* pair, const int* mode, int threadIndex)
{
    if (!pair || !mode || !pair->bodyA || !pair->bodyB)
        return 0;
    pair->heldBody = 0;
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;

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
            return result;
        }
        if (b->isFirstHit(false)) {
            b->disableStatic();
            result |= unsigned(StaticBodyChanged);
        }
    }

    resolveCheckedPair(pair, mode, threadIndex);
    return result;
}
