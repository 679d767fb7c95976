/*
 * Deletes the selected fracture nodes and either re-enables their fragments or, with the delete
 * flag, deletes those too. redoIt checks the selection and, where the line asks for it, resets the
 * solvers before anything is deleted. It then resolves all the nodes and passes them one by one to
 * deleteFractureBody, which lists the fragments, removes the fracture node and only then treats
 * the fragments.
 */
#include "src/fracture/FBodyDeleteCmd.h"

#include "engine/bodies/HardBody.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SolverLookup.h"
#include "src/solver/zykSolverNode.h"

#include <vector>

namespace {

const char* const kDeleteBodiesFlag = "-db";

}  // namespace

void* FBodyDeleteCmd::creator()
{
    return new FBodyDeleteCmd;
}

MSyntax FBodyDeleteCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kDeleteBodiesFlag, "-deleteBodies");
    takeObjects(syntax);
    return syntax;
}

MStatus FBodyDeleteCmd::redoIt()
{
    const bool deleteBodies = arguments().isFlagSet(kDeleteBodiesFlag);
    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    if constexpr (fractureline::kDeleteResetsSolvers) {
        if (!resetEverySolver()) {
            displayError("no zyk solver found, abort");
            return MS::kFailure;
        }
    }

    // Undo recording is suspended without flushing the queue, so these deletions are not recorded;
    // both error returns come earlier and so cannot leave it off.
    MGlobal::executeCommand("undoInfo -swf off");
    // The nodes are looked up first: deleting one must not change what the
    // next entry of the list stands for.
    std::vector<FractureBodyNode*> selected;
    for (unsigned i = 0; i < objects().length(); ++i)
        if (FractureBodyNode* fracture = fractureNodeAt(objects(), i))
            selected.push_back(fracture);
    for (FractureBodyNode* fracture : selected)
        deleteFractureBody(*fracture, deleteBodies);
    MGlobal::executeCommand("undoInfo -swf on");
    return MS::kSuccess;
}

void FBodyDeleteCmd::deleteFractureBody(FractureBodyNode& fracture, bool deleteBodies)
{
    if constexpr (fractureline::kHasClusters)
        fracture.disconnectAll();
    // The fragments are looked up from the node's object, so this has to precede its deletion.
    const std::vector<rigidBodyNode*> fragments = fragmentsFedBy(fracture.thisMObject());
    fracture.releaseFractureBody();
    MGlobal::deleteNode(fracture.thisMObject());

    std::vector<MObject> doomed;
    for (rigidBodyNode* fragment : fragments) {
        const MObject node = fragment->thisMObject();
        MFnDependencyNode(node).setLocked(false);
        // The fracture node is already deleted at this point, so the fragment's pointer to it must
        // be cleared.
        fragment->fractureNode = nullptr;
        fragment->isLeadFragment = false;
        fragment->setParamsLocked(false);
        if (fragment->isFirstHitActive() && fragment->engineBody()) {
            fragment->setMotionType(1, false);
            fragment->engineBody()->enableFirstHit();
        }
        if (deleteBodies)
            doomed.push_back(node);
        else
            fragment->enable();
    }
    // Deletion waits until the loop above is over, so no fragment pointer is used after its node
    // has gone.
    for (const MObject& node : doomed)
        MGlobal::deleteNode(node);
    if constexpr (fractureline::kDeleteResetsSolvers)
        MGlobal::executeCommandOnIdle("updateZykAdvancedFracturesPanel");
    // Run on idle, the panel refresh comes after the command's deletions.
    MGlobal::executeCommandOnIdle("updateZykManagePanel");
}
