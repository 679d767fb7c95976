// The fracture-body node's parameter pushes: each branch takes one trigger's
// parameter group into the engine fracture body and, for the strength
// parameters, into the stress nodes (the rules of StressStrengths.h).

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/MSelectionList.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/SceneStress.h"
#include "src/fracture/StressStrengths.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

namespace {

// Linear and angular damping are pushed scaled by this single-precision factor.
constexpr double kFractureDampingScale = static_cast<double>(0.1f);

// The first rigid-body node the plug feeds, or null.
rigidBodyNode* firstFedRigidBody(const MPlug& plug)
{
    MPlugArray fed;
    // The plug is asked only for what it feeds, not for what drives it. Fed nodes of other types
    // are passed over in the loop below.
    if (!plug.connectedTo(fed, false, true))
        return nullptr;
    for (unsigned i = 0; i < fed.length(); ++i)
        if (rigidBodyNode* node = userNodeOf<rigidBodyNode>(fed[i].node()))
            return node;
    return nullptr;
}

// Whether the strength passes run: always in a line that does not count its
// stress nodes for them, else while the node has made some.
bool strengthPassesRun(unsigned stressCounter)
{
    return !fractureline::kStrengthPassesNeedCounter || stressCounter != 0;
}

// The joint's two ends, both present.
bool hasBothEnds(const DynamicStress* joint)
{
    return joint && joint->getCNode() && joint->getPNode();
}

// Reads the joint and both its ends untested, so hasBothEnds has to be checked first.
bool hasStaticEnd(const DynamicStress* joint)
{
    return joint->getCNode()->isStatic() || joint->getPNode()->isStatic();
}

}  // namespace

void FractureBodyNode::deactivateSolverCache()
{
    if (zykSolverNode* solverNode = connectedSolver(plugOf(solver)))
        solverNode->deactivateCachedMode();
}

void FractureBodyNode::applyDoubleParam(const MPlug& plug, double value)
{
    // The threshold is handled ahead of the null check because the stress nodes carry it too:
    // their strengths are updated even while there is no engine body. The parameters further down
    // live in the engine body alone.
    if (plug == ca_stressThreshold) {
        if (fractureBody)
            fractureBody->setGlobalStressThreshold(value);
        if (strengthPassesRun(stressCounter))
            applyThresholdToStresses(value);
        return;
    }
    if (!fractureBody)
        return;
    if (plug == ca_mass) {
        // Converted to the precision the line's engine takes a mass in.
        fractureBody->setMass(value);
        // The inverse mass goes into the body's stored initial state as well, just as
        // applyInitialMotion stores the velocity and the spin it sets.
        fractureBody->storeInitialState(HardBody::StoreInvMass);
    } else if (plug == ca_friction) {
        fractureBody->setFrictionCoeff(value);
    } else if (plug == ca_bounciness) {
        fractureBody->setRestitutionCoeff(value);
    } else if (plug == ca_airdamping) {
        // A damping of 0.5 on the node reaches the engine as about 0.05.
        fractureBody->setAirDampingCoeff(value * kFractureDampingScale);
    } else if (plug == ca_angdamping) {
        fractureBody->setAirDampingCoeff2(value * kFractureDampingScale);
    }
}

// Derives each strength from the threshold, from whether an end is static and from whether both
// ends share a group id. A stress node without a joint, or whose joint lacks an end, keeps the
// strength it has.
void FractureBodyNode::applyThresholdToStresses(double threshold)
{
    for (SceneStress* stress : stressNodes(true)) {
        if (!stress || !hasBothEnds(stress->joint))
            continue;
        const DynamicStress* joint = stress->joint;
        const bool sameGroup = joint->getCNode()->getGroupID() == joint->getPNode()->getGroupID();
        // The property name must stay spelled exactly like this: setStressToMass reads back under
        // the same name what the two threshold passes write.
        stress->setDoubleProperty("forceStrenght", strengthForThreshold(threshold, hasStaticEnd(joint), sameGroup));
    }
}

