// Building a fracture-body node's engine body from its fragments: joint
// bodies with their shatter groups, joints between touching fragments, the
// box tree, one stress node per joint, strengths, the compound's mass, and
// the node's parameters pushed once more.

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "host/MDGModifier.h"
#include "host/MDagPath.h"
#include "host/MGlobal.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

namespace {

// The group id of a fragment that comes from no shatter.
constexpr int32_t kNoShatterGroup = -1;
// Percentage of secondary cracks a new fracture body starts with.
constexpr int kStartSecondaryCracks = 5;

// The shatter index of the shatter group holding the fragment's transform,
// or kNoShatterGroup.
int32_t shatterGroupOf(const rigidBodyNode& fragment)
{
    MDagPath path;
    if (!MDagPath::getAPathTo(fragment.thisMObject(), path))
        return kNoShatterGroup;
    // From the locator up to its transform, which is the path the shatter lookup works on.
    path.pop();
    MObject history;
    MDagPath group;
    if (!findVoronoiNodeOfPath(path, history, group))
        return kNoShatterGroup;
    const voronoiNode* node = userNodeOf<voronoiNode>(history);
    return node ? node->getIndex() : kNoShatterGroup;
}

}  // namespace

// The steps build on each other: bodies, joints, box tree, stress nodes, mass, world, parameters.
// A false return does not tell whether an engine body is left: without active joints it is
// released, but when initFromJointBodies() fails it stays. A caller must therefore test the return
// value as well as the pointer.
bool FractureBodyNode::buildFractureBody(bool nearest)
{
    if (!fractureBody)
        return false;
    const std::vector<rigidBodyNode*> connected = fragments();
    if (connected.empty())
        return false;

    for (rigidBodyNode* fragment : connected) {
        if (HardBody* existing = fragment->engineBody())
            existing->info.bodyId = fragment->serialNumber;
        HardBody* body = fragment->hardBody();
        if (!body)
            continue;
        // Every body is added and has its group id before buildJoints() runs on the whole set.
        fractureBody->addJointBody(body);
        body->setGroupID(shatterGroupOf(*fragment));
    }

    fractureBody->buildJoints(plugOf(distThreshold).asDouble(), nearest, false);
    // Fragments that received no joint leave the engine body; they stay
    // connected but are not owned.
    for (unsigned left = fractureBody->getNDisconectBodies(); left > 0; --left) {
        // The first loose body is asked for anew on each pass, so no cursor is held across a
        // removal. The count was taken once at the start; a null ends the loop early if the list
        // runs out sooner.
        HardBody* loose = fractureBody->getFirstDisconectBody();
        if (!loose)
            break;
        fractureBody->removeJointBody(loose);
    }

    for (size_t i = 0; i < connected.size(); ++i) {
        rigidBodyNode* fragment = connected[i];
        // Ownership is recorded only for fragments still in the engine body. FractureBodyCmd
        // relies on this: it disconnects and frees each connected fragment whose fractureNode is
        // not this node.
        if (!fractureBody->hasJointBody(fragment->engineBody()))
            continue;
        fragment->fractureNode = this;
        if (i == 0)
            fragment->isLeadFragment = true;
    }
    fractureBody->buildTreeMesh();

    // Happens for instance when the distance threshold is too small for the gaps between the
    // fragments. Nothing could hold the body together, so it is given up before any stress node is
    // made.
    if (fractureBody->getNActiveJoints() == 0) {
        releaseFractureBody();
        return false;
    }

    // Brought up to date first, because animatedGroup is tested on the next line.
    updateAnimatedFlag();
    if (animatedGroup)
        setAnimSource();

    // The joints first: making stress nodes touches the engine body, whose
    // joint cursor the walk would share.
    std::vector<DynamicStress*> joints;
    for (DynamicStress* j = fractureBody->getFirstActiveJoint(); j; j = fractureBody->getNextActiveJoint())
        joints.push_back(j);
    const double threshold = plugOf(stressThreshold).asDouble();
    // Each joint starts with the same strength, the node's stress threshold. The random and mass
    // parameters are applied further down, once the stress nodes exist.
    for (DynamicStress* joint : joints)
        createStressNode(joint, threshold);
    createStressColorSets();

    applyIntParam(plugOf(ca_randomThreshold), plugOf(randomThreshold).asInt());
    applyBoolParam(plugOf(ca_stress2mass), plugOf(stress2mass).asBool());

    // Must succeed before the mass is used below, for the secondary impacts and for the node's own
    // attribute.
    if (!fractureBody->initFromJointBodies())
        return false;

    const Mgc::MgcVector3 zero(0.0, 0.0, 0.0);
    // The body starts at rest; the node's initial velocity and spin are pushed by their triggers
    // near the end.
    fractureBody->setVelocity(zero);
    fractureBody->setAngularVelocity(zero);
    fractureBody->setSecImpactsParams(kStartSecondaryCracks, fractureBody->getMass());
    fractureBody->enableSecImpacts();
    storeStartState(MAnimControl::currentTime());
    addToWorld();

    const bool isStatic = fractureBody->isStatic();
    // The attribute follows the engine body here, not the other way round. First-hit activation is
    // switched on for a static body and left as it was for a dynamic one.
    plugOf(passive).setValue(isStatic);
    if (isStatic)
        plugOf(firstHitActive).setValue(short(1));
    pullTrigger(plugOf(ca_passive));
    pullTrigger(plugOf(ca_firstHit));
    applyBoolParam(plugOf(ca_enabled), plugOf(enabled).asBool());
    for (const MObject* trigger :
         {&ca_propStyle, &ca_initialVelocity, &ca_initialSpin, &ca_stressThreshold, &ca_torsion, &ca_forceFields,
          &ca_friction, &ca_bounciness, &ca_airdamping, &ca_angdamping})
        pullTrigger(plugOf(*trigger));
    // The engine's mass is written to the attribute before the trigger is pulled, so the push
    // carries the mass just computed and not an earlier value.
    plugOf(mass).setValue(fractureBody->getMass());
    pullTrigger(plugOf(ca_mass));
    deactivateSolverCache();
    return true;
}

