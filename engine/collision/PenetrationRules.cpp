#include "engine/collision/PenetrationRules.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"

namespace penetration {

bool skipsCorrection(const HardBody* second)
{
    // A cracker is laid onto, never pushed out of.
    return second->type == eHBodyType::ZykCrackerBody;
}

HardBody* movedBody(HardBody* body)
{
    // A fragment moves its fracture body.
    return body->parent ? static_cast<HardBody*>(body->parent) : body;
}

double correctionWeight(HardBody* body)
{
    if (body->isStatic())
        return 0.0;
    if (body->parent) {
        if (body->parent->isStatic())
            return 0.0;
        return 1.0 / body->parent->dyn.invMass;
    }
    return 1.0 / body->dyn.invMass;
}

double linearFactor()
{
    return 100.0;
}

}  // namespace penetration
