// The kinematic pose step of a keyed fracture body. While the body is
// inactive it carries its static child fracture bodies along; the older line
// (older_line/engine/fracture/FractureBodyKinematic.cpp) moves the body alone.

#include "engine/fracture/FractureBody.h"

void FractureBody::integrateKinematic(double dt)
{
    advanceKinematicPose(dt);
    if (!isActive()) {
        poseStaticChildren();
    }
}
