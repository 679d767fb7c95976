// The pose corrections translate and rotate of a body. Here they move and
// turn the body as asked; the older line
// (older_line/engine/bodies/PrivateHardBodyPoseLimits.cpp) limits both to the
// region the body swept in the step.

#include "engine/bodies/PrivateHardBody.h"

void PrivateHardBody::translate(const Mgc::MgcVector3& d)
{
    dyn.position += d;
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::rotate(const Mgc::MgcVector3& r)
{
    Mgc::Quaternion turned;
    if (turnedOrientation(r, turned)) {
        storeTurnedOrientation(turned);
    }
    flags &= ~uint32_t(WorldUpdate);
}
