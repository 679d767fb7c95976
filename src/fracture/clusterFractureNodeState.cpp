// The cluster node over time: the start state and rewind of its member
// fragments and stress nodes, and the engine joints of its stress nodes made
// again after a scene is opened.

#include "src/fracture/clusterFractureNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlugArray.h"
#include "host/MString.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/JointRebuild.h"
#include "src/fracture/LockedFragment.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"

namespace {

// Every fragment of the fracture body: those on its own `rigidBodies` plug,
// then the members of each of its clusters, in connection order.
std::vector<rigidBodyNode*> allFragmentsOf(const FractureBodyNode& owner)
{
    std::vector<rigidBodyNode*> out;
    MPlugArray fed;
    if (MPlug(owner.thisMObject(), FractureBodyNode::rigidBodies).connectedTo(fed, false, true))
        for (unsigned i = 0; i < fed.length(); ++i)
            if (rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(fed[i].node()))
                out.push_back(fragment);
    fed.clear();
    if (MPlug(owner.thisMObject(), FractureBodyNode::clusters).connectedTo(fed, false, true))
        for (unsigned i = 0; i < fed.length(); ++i)
            if (const clusterFractureNode* cluster = userNodeOf<clusterFractureNode>(fed[i].node()))
                for (rigidBodyNode* member : cluster->memberFragments())
                    out.push_back(member);
    return out;
}

// The joint's two ends as saved in the stress node.
struct SavedEnds {
    MString first;   // body1Name: the joint's first end (CNode)
    MString second;  // body2Name: its second end (PNode)
};

SavedEnds savedEndsOf(const SceneStress& stress)
{
    return {stress.getBody1Name(), stress.getBody2Name()};
}

// Whether the stress node is already bound to a joint of the owner: a second
// rebuild keeps that joint instead of making another between the same ends.
bool boundToOwner(const SceneStress& stress, const FractureBodyNode& owner)
{
    return stress.joint && stress.ownerNode == &owner;
}

}  // namespace

void clusterFractureNode::storeStartState(const MTime& time)
{
    for (rigidBodyNode* fragment : memberFragments())
        editLockedFragment(*fragment, [fragment, &time] { fragment->storeRestPosition(time); });
    for (const auto& list : {innerStresses(), boundaryStresses()})
        for (SceneStress* stress : list)
            stress->storeSnapshot();
}

void clusterFractureNode::resetToStartState()
{
    for (rigidBodyNode* fragment : memberFragments())
        editLockedFragment(*fragment, [fragment] { fragment->resetTransformToRest(); });
    for (const auto& list : {innerStresses(), boundaryStresses()})
        for (SceneStress* stress : list)
            stress->restoreSnapshot();
}

void clusterFractureNode::buildClusterJoints()
{
    FractureBodyNode* owner = fractureBodyNode();
    if (!owner || !owner->fractureBody)
        return;
    const std::vector<rigidBodyNode*> members = memberFragments();
    for (rigidBodyNode* member : members) {
        if (HardBody* body = member->hardBody()) {
            owner->fractureBody->addJointBody(body);
            member->fractureNode = owner;
        }
    }

    // A boundary joint's outer end may be a fragment of the fracture body
    // itself or of another of its clusters: two neighbouring clusters stay
    // joined.
    const std::vector<rigidBodyNode*> everyFragment = allFragmentsOf(*owner);
    const std::vector<SceneStress*> boundary = boundaryStresses();
    for (size_t i = 0; i < boundary.size(); ++i) {
        SceneStress& stress = *boundary[i];
        if (boundToOwner(stress, *owner))
            continue;
        const SavedEnds names = savedEndsOf(stress);
        rigidBodyNode* end1 = nullptr;
        rigidBodyNode* end2 = nullptr;
        for (rigidBodyNode* member : members) {
            const MString name = MFnDependencyNode(member->thisMObject()).name();
            if (name == names.first) {
                end1 = member;
                end2 = fragmentNamed(everyFragment, names.second);
                break;
            }
            if (name == names.second) {
                end2 = member;
                end1 = fragmentNamed(everyFragment, names.first);
                break;
            }
        }
        if (end1 && end2)
            rebuildStressJoint(stress, *owner, end1->hardBody(), end2->hardBody(), i);
    }

    const std::vector<SceneStress*> inner = innerStresses();
    for (size_t i = 0; i < inner.size(); ++i) {
        SceneStress& stress = *inner[i];
        if (boundToOwner(stress, *owner))
            continue;
        const SavedEnds names = savedEndsOf(stress);
        // Member fragments are shapes (DAG nodes), so every member qualifies.
        rigidBodyNode* end1 = fragmentNamed(members, names.first);
        rigidBodyNode* end2 = fragmentNamed(members, names.second);
        if (end1 && end2)
            rebuildStressJoint(stress, *owner, end1->hardBody(), end2->hardBody(), i);
    }

    // The engine body takes each joint once (a joint it holds is ignored);
    // a stress node without a joint is skipped. Without a world the engine
    // body takes the joint itself: it owns and frees every joint bound to it.
    for (const auto* list : {&inner, &boundary})
        for (SceneStress* stress : *list) {
            if (!stress->joint)
                continue;
            if (activeWorld)
                activeWorld->addJoint(stress->joint, owner->fractureBody);
            else
                owner->fractureBody->addJoint(stress->joint);
        }
}
