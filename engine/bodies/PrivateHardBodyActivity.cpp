// Activation and the motion test of a body. The older line has its own forms
// (older_line/engine/bodies/PrivateHardBodyActivity.cpp): no sleep counter,
// no virtual deActivate, and a motion test that does not look at the active
// bit.

#include "engine/bodies/PrivateHardBody.h"

void PrivateHardBody::activate()
{
    updateCollisionData();
    flags |= Active;
    sleepCount = 0;
}

void PrivateHardBody::deActivate()
{
    flags &= ~uint32_t(Active);
}

bool PrivateHardBody::hasMoved()
{
    if (!isActive()) {
        return false;
    }
    return poseChangedSinceLastState();
}
