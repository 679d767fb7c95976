#include "engine/collision/CrackStartRule.h"

bool mayStartCracks(const FractureBody* /*body*/)
{
    // Always: the propagation itself stops once the body has cracked its
    // most.
    return true;
}
