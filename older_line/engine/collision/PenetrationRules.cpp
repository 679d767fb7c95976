#include "engine/collision/PenetrationRules.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"

namespace penetration {

bool skipsCorrection(const HardBody* /*second*/)
{
    return false;
}

HardBody* movedBody(HardBody* body)
{
    // A fragment moves its fracture body, unless that is static: then the
    // fragment itself is moved.
    if (body->parent && !body->parent->isStatic())
        return body->parent;
    return body;
}

double correctionWeight(HardBody* body)
{
    // A fragment is weighted by its fracture body, static or not.
    if (body->isStatic())
        return 0.0;
    if (body->parent)
        return 1.0 / body->parent->dyn.invMass;
    return 1.0 / body->dyn.invMass;
}

double linearFactor()
{
    return 1.0;
}

}  // namespace penetration
