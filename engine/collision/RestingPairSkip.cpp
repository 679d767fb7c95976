#include "engine/collision/RestingPairSkip.h"

#include "engine/bodies/HardBody.h"

bool skipsRestingPair(const HardBody* x, const HardBody* y)
{
    // Two awake bodies meet through the moving candidates; a first-hit body
    // or a fragment is tested here whatever it meets.
    return x->isActive() && y->isActive() && !x->isFirstHit(true) && !y->isFirstHit(true) && !x->parent && !y->parent;
}
