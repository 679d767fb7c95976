// The pose corrections translate and rotate of a body. Here they move and
// turn the body as asked; the older line
// (older_line/engine/bodies/PrivateHardBodyPoseLimits.cpp) limits both to the
// region the body swept in the step.

#include "engine/bodies/PrivateHardBody.h"

#include "geometry/math/Constants.h"

void PrivateHardBody::translate(const Mgc::MgcVector3& d)
{
    dyn.position += d;
    flags &= ~uint32_t(WorldUpdate);
}

void PrivateHardBody::rotate(const Mgc::MgcVector3& r)
{
    const Mgc::MgcVector3 v = dyn.invWorldInertia * r;
    if (v.SquaredLength() > zyk::kTolerance) {
        const double angle = v.Length();
        Mgc::Quaternion q;
        q.FromAxisAngle(v / angle, angle);
        storeTurnedOrientation(q * dyn.orientation);
    }
    flags &= ~uint32_t(WorldUpdate);
}
