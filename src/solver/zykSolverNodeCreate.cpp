// A new solver node: the world it shares or makes, its ground body, and the
// start of the playback range taken as its start time.

#include "src/solver/zykSolverNode.h"

#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MPlug.h"
#include "src/solver/TimeCounts.h"

zykSolverNode::zykSolverNode()
{
    previousTime.setValue(0.0);
    lastSimulatedTime.setValue(0.0);
    // A world that exists holds bodies of other nodes: share it as it is.
    if (createWorldIfNone())
        activeWorld->enableBodyDeactivation();
    makeGroundBody();
}

void zykSolverNode::postConstructor()
{
    const MTime tmin = MAnimControl::minTime();
    MPlug(thisMObject(), startTime).setValue(tmin);
    MPlug(thisMObject(), startFrame).setValue(wholeUnitsAsInt(tmin.value()));
    setExistWithoutOutConnections(true);
}
