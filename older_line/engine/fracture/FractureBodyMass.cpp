// The mass of a fracture body in the older line: a double throughout, the
// fragments' shares included.

#include "engine/fracture/FractureBody.h"

void FractureBody::setMass(double m)
{
    if (m < kMinMass) {
        m = kMinMass;
    }
    applyCompoundMass(m);
}
