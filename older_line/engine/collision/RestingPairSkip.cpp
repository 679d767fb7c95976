#include "engine/collision/RestingPairSkip.h"

#include "engine/bodies/HardBody.h"

bool skipsRestingPair(const HardBody* x, const HardBody* y)
{
    // Only a first-hit body or a fragment is tested here, whatever the
    // active bits.
    return !x->isFirstHit(true) && !y->isFirstHit(true) && !x->parent && !y->parent;
}