// Differs from applyThresholdToStresses in also comparing the body ids of the two ends.
// applyIntParam runs it only after assignTreeGroups, so the ids and groups are compared as that
// call leaves them.
void FractureBodyNode::applyTreeGroupsToStresses(double threshold)
{
    for (SceneStress* stress : stressNodes()) {
        if (!stress || !hasBothEnds(stress->joint))
            continue;
        const DynamicStress* joint = stress->joint;
        const bool sameSubtree = joint->getCNode()->info.bodyId == joint->getPNode()->info.bodyId;
        const bool sameGroup = joint->getCNode()->getGroupID() == joint->getPNode()->getGroupID();
        stress->setDoubleProperty("forceStrenght",
                                  strengthForTreeGroups(threshold, hasStaticEnd(joint), sameSubtree, sameGroup));
    }
}

void FractureBodyNode::applyInitialMotion(const MPlug& plug, const float (&vector)[3])
{
    if (!fractureBody)
        return;
    const Mgc::MgcVector3 v(vector[0], vector[1], vector[2]);
    if (plug == ca_initialVelocity) {
        fractureBody->setVelocity(v);
        // Setting the velocity changes the current motion only; this second call puts it into the
        // stored initial state. The spin below follows the same pattern.
        fractureBody->storeInitialState(HardBody::StoreVelocity);
    } else if (plug == ca_initialSpin) {
        fractureBody->setAngularVelocity(v);
        fractureBody->storeInitialState(HardBody::StoreSpin);
    }
}

void FractureBodyNode::applyIntParam(const MPlug& plug, int value)
{
    if (plug == ca_randomThreshold) {
        // Kept before the null check, so the node remembers the percentage even when there is no
        // engine body to regroup.
        randomPercent = randomPercentOf(value);
        if (!fractureBody)
            return;
        // The level depends on the current tree depth, so it is worked out afresh on each push. It
        // is a plain variable because assignTreeGroups takes it by non-const address.
        unsigned level = treeGroupLevel(fractureBody->getTreeDepth(), randomPercent);
        // The pushed value is the random setting, not the threshold, which therefore has to be
        // read from its own plug.
        const double threshold = plugOf(stressThreshold).asDouble();
        fractureBody->assignTreeGroups(&level);
        if (strengthPassesRun(stressCounter)) {
            applyTreeGroupsToStresses(threshold);
            // Colours are refreshed after the strengths have been rewritten, and only while their
            // display is switched on.
            if (plugOf(displayStressses).asBool())
                refreshStressColors();
        }
    } else if (plug == ca_firstHit) {
        if (fractureBody) {
            // Only 1 switches the first hit on; every other value switches it off.
            if (value == 1)
                fractureBody->enableFirstHit();
            else
                fractureBody->disableFirstHit();
        }
        // Called whichever way the switch went, and also when there is no engine body.
        addToWorld();
    } else if (plug == ca_propStyle) {
        if (fractureBody)
            fractureBody->setPropagationType(value);
    } else if (plug == ca_secCracks) {
        // The same trigger is handled in applyBoolParam too, where it turns secondary impacts on
        // or off. Here its integer is passed on together with the body's current mass.
        if (fractureBody)
            fractureBody->setSecImpactsParams(value, fractureBody->getMass());
    }
}

