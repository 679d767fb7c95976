// A new solver node of the older line: the world it makes (or shares), its
// ground body, the ground question armed, and the host's current time moved
// to the node's start time.

#include "src/solver/zykSolverNode.h"

#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MPlug.h"

bool groundQuestionPending = false;

zykSolverNode::zykSolverNode()
{
    previousTime.setValue(0.0);
    lastSimulatedTime.setValue(0.0);
    // A world that exists holds bodies of other nodes: share it as it is.
    // A new world leaves bodies awake (no deactivation feature).
    const bool created = createWorldIfNone();
    if (!activeWorld)
        return;
    makeGroundBody();
    if (created)
        groundQuestionPending = true;
}

void zykSolverNode::postConstructor()
{
    MTime start;
    MPlug(thisMObject(), startTime).getValue(start);
    MAnimControl::setCurrentTime(start);
    setExistWithoutOutConnections(true);
}
