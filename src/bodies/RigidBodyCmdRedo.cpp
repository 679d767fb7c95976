// "new_ZYKBody" at work: the objects and the solver checked, the time moved
// to the start of the playback range when something selected is animated,
// then the bodies made or updated (RigidBodyCmd.cpp).

#include "src/bodies/RigidBodyCmd.h"

#include "host/MAnimControl.h"
#include "host/MAnimUtil.h"
#include "src/solver/SolverLookup.h"

MStatus RigidBodyCmd::redoIt()
{
    const Settings settings = readSettings();
    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    modifier();
    const MObject solver = lastSolverInScene();
    if (solver.isNull()) {
        displayError("no zyk solver found, abort");
        return MS::kFailure;
    }
    if (MAnimControl::currentTime() != MAnimControl::minTime() && MAnimUtil::isAnimated(objects(), true)) {
        MAnimControl::setCurrentTime(MAnimControl::minTime());
        displayWarning(" time set to start frame becouse animated object selected");
    }
    return makeBodies(solver, settings);
}
