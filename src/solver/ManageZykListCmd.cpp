/*
 * Passes each rigid body among the command's objects to the solver node, to be added or removed.
 * The objects are read and the solver is looked up before the loop, so a failure of either leaves
 * the world as it was.
 */
#include "src/solver/ManageZykListCmd.h"

#include "host/MArgDatabase.h"
#include "host/MFnDependencyNode.h"
#include "host/MItSelectionList.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SolverLookup.h"
#include "src/solver/zykSolverNode.h"

namespace {

const char* const kAddFlag = "-add";

}  // namespace

void* ManageZykListCmd::creator()
{
    return new ManageZykListCmd;
}

MSyntax ManageZykListCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kAddFlag, "-additems", MSyntax::kBoolean);
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus ManageZykListCmd::doIt(const MArgList& args)
{
    const MArgDatabase db(syntax(), args);
    bool add = false;
    if (db.isFlagSet(kAddFlag))
        db.getFlagArgument(kAddFlag, 0, add);

    // The list is a member, so it is emptied before the objects of this call are read into it.
    m_list.clear();
    db.getObjects(m_list);
    if (m_list.length() == 0) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    zykSolverNode* solver = userNodeOf<zykSolverNode>(solverNamedFirst());
    if (!solver) {
        displayError("no ZYK solver found");
        return MS::kFailure;
    }
    for (MItSelectionList it(m_list, MFn::kPluginLocatorNode); !it.isDone(); it.next()) {
        MObject node;
        it.getDependNode(node);
        // Other plug-in locators get through the iterator's filter too. They are skipped without
        // an error, so a selection without a rigid body still succeeds.
        if (MFnDependencyNode(node).typeId() != rigidBodyNode::id)
            continue;
        if (add)
            solver->addRigidBody(node);
        else
            solver->removeRigidBody(node);
    }
    return MS::kSuccess;
}
