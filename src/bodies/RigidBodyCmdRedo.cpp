// "new_ZYKBody" at work: the objects and the solver checked, the time moved
// to the start of the playback range when something selected is animated,
// then the bodies made or updated (RigidBodyCmd.cpp).

#include "src/bodies/RigidBodyCmd.h"

MStatus RigidBodyCmd::redoIt()
{
    const Settings settings = readSettings();
    const MObject solver = objectsAndSolver("no zyk solver found, abort");
    if (solver.isNull())
        return MS::kFailure;
    rewindWhenObjectsAnimated();
    return makeBodies(solver, settings);
}
