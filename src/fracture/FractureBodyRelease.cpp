// Releasing a fracture-body node: its clusters dissolved, its stress nodes
// deleted, the stress colouring taken off its fragments' meshes, the engine
// body freed; and every fragment or stress node that still points at the node
// let go, so that no pointer outlives the node or its engine body.

#include "src/fracture/FractureBodyNode.h"

#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "host/MDGModifier.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/SceneStress.h"
#include "src/fracture/StressColouring.h"
#include "src/fracture/clusterFractureNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"

#include <unordered_set>

namespace {

// The colour-set history the host keeps in front of a mesh: a per-vertex
// colour node fed by a colour-set creation node.
constexpr MFn::Type kVertexColourHistory = static_cast<MFn::Type>(722);
constexpr MFn::Type kColourSetHistory = static_cast<MFn::Type>(723);

// Every joint the fracture body (and its child bodies) owns.
void collectOwnedJoints(FractureBody& body, std::unordered_set<const DynamicStress*>& out)
{
    for (const FractureBody::JointList* list :
         {&body.activeJoints, &body.deactivatedJoints, &body.releasedJoints, &body.removedJoints})
        for (auto* node = list->sentinel->next; node; node = node->next)
            out.insert(node->value);
    for (auto* node = body.childFBodies.sentinel->next; node; node = node->next)
        if (node->value && node->value != &body)
            collectOwnedJoints(*node->value, out);
}

}  // namespace

void FractureBodyNode::releaseFractureBody()
{
    if constexpr (fractureline::kHasClusters)
        disconnectAll();
    deleteStressNodes();
    for (rigidBodyNode* fragment : fragments()) {
        removeStressColouring(fragment);
        commitEdits();
    }
    forgetStressNodes();
    if (fractureBody)
        ::releaseFractureBody(&fractureBody);
    forgetFragments();
    deactivateSolverCache();
}

void FractureBodyNode::removeStressColouring(rigidBodyNode* fragment)
{
    const MObject mesh = stressColourMesh(fragment->thisMObject());
    if (mesh.isNull())
        return;
    const MObject history = sourceNodeOf(MFnDependencyNode(mesh).findPlug("inMesh"));
    if (!history.isNull()) {
        if (history.apiType() == kVertexColourHistory) {
            const MObject creation = sourceNodeOf(MFnDependencyNode(history).findPlug("inputPolymesh"));
            if (!creation.isNull() && creation.apiType() == kColourSetHistory) {
                edits().deleteNode(creation);
                edits().deleteNode(history);
                return;
            }
        } else if (history.apiType() == kColourSetHistory) {
            edits().deleteNode(history);
            return;
        }
    }
    MFnMesh(mesh).deleteColorSet(kStressColourSet);
}

void FractureBodyNode::deleteStressNodes()
{
    for (SceneStress* stress : stressNodes()) {
        if (!stress)
            continue;
        // The node is going: it no longer stands for the joint, which the
        // engine body frees with itself, nor for this node.
        stress->ownerNode = nullptr;
        stress->joint = nullptr;
        // One at a time: a node that refuses (a locked one) keeps no other
        // from going.
        edits().deleteNode(stress->thisMObject());
        commitEdits();
    }
    frameBreakStresses.clear();
}

void FractureBodyNode::disconnectAll()
{
    MPlugArray fed;
    if (!plugOf(clusters).connectedTo(fed, false, true))
        return;
    for (unsigned i = 0; i < fed.length(); ++i) {
        const MObject cluster = fed[i].node();
        clusterFractureNode* clusterNode = userNodeOf<clusterFractureNode>(cluster);
        if (!clusterNode)
            continue;
        clusterNode->resetClusterStresses();
        const MFnDependencyNode clusterFn(cluster);
        // Each fragment, then each inner and each boundary stress node, goes
        // back from the cluster's plug to this node's.
        const auto moveBack = [this, &clusterFn](const char* clusterPlug, const MObject& ownPlug) {
            const MPlug from = clusterFn.findPlug(clusterPlug, true);
            MPlugArray members;
            if (from.isNull() || !from.connectedTo(members, false, true))
                return;
            for (unsigned k = 0; k < members.length(); ++k) {
                edits().disconnect(from, members[k]);
                edits().connect(plugOf(ownPlug), members[k]);
                commitEdits();
            }
        };
        moveBack("rigidBodies", rigidBodies);
        moveBack("instresses", stresses);
        moveBack("outstresses", stresses);
        edits().deleteNode(cluster);
        commitEdits();
    }
}

void FractureBodyNode::forgetStressNodes()
{
    std::unordered_set<const DynamicStress*> owned;
    if (fractureBody)
        collectOwnedJoints(*fractureBody, owned);
    for (SceneStress* stress : SceneStress::liveNodes()) {
        if (stress->ownerNode == this) {
            forgetFrameBreakStress(stress);
            stress->ownerNode = nullptr;
        }
        if (stress->joint && owned.count(stress->joint))
            stress->joint = nullptr;
    }
}

void FractureBodyNode::forgetFragments()
{
    std::vector<rigidBodyNode*> owned;
    for (rigidBodyNode* fragment : rigidBodyNode::liveNodes())
        if (fragment->fractureNode == this)
            owned.push_back(fragment);
    for (rigidBodyNode* fragment : owned) {
        fragment->fractureNode = nullptr;
        fragment->isLeadFragment = false;
        MFnDependencyNode(fragment->thisMObject()).setLocked(false);
        fragment->setParamsLocked(false);
    }
}
