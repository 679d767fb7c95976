// The rigid-body node's pose write-back: the simulated pose into the parent
// transform after each frame, and the rest pose back at a rewind. Both also
// leave the body's velocities in `velocity` and `welocity`, so that these
// follow the body frame by frame and show its start motion after a rewind.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "src/bodies/BodyNodePose.h"

void rigidBodyNode::applySimulatedPose()
{
    if (!body)
        return;
    writePoseToTransform(body->getDyn().position, body->getDyn().orientation);
    writeBodyVelocities();
}

void rigidBodyNode::resetTransformToRest()
{
    restoreRestPoseMembers();
    if (body) {
        body->applyInitialState();
        writeBodyVelocities();
    }
    resetParentToRestPosition(thisMObject());
}
