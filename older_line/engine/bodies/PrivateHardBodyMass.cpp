// Mass and scale of a body in the older line: the mass stays a double from
// the scale ratio to the inverse mass.

#include "engine/bodies/PrivateHardBody.h"

void PrivateHardBody::setScale(const Mgc::MgcVector3& s)
{
    bool follows = false;
    const double mass = massAtScale(s, follows);
    info.scale = s;
    if (follows) {
        setMass(mass);
    }
    fitRadiusToScale();
}

void PrivateHardBody::setMass(double m)
{
    applyMass(m);
}
