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
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"

namespace {

// The engine index of the joint of the stress node at that place of a list,
// the rule the fracture-body node's own rebuild follows: the first two places
// swap, the others keep their number.
unsigned jointIndexAt(size_t place)
{
    if (place == 0)
        return 1;
    if (place == 1)
        return 0;
    return static_cast<unsigned>(place);
}

// The first fragment of the list whose node name is the name, or null.
rigidBodyNode* fragmentNamed(const std::vector<rigidBodyNode*>& fragments, const MString& name)
{
    for (rigidBodyNode* fragment : fragments)
        if (MFnDependencyNode(fragment->thisMObject()).name() == name)
            return fragment;
    return nullptr;
}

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

// A new engine joint for the stress node between the two fragments, bound to
// the stress node and given its saved properties; null (nothing made) when
// an end has no engine body or the engine cannot make the joint.
DynamicStress* rebuildJoint(SceneStress& stress, FractureBodyNode& owner, rigidBodyNode& end1, rigidBodyNode& end2,
                            size_t place)
{
    PrivateHardBody* first = asFragment(end1.hardBody());
    PrivateHardBody* second = asFragment(end2.hardBody());
    if (!first || !second)
        return nullptr;
    DynamicStress* joint = createDynamicStress();
    if (!joint)
        return nullptr;
    // A name longer than the joint holds is cut.
    joint->setName(stress.getName().asChar());
    joint->setIndex(jointIndexAt(place));
    float position[3];
    stress.getPosition(position);
    const Mgc::MgcVector3 point(static_cast<double>(position[0]), static_cast<double>(position[1]),
                                static_cast<double>(position[2]));
    // The first body given becomes the second end: end 1 is the first end.
    if (!joint->attach(point, 1, second, first)) {
        joint->reset();
        delete joint;
        return nullptr;
    }
    stress.ownerNode = &owner;
    stress.joint = joint;
    stress.reapplyProperties();
    owner.recordStressGroups(&stress);
    return joint;
}

// Whether the stress node is already bound to a joint of the owner: a second
// rebuild keeps that joint instead of making another between the same ends.
bool boundToOwner(const SceneStress& stress, const FractureBodyNode& owner)
{
    return stress.joint && stress.ownerNode == &owner;
}

}  // namespace

namespace {

// Runs the step on each fragment with its parameter plugs and the node
// unlocked, locking both again afterwards.
template <class Step>
void onEachUnlocked(const std::vector<rigidBodyNode*>& fragments, Step step)
{
    for (rigidBodyNode* fragment : fragments) {
        MFnDependencyNode node(fragment->thisMObject());
        fragment->setParamsLocked(false);
        node.setLocked(false);
        step(*fragment);
        fragment->setParamsLocked(true);
        node.setLocked(true);
    }
}

}  // namespace

void clusterFractureNode::storeStartState(const MTime& time)
{
    onEachUnlocked(memberFragments(), [&time](rigidBodyNode& fragment) { fragment.storeRestPosition(time); });
    for (const auto& list : {innerStresses(), boundaryStresses()})
        for (SceneStress* stress : list)
            stress->storeSnapshot();
}

void clusterFractureNode::resetToStartState()
{
    onEachUnlocked(memberFragments(), [](rigidBodyNode& fragment) { fragment.resetTransformToRest(); });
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
            rebuildJoint(stress, *owner, *end1, *end2, i);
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
            rebuildJoint(stress, *owner, *end1, *end2, i);
    }

    // The engine body takes each joint once (a joint it holds is ignored);
    // a stress node without a joint is skipped.
    if (!activeWorld)
        return;
    for (const auto* list : {&inner, &boundary})
        for (SceneStress* stress : *list)
            if (stress->joint)
                activeWorld->addJoint(stress->joint, owner->fractureBody);
}
