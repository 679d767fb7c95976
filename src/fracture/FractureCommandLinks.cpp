/*
 * Helpers for commands that work on fracture nodes: they set up a command's object arguments,
 * create a node, rewind the time and follow connections between fragments, fracture nodes and
 * solvers. Lookups go through plugs and userNodeOf, and answer with null or an empty list when a
 * link is absent or leads to another node type. Callers therefore have to test the result before
 * using it.
 */
#include "src/fracture/FractureCommandLinks.h"

#include "host/MAnimControl.h"
#include "host/MDGModifier.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MSyntax.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

void takeObjects(MSyntax& syntax)
{
    // At least one object must be named in the command, since the current selection is not used in
    // its place.
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.useSelectionAsDefault(false);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
}

FractureBodyNode* createFractureNode(MDGModifier& modifier, const MString& name)
{
    const MObject node = modifier.createNode(FractureBodyNode::id);
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
    // Leaves before doIt, so the queued creation is not carried out.
    if (!fracture) {
        MPxCommand::displayError("unknow error, abort");
        return nullptr;
    }
    modifier.renameNode(node, name);
    // Carries out the creation and the renaming together; the modifier stays with the caller, who
    // can undo both through it.
    modifier.doIt();
    return fracture;
}

void moveTimeToStart(const char* warning)
{
    // Already at the start, the time is not set again and no warning appears.
    if (MAnimControl::currentTime() == MAnimControl::minTime())
        return;
    MAnimControl::setCurrentTime(MAnimControl::minTime());
    MPxCommand::displayWarning(warning);
}

std::vector<rigidBodyNode*> fragmentsFedBy(const MObject& node)
{
    std::vector<rigidBodyNode*> out;
    const MPlug plug = MFnDependencyNode(node).findPlug("rigidBodies");
    MPlugArray fed;
    if (plug.isNull() || !plug.connectedTo(fed, false, true))
        return out;
    for (unsigned i = 0; i < fed.length(); ++i)
        if (rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(fed[i]))
            out.push_back(fragment);
    return out;
}

FractureBodyNode* fractureNodeFeeding(const rigidBodyNode& fragment)
{
    MPlugArray sources;
    if (!MPlug(fragment.thisMObject(), rigidBodyNode::fracture).connectedTo(sources, true, false) ||
        sources.length() == 0)
        return nullptr;
    return userNodeOf<FractureBodyNode>(sources[0]);
}

// Accepts a null object and a node without a solver plug; both give null.
zykSolverNode* solverFeeding(const MObject& node)
{
    if (node.isNull())
        return nullptr;
    const MPlug plug = MFnDependencyNode(node).findPlug("solver");
    MPlugArray sources;
    if (plug.isNull() || !plug.connectedTo(sources, true, false) || sources.length() == 0)
        return nullptr;
    return userNodeOf<zykSolverNode>(sources[0]);
}

rigidBodyNode* rigidBodyAt(const MSelectionList& list, unsigned index)
{
    MObject node;
    if (!list.getDependNode(index, node))
        return nullptr;
    return userNodeOf<rigidBodyNode>(node);
}

FractureBodyNode* fractureNodeAt(const MSelectionList& list, unsigned index)
{
    MObject node;
    if (!list.getDependNode(index, node))
        return nullptr;
    return userNodeOf<FractureBodyNode>(node);
}

// Clears the fragment's locks and its link to the fracture node, as forgetFragments does, and then
// enables it. Plug connections are not touched here.
void freeFragment(rigidBodyNode& fragment)
{
    MFnDependencyNode(fragment.thisMObject()).setLocked(false);
    fragment.setParamsLocked(false);
    fragment.fractureNode = nullptr;
    fragment.isLeadFragment = false;
    fragment.enable();
}
