// Mass and scale of a body. The body takes its mass in single precision
// here; the older line (older_line/engine/bodies/PrivateHardBodyMass.cpp)
// keeps it in double precision throughout.

#include "engine/bodies/PrivateHardBody.h"

void PrivateHardBody::setScale(const Mgc::MgcVector3& s)
{
    bool follows = false;
    const double mass = massAtScale(s, follows);
    info.scale = s;
    if (follows) {
        setMass(static_cast<float>(mass));
    }
    fitRadiusToScale();
}

void PrivateHardBody::setMass(float m)
{
    applyMass(static_cast<double>(m));
}
