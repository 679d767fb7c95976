// "new_ZYKBody" at work: the objects and the solver checked, the time moved
// to the solver's "startTime" whenever it stands elsewhere (animated or
// not), then the bodies made or updated (RigidBodyCmd.cpp).

#include "src/bodies/RigidBodyCmd.h"

#include "host/MAnimControl.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"

MStatus RigidBodyCmd::redoIt()
{
    const Settings settings = readSettings();
    const MObject solver = objectsAndSolver("no zyk solver found");
    if (solver.isNull())
        return MS::kFailure;
    const MPlug startTime = MFnDependencyNode(solver).findPlug("startTime");
    if (!startTime.isNull()) {
        const MTime start = startTime.asMTime();
        if (MAnimControl::currentTime() != start) {
            MAnimControl::setCurrentTime(start);
            displayWarning(" time set to start frame");
        }
    }
    return makeBodies(solver, settings);
}
