// The rigid-body node's switch between static and dynamic, with the
// `passive` attribute written; the active state is not evaluated again.

#include "src/bodies/rigidBodyNode.h"

#include "host/MPlug.h"

void rigidBodyNode::setMotionType(int type, bool keepAttribute)
{
    if (!body)
        return;
    applyMotionType(type);
    if (!keepAttribute)
        MPlug(thisMObject(), passive).setValue(type);
}
