// Fragments leaving a fracture-body node or moving to another one, and the
// wiring of single stress nodes: a stress node bound to this node has its
// joint in this node's engine body and hangs on `stresses`.

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MDGModifier.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlugArray.h"
#include "host/MSelectionList.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"

#include <utility>

namespace {

bool hasEnd(const DynamicStress* joint, const HardBody* body)
{
    return joint && body &&
           (static_cast<const HardBody*>(joint->getCNode()) == body ||
            static_cast<const HardBody*>(joint->getPNode()) == body);
}

// Whether `source` feeds `destination`.
bool plugFeeds(const MPlug& source, const MPlug& destination)
{
    MPlugArray sources;
    if (destination.isNull() || !destination.connectedTo(sources, true, false))
        return false;
    for (unsigned i = 0; i < sources.length(); ++i)
        if (sources[i] == source)
            return true;
    return false;
}

}  // namespace

void FractureBodyNode::detachRigidBody(rigidBodyNode* fragment, bool removeColours)
{
    if (!fragment)
        return;
    HardBody* body = fragment->engineBody();
    if (fractureBody && body) {
        const bool heldHere = fractureBody->hasJointBody(body);
        // After a split the fragment may belong to a child fracture body,
        // which must not keep it either: the engine looks there too.
        fractureBody->removeJointBody(body);
        // The box tree holds the fragments' bodies: it must not keep one that
        // its node may free from now on.
        if (heldHere)
            fractureBody->buildTreeMesh();
    }

    // One pass over the stress nodes at most: a node whose disconnection
    // failed is not found again and again.
    for (size_t pass = stressNodes().size(); pass > 0; --pass) {
        const std::vector<SceneStress*> connected = stressNodes();
        int found = -1;
        for (size_t i = 0; i < connected.size() && found < 0; ++i)
            if (connected[i] && hasEnd(connected[i]->joint, body))
                found = static_cast<int>(i);
        if (found < 0)
            break;
        deleteStressNode(found);
    }

    if (removeColours)
        removeStressColouring(fragment);
    const MPlug fracture(fragment->thisMObject(), rigidBodyNode::fracture);
    if (plugFeeds(plugOf(rigidBodies), fracture))
        edits().disconnect(plugOf(rigidBodies), fracture);
    commitEdits();

    MFnDependencyNode(fragment->thisMObject()).setLocked(false);
    fragment->setParamsLocked(false);
    fragment->fractureNode = nullptr;
    fragment->isLeadFragment = false;
}

void FractureBodyNode::deleteStressNode(int index)
{
    const std::vector<SceneStress*> connected = stressNodes();
    if (index < 0 || static_cast<size_t>(index) >= connected.size())
        return;
    SceneStress* stress = connected[static_cast<size_t>(index)];
    if (!stress)
        return;
    if (stress->joint && activeWorld)
        activeWorld->removeJoint(stress->joint, fractureBody);
    forgetFrameBreakStress(stress);
    stress->ownerNode = nullptr;
    // The joint stays with the engine body, which frees it: the orphaned
    // node must not keep it.
    stress->joint = nullptr;
    const MPlug fracture(stress->thisMObject(), SceneStress::fracture);
    if (plugFeeds(plugOf(stresses), fracture)) {
        edits().disconnect(plugOf(stresses), fracture);
        commitEdits();
    }
}

void FractureBodyNode::disconnectStressNode(SceneStress* stress)
{
    if (!stress)
        return;
    if (stress->joint && activeWorld)
        activeWorld->removeJoint(stress->joint, fractureBody);
    if (stress->ownerNode)
        stress->ownerNode->forgetFrameBreakStress(stress);
    stress->ownerNode = nullptr;

    const std::vector<SceneStress*> before = stressNodes();
    if (before.empty())
        return;
    const MPlug fracture(stress->thisMObject(), SceneStress::fracture);
    if (plugFeeds(plugOf(stresses), fracture)) {
        edits().disconnect(plugOf(stresses), fracture);
        commitEdits();
    }
    if (!stress->joint)
        return;
    // Joints are numbered by their node's place on `stresses` as it was.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] && before[i]->joint)
            before[i]->joint->setIndex(static_cast<unsigned>(i));
}

