/*
 * Groups fragments by rewiring the scene graph: they hang on a cluster node instead of directly on
 * the fracture node, or are put back. doIt parses the arguments, collects the objects, resets the
 * solvers and hands over to assignCluster or removeClusters. Both queue connection edits on the
 * one modifier and flush them in small batches through commitEdits. The stress nodes follow their
 * joints: assignCluster sorts the joints into a boundary and an inner list for moveStressNodes,
 * and removeClusters sends both groups back to the same fracture-node plug.
 */
#include "src/fracture/zykClusterCmd.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MArgDatabase.h"
#include "host/MDGModifier.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MItSelectionList.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureJointQueries.h"
#include "src/fracture/SceneStress.h"
#include "src/fracture/clusterFractureNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SolverLookup.h"
#include "src/solver/zykSolverNode.h"

#include <algorithm>

namespace {

const char* const kNameFlag = "-n";
const char* const kAssignFlag = "-as";
const char* const kRemoveFlag = "-rem";
const char* const kDefaultClusterName = "zykCluster0";
// A new cluster's threshold is the fracture body's times the single-precision
// value of 1.2, multiplied in double precision.
constexpr double kClusterThresholdFactor = static_cast<double>(1.2f);

// A fragment gathered for the new cluster.
struct Member {
    rigidBodyNode* node;
    HardBody* body;
};

}  // namespace

zykClusterCmd::~zykClusterCmd()
{
    // Either pointer is still null if doIt never ran or stopped early, and deleting null does
    // nothing.
    delete argData;
    delete modifier;
}

void* zykClusterCmd::creator()
{
    return new zykClusterCmd;
}

MSyntax zykClusterCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kNameFlag, "-name", MSyntax::kString);
    syntax.addFlag(kAssignFlag, "-assign");
    syntax.addFlag(kRemoveFlag, "-remove");
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus zykClusterCmd::doIt(const MArgList& args)
{
    MStatus parsed;
    // A second doIt on the same object would leak the previous database without this.
    delete argData;
    argData = new MArgDatabase(syntax(), args, &parsed);
    if (!parsed)
        return parsed;

    MString name;
    if (argData->isFlagSet(kNameFlag))
        argData->getFlagArgument(kNameFlag, 0, name);
    // An empty string given with -name counts as no name, so it also ends up as zykCluster0.
    if (name.length() == 0)
        name = kDefaultClusterName;

    objects.clear();
    argData->getObjects(objects);
    if (objects.isEmpty()) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    const bool assign = argData->isFlagSet(kAssignFlag);
    const bool remove = argData->isFlagSet(kRemoveFlag);
    if (!modifier)
        modifier = new MDGModifier;

    // The reset comes before the mode flags are acted on, so a call that fails further down has
    // still reset the solvers.
    if (!resetEverySolver()) {
        displayError("no zyk solver found, abort");
        return MS::kFailure;
    }
    // With both flags set, -assign wins and -remove is ignored.
    if (assign)
        return assignCluster(name);
    if (remove)
        return removeClusters();
    return MS::kFailure;
}

MStatus zykClusterCmd::assignCluster(const MString& name)
{
    MItSelectionList locators(objects, MFn::kPluginLocatorNode);
    if (locators.isDone()) {
        displayError("invalid selection, abort");
        return MS::kFailure;
    }

    // The fragments, in object order: dynamic bodies hanging on a
    // fracture-body node (not on a cluster), all of one fracture body.
    std::vector<Member> members;
    // Null until the first fragment is accepted; from then on it is the owner that each further
    // fragment must share.
    MObject fractureNode;
    for (; !locators.isDone(); locators.next()) {
        MObject item;
        locators.getDependNode(item);
        rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(item);
        if (!fragment)
            continue;
        HardBody* body = fragment->hardBody();
        if (!body || body->isStatic())
            continue;
        // A fragment that already belongs to a cluster has the cluster node as its owner here, so
        // the type test passes over it.
        const MObject owner = firstConnectedNode(MPlug(item, rigidBodyNode::fracture));
        if (owner.isNull() || MFnDependencyNode(owner).typeId() != FractureBodyNode::id)
            continue;
        // Gathering finishes before the first edit is queued, so stopping here leaves the
        // connections as they were.
        if (!fractureNode.isNull() && !(fractureNode == owner)) {
            displayError("fragments of more than one fracture body selected, abort");
            return MS::kFailure;
        }
        fractureNode = owner;
        members.push_back({fragment, body});
    }
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fractureNode);
    // Only accepted fragments count: three picked fragments of which two are static leave one
    // member, and the command stops.
    if (members.size() < 2 || !fracture) {
        displayError(fracture ? "not enough fragments to create a cluster, abort" : "fracture node not found, abort");
        return MS::kFailure;
    }

    MStatus created;
    const MObject cluster = modifier->createNode(clusterFractureNode::id, &created);
    if (cluster.isNull() || !created) {
        displayError("cannot create cluster, abort");
        return MS::kFailure;
    }
    modifier->renameNode(cluster, name);
    // Flushed now, so that the new node is in the graph before connections to it are queued.
    commitEdits();

    const MFnDependencyNode clusterFn(cluster);
    const MFnDependencyNode fractureFn(fractureNode);
    const MPlug clusterBodies = clusterFn.findPlug("rigidBodies");
    const MPlug fractureBodies = fractureFn.findPlug("rigidBodies");
    for (const Member& member : members) {
        MFnDependencyNode fragmentFn(member.node->thisMObject());
        // The lock is lifted around the rewiring and set afterwards on each member, whether or not
        // it was locked before or a connection was moved.
        fragmentFn.setLocked(false);
        const MPlug fragmentPlug(member.node->thisMObject(), rigidBodyNode::fracture);
        if (!firstConnectedNode(fragmentPlug).isNull()) {
            // An input plug holds one source, so the fracture node is disconnected before the
            // cluster is connected.
            modifier->disconnect(fractureBodies, fragmentPlug);
            modifier->connect(clusterBodies, fragmentPlug);
            commitEdits();
        }
        fragmentFn.setLocked(true);
    }
    // removeClusters finds its way back to the fracture node through this connection and skips a
    // cluster that lacks it.
    modifier->connect(fractureFn.findPlug("clusters"), clusterFn.findPlug("fracture"));
    commitEdits();

    // Boundary joints, each listed once from its end inside the cluster;
    // inner joints, each listed once from the earlier of its two ends.
    std::vector<DynamicStress*> boundary;
    std::vector<DynamicStress*> inner;
    // Without an engine body both lists stay empty, and the moveStressNodes calls below return at
    // once.
    if (FractureBody* engineBody = fracture->fractureBody) {
        std::vector<HardBody*> bodies;
        for (const Member& member : members)
            bodies.push_back(member.body);
        boundary = jointsLeaving(*engineBody, bodies);
        inner = jointsAmong(*engineBody, bodies);
    }
    moveStressNodes(boundary, fractureNode, clusterFn.findPlug("outstresses"));
    moveStressNodes(inner, fractureNode, clusterFn.findPlug("instresses"));

    double threshold = 0.0;
    fractureFn.findPlug("stressThreshold").getValue(threshold);
    // A fracture threshold of 100 gives about 120.000005 and not exactly 120, because the factor
    // is the widened single-precision 1.2.
    clusterFn.findPlug("stressThreshold").setValue(threshold * kClusterThresholdFactor);
    if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
        node->initClusterStresses();
    // The name is read back from the node because the host changes a requested name that is
    // already taken.
    setResult(clusterFn.name());
    return MS::kSuccess;
}

