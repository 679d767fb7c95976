// The mass of a fracture body, taken in single precision here; the older
// line (older_line/engine/fracture/FractureBodyMass.cpp) takes a double.

#include "engine/fracture/FractureBody.h"

void FractureBody::setMass(float m)
{
    if (m < kMinMass) {
        m = kMinMass;
    }
    applyCompoundMass(double(m));
}
