// A fracture-body node over time: the start state that every rewind returns
// to, and what the solver's frame driver asks of the node once per simulated
// frame (joints that break at a frame, splits, stress-node positions, the
// keyed motion of an animated group, release of a passive body).

#include "src/fracture/FractureBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MDGContext.h"
#include "host/MDagPath.h"
#include "host/MEulerRotation.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnTransform.h"
#include "host/MPlugArray.h"
#include "host/MQuaternion.h"
#include "host/MVector.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureClusterCalls.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/LockedFragment.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"

#include <cfloat>
#include <cmath>

namespace {

// Joints whose break tolerance or break energy is at most this count as
// having none.
constexpr double kJointTolerance = 1e-5;
// The limit of a crack that spreads without bound: the largest float.
constexpr double kUnboundedCrack = static_cast<double>(FLT_MAX);

// The three float children of a compound plug of `node`, read at `time`.
void readTriple(const MObject& node, const char* name, const MTime& time, float (&out)[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (node.isNull())
        return;
    const MPlug plug = MFnDependencyNode(node).findPlug(name);
    if (plug.isNull())
        return;
    const MDGContext at(time);
    for (unsigned i = 0; i < 3 && i < plug.numChildren(); ++i)
        plug.child(i).getValue(out[i], at);
}

MQuaternion rotationOf(const float (&r)[3])
{
    return MEulerRotation(static_cast<double>(r[0]), static_cast<double>(r[1]), static_cast<double>(r[2]),
                          MEulerRotation::kXYZ)
        .asQuaternion();
}

}  // namespace

bool FractureBodyNode::groupTransform(MDagPath& group) const
{
    MPlugArray fed;
    if (!plugOf(rigidBodies).connectedTo(fed, false, true))
        return false;
    for (unsigned i = 0; i < fed.length(); ++i) {
        const MObject node = fed[i].node();
        if (MFnDependencyNode(node).typeId() != rigidBodyNode::id)
            continue;
        MDagPath path;
        if (!MDagPath::getAPathTo(node, path))
            continue;
        path.pop(2);
        if (path.isValid() && path.apiType() == MFn::kTransform) {
            group = path;
            return true;
        }
    }
    return false;
}

std::vector<MObject> FractureBodyNode::clusterNodes() const
{
    std::vector<MObject> out;
    MPlugArray fed;
    if (!plugOf(clusters).connectedTo(fed, false, true))
        return out;
    for (unsigned i = 0; i < fed.length(); ++i)
        out.push_back(fed[i].node());
    return out;
}

void FractureBodyNode::storeStartState(const MTime& t)
{
    // An empty engine body (not built yet, or read from a scene file and not
    // yet rebuilt: the solver may reach the start frame while the scene is
    // rebuilt) has no start state; the stress nodes' members would not
    // match what the scene holds.
    if (fractureBody && fractureBody->getNJointBodies() == 0)
        return;
    startStateStored = true;
    startEnabled = plugOf(enabled).asBool();
    startPassive = plugOf(passive).asBool();
    for (rigidBodyNode* fragment : fragments())
        editLockedFragment(*fragment, [&] { fragment->storeRestPosition(t); });
    MDagPath group;
    if (groupTransform(group)) {
        MFnTransform transform(group);
        transform.setRestPosition(transform.transformation());
    }
    for (SceneStress* stress : stressNodes())
        if (stress)
            stress->storeSnapshot();
    for (const MObject& cluster : clusterNodes())
        clusterStoreStartState(cluster, t);
    if (fractureBody)
        fractureBody->storeInitialState(HardBody::StoreAll);
}

void FractureBodyNode::resetToStartState()
{
    // Nothing recorded yet (a node read from a scene file before its
    // rebuild): there is nothing to go back to.
    if (!startStateStored)
        return;
    if (fractureBody) {
        if (activeWorld) {
            activeWorld->resetBody(fractureBody, nullptr);
            if (startEnabled)
                activeWorld->enableBody(fractureBody);
            else
                activeWorld->disableBody(fractureBody);
        }
        if (startPassive)
            fractureBody->enableStatic();
        else
            fractureBody->disableStatic();
        if constexpr (fractureline::kHasUnbreakable) {
            if (plugOf(unbreakable).asBool())
                fractureBody->setUnBreakable();
            else
                fractureBody->setBreakable();
        }
    }
    for (SceneStress* stress : stressNodes())
        if (stress)
            stress->restoreSnapshot();
    for (rigidBodyNode* fragment : fragments())
        editLockedFragment(*fragment, [fragment] { fragment->resetTransformToRest(); });
    MDagPath group;
    if (groupTransform(group))
        MFnTransform(group).resetFromRestPosition();
    for (const MObject& cluster : clusterNodes())
        clusterResetToStartState(cluster);
}

void FractureBodyNode::splitIfActive()
{
    if (!fractureBody || !fractureBody->isActive())
        return;
    fractureBody->splitConnectedGroups();
    if (activeWorld)
        activeWorld->activateBody(fractureBody);
}

void FractureBodyNode::splitBrokenParts(long long frame)
{
    if (frameBreakStresses.empty())
        return;
    bool broke = false;
    // Breaking a joint may recolour or edit stress nodes: walk a copy.
    const std::vector<SceneStress*> listed = frameBreakStresses;
    for (SceneStress* stress : listed) {
        DynamicStress* joint = stress ? stress->joint : nullptr;
        const bool listed = fractureline::kFrameBreakByListFlag ? stress && stress->breakByFrameState
                                                                : joint && joint->isBreakableByFrame();
        if (!joint || !listed || !joint->isActive())
            continue;
        if (stress->frameToBreakValue > frame)
            continue;
        if (joint->isBreakableByForce() &&
            (fractureline::kFrameBreakByListFlag || joint->get_break_tolerance() >= kJointTolerance)) {
            // The joint stays and from now on breaks by force alone.
            joint->disableBreakableByFrame();
            continue;
        }
        if (fractureBody) {
            fractureBody->deActivateJoint(joint);
            if (joint->getBreakEnergy() > kJointTolerance) {
                // The joint's last force released on both ends, and the
                // crack spreads from both without limit.
                fractureBody->clearProcessed();
                const Mgc::MgcMatrix3 force = joint->computeForce();
                joint->applyImpulses(force, -1.0, 0);
                fractureBody->propagateCrack(joint->getCNode(), kUnboundedCrack);
                fractureBody->propagateCrack(joint->getPNode(), kUnboundedCrack);
            }
        }
        broke = true;
    }
    if (broke && fractureBody) {
        fractureBody->splitByExternalBrokenJoints();
        if (activeWorld)
            activeWorld->replaceSplitBodies();
    }
}

void FractureBodyNode::updateStressPositions()
{
    for (SceneStress* stress : stressNodes()) {
        if (!stress || !stress->joint || !stress->joint->isActive())
            continue;
        const Mgc::MgcVector3 p = stress->joint->getWorldPosition();
        const float position[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        stress->setPosition(position);
    }
}

void FractureBodyNode::applyKeyedMotion(double dt, const MTime& t0, const MTime& t1)
{
    if (!fractureBody)
        return;
    const MObject group = findAnimatedGroup();
    float translate0[3], translate1[3], rotate0[3], rotate1[3];
    readTriple(group, "translate", t0, translate0);
    readTriple(group, "rotate", t0, rotate0);
    readTriple(group, "translate", t1, translate1);
    readTriple(group, "rotate", t1, rotate1);

    // Differences in single precision, as the host keeps the values.
    const float dx = translate1[0] - translate0[0];
    const float dy = translate1[1] - translate0[1];
    const float dz = translate1[2] - translate0[2];
    fractureBody->setVelocity(
        Mgc::MgcVector3(static_cast<double>(dx) / dt, static_cast<double>(dy) / dt, static_cast<double>(dz) / dt));

    MQuaternion change = rotationOf(rotate0).inverse() * rotationOf(rotate1);
    change.normalizeIt();
    MVector axis;
    double angle = 0.0;
    change.getAxisAngle(axis, angle);
    Mgc::MgcVector3 spin(0.0, 0.0, 0.0);
    if (std::fabs(angle) > 0.0)
        spin = Mgc::MgcVector3(axis.x, axis.y, axis.z) * (angle / dt);
    fractureBody->setAngularVelocity(spin);
    fractureBody->integrateKinematic(dt);
}

void FractureBodyNode::disableStaticParts()
{
    if (!fractureBody || !fractureBody->isStatic())
        return;
    fractureBody->disableStaticParts();
    if (activeWorld)
        activeWorld->activateBody(fractureBody);
}

bool FractureBodyNode::setAnimSource()
{
    if (!fractureBody)
        return false;
    MObject child;
    if (!findZykRigidBodyChild(findAnimatedGroup(), child))
        return false;
    rigidBodyNode* keyed = userNodeOf<rigidBodyNode>(child);
    HardBody* source = keyed ? keyed->hardBody() : nullptr;
    // The engine's parent link always names a fracture body (every engine
    // path that follows it reads fracture-body state): a keyed rigid body
    // is found but not linked.
    if (source && source->getType() == eHBodyType::FractureBody)
        fractureBody->setParent(static_cast<FractureBody*>(source));
    return true;
}