void FractureBodyNode::applyBoolParam(const MPlug& plug, int value)
{
    // The fracture body and the animation source's body trade places: enabling brings in the first
    // and removes the second, disabling does the reverse.
    if (plug == ca_enabled) {
        rigidBodyNode* source = firstFedRigidBody(plugOf(animBody));
        // The animation source may have no engine body (none could be made):
        // there is then nothing to take over or to move.
        HardBody* sourceBody = source ? source->hardBody() : nullptr;
        if (value) {
            if (fractureBody && activeWorld)
                activeWorld->enableBody(fractureBody);
            if (sourceBody) {
                // The source's velocity is taken over before its body is removed from the world,
                // so the fracture body carries on with the source's motion.
                if (fractureBody)
                    fractureBody->adquireVelocity(sourceBody);
                // A source that is itself a fragment of a fracture body is neither removed here
                // nor added back below.
                if (!source->fractureNode && activeWorld)
                    activeWorld->removeBody(sourceBody, nullptr);
            }
        } else {
            if (fractureBody && activeWorld)
                activeWorld->disableBody(fractureBody);
            if (sourceBody && !source->fractureNode && activeWorld)
                activeWorld->addBody(sourceBody, 0);
        }
    } else if (plug == ca_passive) {
        if (!fractureBody)
            return;
        // Values other than 0 and 1 leave the body as it is.
        if (value == 1)
            fractureBody->enableStatic();
        else if (value == 0)
            fractureBody->disableStatic();
    } else if (plug == ca_torsion) {
        // Torsion is a property of the stress nodes, so this branch needs no engine body.
        for (SceneStress* stress : stressNodes(true))
            if (stress)
                stress->setBoolProperty("torsion", value != 0);
    } else if (plug == ca_stress2mass) {
        // Switching off replays the random threshold with its stored value, which computes the
        // strengths anew from the threshold instead of dividing the mass factors out again. Like
        // any such push, it leaves the strengths alone when there is no engine body.
        if (value)
            setStressToMass();
        else
            applyIntParam(plugOf(ca_randomThreshold), plugOf(randomThreshold).asInt());
    } else if (plug == ca_unbreakable) {
        if (!fractureBody)
            return;
        if (value)
            fractureBody->setUnBreakable();
        else
            fractureBody->setBreakable();
    } else if (plug == ca_secCracks) {
        if (!fractureBody)
            return;
        if (value)
            fractureBody->enableSecImpacts();
        else
            fractureBody->disableSecImpacts();
    } else if (plug == ca_selected) {
        // Acts only on switching on: the first node fed by the rigid bodies plug replaces the
        // whole selection. Switching off leaves the selection untouched.
        if (!value)
            return;
        MPlugArray fed;
        if (plugOf(rigidBodies).connectedTo(fed, false, true) && fed.length() > 0) {
            MSelectionList list;
            list.add(fed[0].node());
            MGlobal::setActiveSelectionList(list, MGlobal::kReplaceList);
        }
    }
}

void FractureBodyNode::setStressToMass()
{
    if constexpr (fractureline::kStressToMassResetsJoints) {
        // The joints listed to break at a frame stop doing so.
        for (SceneStress* stress : frameBreakStresses) {
            if (!stress)
                continue;
            // The setting is held in three places, the node's plug, its cached state and the
            // engine joint, and all of them are cleared.
            MFnDependencyNode(stress->thisMObject()).findPlug("breakByFrame").setValue(false);
            stress->breakByFrameState = false;
            if (stress->joint)
                stress->joint->disableBreakableByFrame();
        }
        frameBreakStresses.clear();
    }
    const std::vector<SceneStress*> gathered = stressNodes();
    // The empty test also protects the division by the node count below. Returning here skips the
    // property changes and the recolouring as well.
    if (!strengthPassesRun(stressCounter) || gathered.empty())
        return;

    const auto meanEndMass = [](const DynamicStress* joint) {
        return (joint->getCNode()->getMass() + joint->getPNode()->getMass()) * 0.5;
    };
    // With joints whose end masses are 2 and 4, and 4 and 6, the means are 3 and 5. A third joint
    // with a static end adds nothing to the sum but is counted, so the average is 8 / 3, about
    // 2.67.
    double sum = 0.0;
    for (const SceneStress* stress : gathered)
        if (stress && hasBothEnds(stress->joint) && !hasStaticEnd(stress->joint))
            sum += meanEndMass(stress->joint);
    // Joints with a static end and nodes without a joint count too.
    const double average = sum / static_cast<double>(gathered.size());

    for (SceneStress* stress : gathered) {
        if (!stress || !hasBothEnds(stress->joint))
            continue;
        // A joint with a static end gets strength zero rather than a scaled one, matching its
        // absence from the sum.
        if (hasStaticEnd(stress->joint)) {
            stress->setDoubleProperty("forceStrenght", 0.0);
            continue;
        }
        const double factor = massStrengthFactor(meanEndMass(stress->joint), average);
        // Scales the strength already stored, so the result builds on whatever the last pass left
        // there.
        stress->setDoubleProperty("forceStrenght", stress->getDoubleProperty("forceStrenght") * factor);
    }
    // Unlike the strength loop, this one also reaches stress nodes that have no joint or lack an
    // end.
    for (SceneStress* stress : gathered) {
        if (!stress)
            continue;
        if constexpr (fractureline::kStressToMassResetsJoints)
            stress->setDoubleProperty("breakEnergy", 0.0);
        stress->setBoolProperty("enabled", true);
        stress->setBoolProperty("torsion", true);
        if constexpr (fractureline::kStressToMassResetsJoints)
            stress->setBoolProperty("breakByForce", true);
    }
    if (plugOf(displayStressses).asBool())
        refreshStressColors();
}