// Makes the scene node that stands for one joint and ties the two together by pointer and number.
// Returns null when the node cannot be made, connected or found again. A null joint is accepted:
// the node then gets its number and properties but no body names, joint name or position.
SceneStress* FractureBodyNode::createStressNode(DynamicStress* joint, double forceStrenght)
{
    const MObject node = edits().createNode(SceneStress::id);
    if (node.isNull()) {
        MGlobal::displayError("fail creating stress node, abort");
        return nullptr;
    }
    const MPlug from = plugOf(stresses);
    const MPlug to(node, SceneStress::fracture);
    if (from.isNull() || to.isNull()) {
        MGlobal::displayError("fail connecting stress node, abort");
        return nullptr;
    }
    // Creation and connection wait in the same modifier and are committed together, before the
    // node's user object is looked up.
    edits().connect(from, to);
    commitEdits();

    SceneStress* stress = userNodeOf<SceneStress>(node);
    if (!stress)
        return nullptr;
    stress->joint = joint;
    // Joint and stress node share one number: with the counter at 7 both get 7 and the next pair
    // gets 8. A node that failed above uses up no number.
    const unsigned id = stressCounter++;
    if (joint)
        joint->setIndex(id);
    stress->stressId = static_cast<int>(id);

    if (joint) {
        // The ends are crossed over on purpose of the naming: getPNode() gives body 2 and
        // getCNode() gives body 1. Either may be null, and its name is then left unset.
        if (const PrivateHardBody* second = joint->getPNode())
            stress->setBody2Name(second->info.getName());
        if (const PrivateHardBody* first = joint->getCNode())
            stress->setBody1Name(first->info.getName());
        const Mgc::MgcVector3 p = joint->getWorldPosition();
        const float position[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        stress->setName(joint->getName());
        stress->setPosition(position);
    }

    stress->setBoolProperty("breakByForce", true);
    // The property is looked up by this exact spelling, which FBodyUpdateCmd uses too; changing it
    // means changing both.
    stress->setDoubleProperty("forceStrenght", forceStrenght);
    stress->setBoolProperty("enabled", true);
    stress->setBoolProperty("torsion", plugOf(torsion).asBool());
    stress->ownerNode = this;
    return stress;
}
