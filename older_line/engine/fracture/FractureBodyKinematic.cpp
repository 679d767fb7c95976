// The kinematic pose step of a keyed fracture body in the older line: the
// body moves alone; static child fracture bodies stay where they are.

#include "engine/fracture/FractureBody.h"

void FractureBody::integrateKinematic(double dt)
{
    advanceKinematicPose(dt);
}
