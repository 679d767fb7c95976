// The fracture-body node's small queries and wrappers: the nodes on its
// plugs, its place in the world, joints switched through the engine body,
// the break-by-frame list, the animated group and its name.

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimUtil.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlugArray.h"
#include "host/MSelectionList.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"

#include <algorithm>

MString dependNodeName(const MPxNode* node)
{
    // A null node gives an empty string, so callers can ask without testing the pointer first.
    return node ? MFnDependencyNode(node->thisMObject()).name() : MString();
}

void pullTrigger(const MPlug& trigger)
{
    bool value = false;
    // The value read is thrown away. Asking for it is what makes the host run compute on a dirty
    // plug; a clean plug is answered from the data block and runs nothing.
    trigger.getValue(value);
}

std::vector<SceneStress*> FractureBodyNode::stressNodes(bool eitherDirection) const
{
    std::vector<SceneStress*> out;
    MPlugArray connected;
    // The second argument asks for plugs that feed `stresses`, the third for plugs it feeds. The
    // latter are gathered in both modes.
    if (!plugOf(stresses).connectedTo(connected, eitherDirection, true))
        return out;
    out.reserve(connected.length());
    // Entries are not filtered, so place i in the result is place i among the connections. Callers
    // must test each entry for null before using it.
    for (unsigned i = 0; i < connected.length(); ++i)
        out.push_back(userNodeOf<SceneStress>(connected[i].node()));
    return out;
}

std::vector<SceneStress*> FractureBodyNode::stressNodes() const
{
    return stressNodes(fractureline::kStressesEitherWay);
}

std::vector<rigidBodyNode*> FractureBodyNode::fragments() const
{
    std::vector<rigidBodyNode*> out;
    MPlugArray fed;
    if (!plugOf(rigidBodies).connectedTo(fed, false, true))
        return out;
    // Unlike stressNodes, this drops what is not a fragment, so a place in the result can be lower
    // than the place among the connections.
    for (unsigned i = 0; i < fed.length(); ++i)
        if (rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(fed[i].node()))
            out.push_back(fragment);
    return out;
}

void FractureBodyNode::addToWorld()
{
    if (!fractureBody)
        return;
    // Without an active world the body is not added, yet both attributes below are still written.
    if (activeWorld)
        activeWorld->addBody(fractureBody, 0);
    // Read after the add, so the attribute holds the index the body has once that step is done.
    plugOf(index).setValue(static_cast<int>(fractureBody->info.getIndex()));
    plugOf(enabled).setValue(true);
}

void FractureBodyNode::activateJoint(SceneStress* stress)
{
    if (fractureBody && stress)
        fractureBody->activateJoint(stress->joint);
}

void FractureBodyNode::deActivateJoint(SceneStress* stress)
{
    if (fractureBody && stress)
        fractureBody->deActivateJoint(stress->joint);
}

void FractureBodyNode::addFrameBreakStress(SceneStress* stress)
{
    if (!stress)
        return;
    // State and joint bit are set before the list is searched. A second call for a listed node
    // therefore sets them again, on whatever joint it now has, while the list keeps a single
    // entry.
    stress->breakByFrameState = true;
    if (stress->joint)
        stress->joint->enableBreakableByFrame();
    if (std::find(frameBreakStresses.begin(), frameBreakStresses.end(), stress) == frameBreakStresses.end())
        frameBreakStresses.push_back(stress);
}

void FractureBodyNode::removeFrameBreakStress(SceneStress* stress)
{
    if (!stress)
        return;
    const auto it = std::find(frameBreakStresses.begin(), frameBreakStresses.end(), stress);
    // A node that is not listed keeps its state and its joint's bit as they are.
    if (it == frameBreakStresses.end())
        return;
    frameBreakStresses.erase(it);
    stress->breakByFrameState = false;
    if (stress->joint)
        stress->joint->disableBreakableByFrame();
}

void FractureBodyNode::forgetFrameBreakStress(const SceneStress* stress)
{
    // Only addresses are compared and the pointer is never followed, so this works for a stress
    // node already being destroyed. An unlisted pointer leaves the list unchanged.
    frameBreakStresses.erase(std::remove(frameBreakStresses.begin(), frameBreakStresses.end(), stress),
                             frameBreakStresses.end());
}

double FractureBodyNode::getStressThreshold() const
{
    return plugOf(stressThreshold).asDouble();
}

bool FractureBodyNode::isEnabled() const
{
    return plugOf(enabled).asBool();
}

bool FractureBodyNode::hasRigidBodies() const
{
    MPlugArray fed;
    // Any outgoing connection counts, even one to a node that fragments() would skip.
    return plugOf(rigidBodies).connectedTo(fed, false, true);
}

unsigned FractureBodyNode::clusterCount() const
{
    MPlugArray fed;
    plugOf(clusters).connectedTo(fed, false, true);
    return fed.length();
}

