#include "engine/collision/CrackStartRule.h"

#include "engine/fracture/FractureBody.h"

bool mayStartCracks(const FractureBody* body)
{
    // A fracture body that has cracked its most takes no further cracks.
    return body->getCrackCount() < body->getMaxCracks();
}