void zykClusterCmd::moveStressNodes(const std::vector<DynamicStress*>& joints, const MObject& fractureNode,
                                    const MPlug& to)
{
    const FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fractureNode);
    if (joints.empty() || !fracture)
        return;
    const MPlug stresses = MFnDependencyNode(fractureNode).findPlug("stresses");
    for (DynamicStress* joint : joints) {
        const SceneStress* stress = fracture->findStressNode(joint);
        if (!stress)
            continue;
        const MPlug stressPlug(stress->thisMObject(), SceneStress::fracture);
        if (!(firstConnectedNode(stressPlug) == fractureNode))
            continue;
        modifier->disconnect(stresses, stressPlug);
        modifier->connect(to, stressPlug);
        // One flush per joint, so an edit that fails costs only this joint's move.
        commitEdits();
    }
}

MStatus zykClusterCmd::removeClusters()
{
    // Switches undo recording off without emptying the undo queue. The matching call at the end
    // must be reached on every path, so the loop skips with continue and must not return.
    MGlobal::executeCommand("undoInfo -swf off", false, false);
    // The clusters are listed first because the loop below deletes nodes, which should not happen
    // while the selection is being walked.
    std::vector<MObject> clusters;
    for (MItSelectionList it(objects); !it.isDone(); it.next()) {
        MObject item;
        it.getDependNode(item);
        if (!item.isNull() && MFnDependencyNode(item).typeId() == clusterFractureNode::id)
            clusters.push_back(item);
    }
    for (const MObject& cluster : clusters) {
        const MFnDependencyNode clusterFn(cluster);
        const MObject fractureNode = firstConnectedNode(clusterFn.findPlug("fracture"));
        if (fractureNode.isNull())
            continue;
        // Called while the stress nodes still hang on the cluster; after the moves below its two
        // stress plugs no longer feed them.
        if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
            node->resetClusterStresses();
        const MFnDependencyNode fractureFn(fractureNode);
        // Every node the cluster plug feeds goes back to the fracture node's plug.
        const auto moveBack = [this, &clusterFn, &fractureFn](const char* clusterPlug, const char* fracturePlug) {
            const MPlug from = clusterFn.findPlug(clusterPlug);
            MPlugArray fed;
            if (from.isNull() || !from.connectedTo(fed, false, true))
                return;
            const MPlug to = fractureFn.findPlug(fracturePlug);
            // The array was filled before any edit, so disconnecting plugs does not disturb the
            // loop.
            for (unsigned i = 0; i < fed.length(); ++i) {
                modifier->disconnect(from, fed[i]);
                modifier->connect(to, fed[i]);
                commitEdits();
            }
        };
        moveBack("rigidBodies", "rigidBodies");
        moveBack("outstresses", "stresses");
        moveBack("instresses", "stresses");
        // The cluster goes last, once its fragments and stress nodes are wired to the fracture
        // node again.
        MGlobal::deleteNode(cluster);
    }
    MGlobal::executeCommand("undoInfo -swf on", false, false);
    return MS::kSuccess;
}

void zykClusterCmd::commitEdits()
{
    if (modifier->doIt())
        return;
    // The pointer changes here, so callers must use the member each time and not keep a copy
    // across a commit.
    delete modifier;
    modifier = new MDGModifier;
}