SceneStress* FractureBodyNode::findStressNode(const DynamicStress* joint) const
{
    // Linear search over the connections, made afresh on each call. Null entries are stepped over.
    for (SceneStress* stress : stressNodes())
        if (stress && stress->joint == joint)
            return stress;
    return nullptr;
}

void FractureBodyNode::findStressBodies(const SceneStress* stress, MObject& body1, MObject& body2) const
{
    if (!stress)
        return;
    const MString first = stress->getBody1Name();
    const MString second = stress->getBody2Name();
    MPlugArray fed;
    plugOf(rigidBodies).connectedTo(fed, false, true);
    // Both objects should come in null: they are not cleared here, and the loop does not run if
    // both are already set. With stored names "a" and "b" and connections c, a, b, d, it stops
    // after b and never looks at d. A name that matches no connected node leaves its object null.
    for (unsigned i = 0; i < fed.length() && (body1.isNull() || body2.isNull()); ++i) {
        const MObject node = fed[i].node();
        const MString name = MFnDependencyNode(node).name();
        if (name == first)
            body1 = node;
        else if (name == second)
            body2 = node;
    }
}

void FractureBodyNode::recordStressGroups(SceneStress* stress) const
{
    if (!stress || !stress->joint)
        return;
    // The ends cross over: the joint's P node gives the second group and its C node the first. A
    // missing end leaves the number recorded earlier in place.
    if (const PrivateHardBody* second = stress->joint->getPNode())
        stress->secondEndTreeGroup = second->info.bodyId;
    if (const PrivateHardBody* first = stress->joint->getCNode())
        stress->firstEndTreeGroup = first->info.bodyId;
}

void FractureBodyNode::setName(const MString& name)
{
    MFnDependencyNode(thisMObject()).setName(name, false);
    // The engine name holds at most 255 characters; a longer one is cut.
    if (fractureBody)
        fractureBody->info.setName(name.asChar());
}

namespace {

// The animated group transform above the fragment (the topmost shatter group
// holding its transform, or that group's parent), or an invalid path.
MDagPath animatedGroupOf(const MObject& fragment)
{
    MDagPath path;
    if (fragment.isNull() || !MDagPath::getAPathTo(fragment, path))
        return MDagPath();
    // The path ends at the fragment's own node; one step up is its transform, where the search for
    // the group starts.
    path.pop();
    MDagPath group;
    if (!findShatterGroupRoot(path, group))
        return MDagPath();
    // The false argument keeps the host from looking at parents, so the parent gets its own test
    // below.
    if (MAnimUtil::isAnimated(group, false))
        return group;
    // The path itself moves up to the parent. A group at the top of the scene may have no usable
    // parent, hence the validity test before the path is used again.
    group.pop();
    if (group.isValid() && MAnimUtil::isAnimated(group, false))
        return group;
    return MDagPath();
}

}  // namespace

MObject FractureBodyNode::findAnimatedGroup() const
{
    MPlugArray fed;
    if (!plugOf(rigidBodies).connectedTo(fed, false, true) || fed.length() == 0)
        return MObject();
    // Only the first connected fragment is examined; its group stands for the whole body.
    const MDagPath group = animatedGroupOf(fed[0].node());
    return group.isValid() ? group.node() : MObject();
}

bool FractureBodyNode::isSelectedInScene() const
{
    // One line reads the input, the other its trigger (whose compute pushes
    // the input first).
    const bool isSelected =
        fractureline::kSelectionThroughTrigger ? plugOf(ca_selected).asBool() : plugOf(selected).asBool();
    if (!isSelected)
        return false;
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    for (MItSelectionList it(active, MFn::kPluginLocatorNode); !it.isDone(); it.next()) {
        MObject item;
        it.getDependNode(item);
        const rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(item);
        // The back pointer ties the locator to this node, so a selected fragment of another
        // fracture body does not count.
        if (fragment && fragment->fractureNode == this)
            return true;
    }
    return false;
}

bool FractureBodyNode::isAnimated(int mode) const
{
    // The parameters whose animation makes a cached run stale.
    constexpr int kAnimatedThresholds = 4;
    if (mode != kAnimatedThresholds)
        return false;
    // One animated parameter is enough, and the search ends at the first found.
    for (const MObject* attribute : {&propStyle, &randomThreshold, &stressThreshold})
        if (MAnimUtil::isAnimated(plugOf(*attribute), false))
            return true;
    return false;
}

bool FractureBodyNode::activatesAtFrame() const
{
    // firstHitActive: 0 off, 1 at the first hit, 2 at actFrame.
    return plugOf(firstHitActive).asShort() == 2;
}

int FractureBodyNode::getActFrame() const
{
    return plugOf(actFrame).asInt();
}

int FractureBodyNode::getBreakFrame() const
{
    return plugOf(breakFrame).asInt();
}

void FractureBodyNode::updateAnimatedFlag()
{
    // The flag is a copy taken now. Keys added to or removed from the group later do not show in
    // it until this is called again.
    animatedGroup = !findAnimatedGroup().isNull();
}
