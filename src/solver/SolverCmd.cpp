/*
 * Makes sure the scene has a solver and then carries out one action on it. The first solver found
 * is used as it is, without being wired or sized again; otherwise one is built through the
 * modifier. The flags choose the action, with the report flag tested first, so it wins when both
 * are given.
 */
#include "src/solver/SolverCmd.h"

#include "host/MAnimControl.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "src/plugin/UserNode.h"
#include "src/solver/TimeCounts.h"
#include "src/solver/zykSolverNode.h"

namespace {

const char* const kReportFlag = "-rc";
const char* const kClearFlag = "-cac";

}  // namespace

void* SolverCmd::creator()
{
    return new SolverCmd;
}

MSyntax SolverCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kReportFlag, "-repportCollisions", MSyntax::kBoolean);
    syntax.addFlag(kClearFlag, "-clearAllcollisions");
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus SolverCmd::redoIt()
{
    const MObject existing = zykSolverNode::findFirst();
    if (!existing.isNull()) {
        act(existing);
        return MS::kSuccess;
    }
    const MObject solver = makeSolver();
    if (solver.isNull()) {
        displayError("cannot create the zyk solver");
        return MS::kFailure;
    }
    act(solver);
    // Reached only for a solver made by this call, so a solver that was already there keeps its
    // gravity setting.
    MGlobal::executeCommandOnIdle("zykSetGravityAxis");
    return MS::kSuccess;
}

MObject SolverCmd::makeSolver()
{
    MDagModifier& edits = modifier();
    MStatus st;
    const MObject solver = edits.createNode(zykSolverNode::id, MObject::kNullObj, &st);
    if (!st || solver.isNull())
        return MObject();
    // The node must exist before its plugs can be connected, so its creation is carried out before
    // the connection is queued.
    edits.doIt();

    MItDependencyNodes times(MFn::kTime);
    // A scene without a time node still gets its solver, only without this connection.
    if (!times.isDone()) {
        const MObject time = times.item();
        edits.connect(MFnDependencyNode(time).findPlug("outTime"), MPlug(solver, zykSolverNode::inTime));
        edits.doIt();
    }
    MObject evaluated;
    // The value is not used: reading the plug makes the host evaluate it.
    MPlug(solver, zykSolverNode::rigidBodies).getValue(evaluated);
    const double range = (MAnimControl::maxTime() - MAnimControl::minTime()).as(MTime::uiUnit());
    // The added 1 counts both end frames: a range from 1 to 24 gives 23 + 1 = 24.
    MPlug(solver, zykSolverNode::cacheSize).setValue(wholeUnitsAsInt(range + 1.0));
    bool sized = false;
    // This read must follow the write above, so that the evaluation sees the new cache size. The
    // value itself is dropped.
    MPlug(solver, zykSolverNode::ca_cacheSize).getValue(sized);
    return solver;
}

void SolverCmd::act(const MObject& solver)
{
    zykSolverNode* node = userNodeOf<zykSolverNode>(solver);
    const MArgDatabase& args = arguments();
    if (args.isFlagSet(kReportFlag)) {
        bool on = false;
        args.getFlagArgument(kReportFlag, 0, on);
        if (node)
            node->setReportCollisions(on);
        setResult(on ? "repport collisions enabled" : "repport collisions disabled");
    } else if (args.isFlagSet(kClearFlag)) {
        if (node)
            node->clearCollisions();
    } else {
        setResult(MFnDependencyNode(solver).name());
    }
}
