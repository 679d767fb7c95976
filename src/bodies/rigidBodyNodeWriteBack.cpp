// The rigid-body node's pose write-back: the simulated pose into the parent
// transform after each frame, and the rest pose back at a rewind.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "src/bodies/BodyNodePose.h"

void rigidBodyNode::applySimulatedPose()
{
    if (body)
        writePoseToTransform(body->getDyn().position, body->getDyn().orientation);
}

void rigidBodyNode::resetTransformToRest()
{
    restoreRestPoseMembers();
    if (body)
        body->applyInitialState();
    resetParentToRestPosition(thisMObject());
}
