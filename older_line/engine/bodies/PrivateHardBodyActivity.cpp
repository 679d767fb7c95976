// Activation and the motion test of a body in the older line: bodies keep no
// sleep counter, deActivate is HardBody's ordinary member, and an inactive
// body that moved counts as moved.

#include "engine/bodies/PrivateHardBody.h"

void PrivateHardBody::activate()
{
    updateCollisionData();
    flags |= Active;
}

bool PrivateHardBody::hasMoved()
{
    return poseChangedSinceLastState();
}