void FractureBodyNode::connectStressNode(SceneStress* stress)
{
    if (!stress)
        return;
    if (stress->joint && fractureBody && activeWorld)
        activeWorld->addJoint(stress->joint, fractureBody);
    stress->ownerNode = this;
    // A node that breaks by frame joins its new owner's list.
    if (stress->breakByFrameState)
        addFrameBreakStress(stress);
    const MPlug from = plugOf(stresses);
    const MPlug to(stress->thisMObject(), SceneStress::fracture);
    if (from.isNull() || to.isNull() || to.isDestination())
        return;
    edits().connect(from, to);
    commitEdits();
}

bool FractureBodyNode::takeOverBodies(const MSelectionList& selection, FractureBodyNode* source, bool detach)
{
    if (!fractureBody || !source || source == this)
        return false;

    std::vector<rigidBodyNode*> selected;
    for (unsigned i = 0; i < selection.length(); ++i) {
        MObject node;
        selection.getDependNode(i, node);
        rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(node);
        if (!fragment || !fragment->engineBody())
            continue;
        fractureBody->addJointBody(fragment->engineBody());
        selected.push_back(fragment);
    }

    // The joints with both ends selected, each once, before any moves: moving
    // one changes the joint lists being walked.
    std::vector<DynamicStress*> inner;
    for (size_t k = 0; k < selected.size(); ++k) {
        HardBody* body = selected[k]->engineBody();
        for (DynamicStress* j = fractureBody->getFirstBodyJoint(body); j; j = fractureBody->getNextBodyJoint(body))
            for (size_t m = k + 1; m < selected.size(); ++m)
                if (hasEnd(j, selected[m]->engineBody())) {
                    inner.push_back(j);
                    break;
                }
    }
    for (DynamicStress* joint : inner) {
        SceneStress* stress = source->findStressNode(joint);
        if (!stress)
            continue;
        source->disconnectStressNode(stress);
        // The source's engine body keeps the joint it let go of and frees it
        // with its lists; this body takes a copy of its own.
        DynamicStress* own = createDynamicStress();
        if (own)
            *own = *joint;
        stress->joint = own;
        connectStressNode(stress);
    }

    if (detach) {
        for (rigidBodyNode* fragment : selected) {
            source->detachRigidBody(fragment, false);
            fragment->fractureNode = this;
        }
        if (!selected.empty())
            selected.front()->isLeadFragment = true;
    }

    fractureBody->collectJointBodies(fractureBody->activeJoints);
    if (source->fractureBody)
        source->fractureBody->rebuild();
    fractureBody->buildTreeMesh();

    const double threshold = source->getStressThreshold();
    plugOf(stressThreshold).setValue(threshold);
    plugOf(randomThreshold).setValue(MPlug(source->thisMObject(), randomThreshold).asInt());
    fractureBody->setGlobalStressThreshold(threshold);
    resetAllStresses();

    if (!fractureBody->initFromJointBodies())
        return false;
    const Mgc::MgcVector3 zero(0.0, 0.0, 0.0);
    fractureBody->setVelocity(zero);
    fractureBody->setAngularVelocity(zero);
    storeStartState(MAnimControl::currentTime());
    addToWorld();
    applyBoolParam(plugOf(ca_enabled), plugOf(enabled).asBool());
    plugOf(mass).setValue(fractureBody->getMass());
    return true;
}

void FractureBodyNode::resetAllStresses()
{
    for (SceneStress* stress : std::exchange(frameBreakStresses, {})) {
        MFnDependencyNode(stress->thisMObject()).findPlug("breakByFrame").setValue(false);
        stress->breakByFrameState = false;
        if (stress->joint)
            stress->joint->disableBreakableByFrame();
    }
    frameBreakStresses.clear();

    const double threshold = getStressThreshold();
    for (SceneStress* stress : stressNodes()) {
        if (!stress)
            continue;
        stress->setDoubleProperty("breakEnergy", 0.0);
        stress->setDoubleProperty("forceStrenght", threshold);
        stress->setBoolProperty("enabled", true);
        stress->setBoolProperty("torsion", true);
        stress->setBoolProperty("breakByForce", true);
    }
    applyIntParam(plugOf(ca_randomThreshold), plugOf(randomThreshold).asInt());
    applyBoolParam(plugOf(ca_stress2mass), plugOf(stress2mass).asBool());
}
