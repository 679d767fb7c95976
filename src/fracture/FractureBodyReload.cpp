// The rebuild of a fracture-body node's engine body after a scene was opened:
// the saved connections and stress nodes are all that is left of it. The
// fragments become joint bodies again, each stress node gets a new joint
// between the two fragments it names, the joints reach the engine body in the
// order of their indices, and the node's parameters are pushed once more
// without touching the strengths the stress nodes stored.

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureClusterCalls.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/JointRebuild.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

namespace {

// The group id of a fragment whose shatter history has no node of ours.
constexpr int32_t kGroupWithoutHistory = -1;
// Percentage of secondary cracks a rebuilt fracture body starts with.
constexpr int kReloadSecondaryCracks = 5;

// The shatter group of the fragment's transform decides the body's group
// id; a fragment in no shatter group keeps the one it has.
void restoreGroupId(const rigidBodyNode& fragment, HardBody& body)
{
    MDagPath path;
    if (!MDagPath::getAPathTo(fragment.thisMObject(), path))
        return;
    path.pop();
    MObject history;
    MDagPath group;
    if (!findVoronoiNodeOfPath(path, history, group))
        return;
    const voronoiNode* node = userNodeOf<voronoiNode>(history);
    body.setGroupID(node ? node->getIndex() : kGroupWithoutHistory);
}

}  // namespace

void FractureBodyNode::rebuildAfterLoad()
{
    if (!fractureBody)
        return;
    fractureBody->clearLists();

    const bool makeDynamic = plugOf(doTrans).asBool();
    const std::vector<rigidBodyNode*> connected = fragments();
    for (size_t i = 0; i < connected.size(); ++i) {
        rigidBodyNode* fragment = connected[i];
        MFnDependencyNode fn(fragment->thisMObject());
        const auto releasePassive = [&] {
            fragment->setParamsLocked(false);
            fn.setLocked(false);
            MPlug(fragment->thisMObject(), rigidBodyNode::passive).setValue(0);
            pullTrigger(MPlug(fragment->thisMObject(), rigidBodyNode::ca_activeState));
            fragment->setParamsLocked(true);
            fn.setLocked(true);
        };
        if (makeDynamic && i == 0)
            releasePassive();
        HardBody* body = fragment->hardBody();
        if (!body)
            continue;
        if (makeDynamic && i > 0)
            releasePassive();
        fractureBody->addJointBody(body);
        fragment->fractureNode = this;
        if (i == 0)
            fragment->isLeadFragment = true;
        restoreGroupId(*fragment, *body);
    }

    pullTrigger(plugOf(ca_index));
    // The engine name holds at most 255 characters; a longer one is cut.
    fractureBody->info.setName(dependNodeName(this).asChar());

    const std::vector<SceneStress*> saved = stressNodes();
    if constexpr (fractureline::kReloadHoldsStressCounter)
        stressCounter = static_cast<unsigned>(saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        SceneStress* stress = saved[i];
        if (!stress)
            continue;
        const rigidBodyNode* first = fragmentNamed(connected, stress->getBody1Name());
        const rigidBodyNode* second = fragmentNamed(connected, stress->getBody2Name());
        // A stress node naming a fragment that is gone keeps no joint.
        rebuildStressJoint(*stress, *this, first ? first->engineBody() : nullptr,
                           second ? second->engineBody() : nullptr, i);
    }

    for (const MObject& cluster : clusterNodes())
        clusterBuildJoints(cluster);
    const auto addJointAt = [&](size_t position) {
        DynamicStress* joint = saved[position] ? saved[position]->joint : nullptr;
        if (!joint)
            return;
        // Without a world the engine body takes the joint itself: it owns
        // and frees every joint bound to it.
        if (activeWorld)
            activeWorld->addJoint(joint, fractureBody);
        else
            fractureBody->addJoint(joint);
    };
    // In list order, as the body was built: the order the joints reach the
    // engine body is the order of its fragments, and so of its mass sums.
    for (size_t i = 0; i < saved.size(); ++i)
        addJointAt(i);

    updateAnimatedFlag();
    if (animatedGroup)
        setAnimSource();

    fractureBody->buildTreeMesh();
    if (fractureBody->initFromJointBodies()) {
        fractureBody->setSecImpactsParams(kReloadSecondaryCracks, fractureBody->getMass());
        fractureBody->enableSecImpacts();
        storeStartState(MAnimControl::currentTime());
        resetToStartState();
        addToWorld();
    }

    // With the counter at 0 the parameter pushes leave the stress nodes'
    // stored strengths alone (in the line that holds it there).
    const unsigned kept = stressCounter;
    if constexpr (fractureline::kReloadHoldsStressCounter)
        stressCounter = 0;
    const MFnDependencyNode self(thisMObject());
    for (const char* trigger : fractureline::kReloadTriggers)
        pullTrigger(self.findPlug(trigger, true));
    stressCounter = kept;
}
