// The rigid-body node's engine body: compute, one branch per trigger; the
// body made from the collision mesh by shape type, its mass from the mesh
// volume, its pose and offset; parameters, motion type, centre of mass,
// world membership and release.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnDagNode.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MPoint.h"
#include "src/bodies/BodyMass.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/BodyNodePose.h"
#include "src/bodies/PoseConversions.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/FailureReport.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

#include <algorithm>

int rigidBodyNode::serialCounter = 0;

namespace {

// Linear and angular damping are pushed scaled by this single-precision factor.
constexpr double kDampingScale = static_cast<double>(0.1f);
// A `mass` below this (in single precision) is not set: creation writes the
// computed mass into it.
constexpr float kUnsetMass = 1e-5f;
const char* const kKeyedBodyWarning = " cannot be active becouse it has already animation keys";

// The engine body of the shape type: the factories fit their own geometry to
// the mesh, which stays the collision-shape node's.
HardBody* makeBodyOfShapeType(const ZYKmesh* mesh, int shapeType, const rigidBodyNode& node)
{
    switch (shapeType) {
    case collisionShapeNode::kNone: return createPhantomBody(mesh);
    case collisionShapeNode::kCapsule: return createCapsuleBody(mesh);
    case collisionShapeNode::kConvexHull: return createHullBody(mesh);
    case collisionShapeNode::kMesh: return createTriMeshBody(mesh);
    case collisionShapeNode::kAuto: return node.isJaggy() ? createHullBody(mesh) : createBodyFromMesh(mesh);
    default: return createBodyFromMesh(mesh);
    }
}

// Why the factory of the shape type answered no body, after "body <name>".
// A convex hull needs points off one plane: a flat mesh (a card, a sheet, a
// body under a transform scaled to 0 on an axis) has none. The other
// factories fail only when memory runs out.
MString noBodyReason(int shapeType, const rigidBodyNode& node)
{
    const bool hull =
        shapeType == collisionShapeNode::kConvexHull || (shapeType == collisionShapeNode::kAuto && node.isJaggy());
    if (hull)
        return " not made: its collision mesh has no convex hull (its points lie on one plane); "
               "choose another collision shape";
    return " not made: no body could be built from its collision mesh";
}

}  // namespace

HardBody* rigidBodyNode::hardBody()
{
    const MObject self = thisMObject();
    MObject pulled;
    MPlug(self, ca_rigidBody).getValue(pulled);
    MPlug(self, ca_rigidBodyParam).getValue(pulled);
    return body;
}

MStatus rigidBodyNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == ca_rigidBody) {
        if (!body)
            createHardBody(plug, block);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == velocity || plug == welocity) {
        const bool linear = plug == velocity;
        const float3& v = block.inputValue(linear ? initialVelocity : initialSpin).asFloat3();
        const Mgc::MgcVector3 start(v[0], v[1], v[2]);
        if (body) {
            if (linear)
                body->setVelocity(start);
            else
                body->setAngularVelocity(start);
            body->storeInitialState(linear ? HardBody::StoreVelocity : HardBody::StoreSpin);
        }
        block.outputValue(plug).set(start.x, start.y, start.z);
        deactivateSolverCache();
        block.setClean(plug);
        return MS::kSuccess;
    }

    if (plug == ca_forceFields) {
        affectsForceFields = block.inputValue(affectForceFields).asBool();
        deactivateSolverCache();
    } else if (plug == ca_activeState) {
        computeActiveState(plug, block);
        endUserCommand(block);
    } else if (plug == ca_centerMass) {
        // `massCenter` turns dirty whenever the transform moves (the collision
        // input is the mesh's world mesh), while the point it holds stays
        // where the body lay at rest. Applied again to a body that has moved
        // since, it would put the centre of mass back at that point, away
        // from the geometry, switch the solver's cached mode off and, where
        // the rest pose is taken at the current time, keep the moved pose as
        // the rest pose: a draw or a refresh between frames would change the
        // simulation. Only a new point is applied.
        if (!isMassCenterApplied(block)) {
            computeCenterOfMass(plug, block);
            deactivateSolverCache();
        }
    } else if (plug == ca_rigidBodyParam) {
        applyBodyParams(plug, block);
        endUserCommand(block);
    } else if (plug == ca_rigidBodyDeform) {
        // The dependency alone: a new collision mesh dirties it.
    } else if (plug == ca_selected) {
        const bool isSelected = block.inputValue(selected).asBool();
        if (fractureNode) {
            const MPlug display = MFnDependencyNode(fractureNode->thisMObject()).findPlug("displayStressses");
            if (!display.isNull() && display.asBool())
                fractureNode->showStressColors(thisMObject(), isSelected);
        }
    } else if (plug == ca_index) {
        if (body)
            body->info.setIndex(static_cast<uint32_t>(block.inputValue(index).asInt()));
    } else {
        return MS::kUnknownParameter;
    }
    block.outputValue(plug).set(true);
    block.setClean(plug);
    return MS::kSuccess;
}

void rigidBodyNode::endUserCommand(MDataBlock& block)
{
    if (!block.inputValue(usercommand).asBool())
        return;
    deactivateSolverCache();
    block.outputValue(usercommand).set(false);
}

void rigidBodyNode::createHardBody(const MPlug&, MDataBlock& block)
{
    const MObject self = thisMObject();
    if (body) {
        if (activeWorld && activeWorld->containsBody(body)) {
            disable();
            activeWorld->removeBody(body, nullptr);
        }
        releaseHardBody();
    }

    MObject pulled;
    MPlug(self, inCollisionShape).getValue(pulled);
    collisionShapeNode* shape = connectedCollisionShape(MPlug(self, inCollisionShape), kNotAShapeNodeText);
    ZYKmesh* mesh = shape ? shape->getMesh() : nullptr;
    if (!mesh) {
        deleteNodeOnIdle(self);
        return;
    }

    const BodyMass computed = computeBodyMass(*mesh, solverFitsUnits());
    if (computed.volume == BodyMass::Volume::Negative)
        MGlobal::displayWarning("body " + nodeName() + " mass negative");
    else if (computed.volume == BodyMass::Volume::Zero)
        MGlobal::displayWarning("body " + nodeName() + " has no volume");

    const int shapeType = shape->getShapeType();
    body = makeBodyOfShapeType(mesh, shapeType, *this);
    if (!body) {
        // The trigger stays false and the node stays without a body; the
        // user is told which node and why.
        MGlobal::displayWarning("body " + nodeName() + noBodyReason(shapeType, *this));
        return;
    }

    // Creation parameters: damping unscaled, unlike the later parameter push.
    setBodyMass(computed.mass);
    body->setRestitutionCoeff(block.inputValue(bounciness).asDouble());
    body->setFrictionCoeff(block.inputValue(friction).asDouble());
    body->setAirDampingCoeff(block.inputValue(linearDamping).asDouble());
    body->setAirDampingCoeff2(block.inputValue(angularDamping).asDouble());
    body->setExtractionCoeff(block.inputValue(gapfactor).asDouble());
    body->info.setName(nodeName().asChar());
    serialNumber = serialCounter + 1;
    serialCounter += 2;
    body->info.bodyId = serialNumber;
    const int givenIndex = block.inputValue(index).asInt();
    if (givenIndex >= 0)
        body->info.setIndex(static_cast<uint32_t>(givenIndex));

    if (block.inputValue(passive).asInt() > 0) {
        setStaticState(true);
    } else if (mayBecomeActive()) {
        setStaticState(false);
    } else {
        MGlobal::displayWarning("Object " + nodeName() + kKeyedBodyWarning);
        block.outputValue(passive).set(2);
    }

    MMatrix W;
    MDagPath transform;
    if (!placeBodyFromTransform(computed.centre, W, transform))
        return;
    if (activeWorld && !activeWorld->containsBody(body))
        enable();
    setUpOffset(W, transform);
    shape->releaseMesh();
    // Refreshing an animated shape during the rest pose may have rebuilt the
    // collision shape and released the body.
    if (!body)
        return;

    double centre[3];
    massCenterValue(block, centre);
    if (isUnsetMassCenter(centre[0], centre[1], centre[2]))
        storeMassCenter(block, body->getDyn().position);
    if (static_cast<float>(block.inputValue(mass).asDouble()) < kUnsetMass)
        block.outputValue(mass).set(computed.mass);
    block.outputValue(ca_rigidBody).set(true);
    block.outputValue(enabled).set(true);
    block.outputValue(usercommand).set(false);
}

void rigidBodyNode::updateHardBodyShape()
{
    if (!body)
        return;
    ZYKmesh* mesh = refreshedCollisionMesh();
    if (!mesh) {
        deleteNodeOnIdle(thisMObject());
        return;
    }
    // Evaluating the collision shape may have rebuilt it and released the body.
    if (!body)
        return;

    const BodyMass computed = computeBodyMass(*mesh, solverFitsUnits());
    if (computed.volume == BodyMass::Volume::Negative)
        MGlobal::displayWarning(" body " + nodeName() + " mass negative");
    setBodyMass(computed.mass);

    MMatrix W;
    MDagPath transform;
    if (!placeBodyFromTransform(computed.centre, W, transform))
        return;
    body->modify(mesh);
    if (activeWorld && !activeWorld->containsBody(body))
        enable();
    setUpOffset(W, transform);
    if (!body)
        return;

    setMassCenterPlug(body->getDyn().position);
    MPlug(thisMObject(), mass).setValue(computed.mass);
}

ZYKmesh* rigidBodyNode::refreshedCollisionMesh()
{
    collisionShapeNode* shape = connectedCollisionShape(MPlug(thisMObject(), inCollisionShape), kNotAShapeNodeText);
    if (!shape)
        return nullptr;
    shape->updateMeshPoints();
    return shape->getMesh();
}

bool rigidBodyNode::placeBodyFromTransform(const Mgc::MgcVector3& centre, MMatrix& W, MDagPath& transform)
{
    // Placed anew at the mesh's centre: `massCenter` is still to be applied.
    appliedMassCenter.reset();
    if (!dagPath(transform))
        return false;
    W = transform.exclusiveMatrix();
    transform.pop();
    storeWorldPose(W, translation, rotation, scale);
    std::copy(translation, translation + 3, keyTranslation);
    std::copy(rotation, rotation + 4, keyRotation);
    Mgc::MgcMatrix3 R;
    engineQuaternion(MTransformationMatrix(W).rotation()).ToRotationMatrix(R);
    body->init(centre, R, Mgc::MgcVector3(1.0, 1.0, 1.0));
    return true;
}

void rigidBodyNode::setUpOffset(const MMatrix& W, const MDagPath& transform)
{
    const RBDynamics& dyn = body->getDyn();
    MTransformationMatrix pose;
    pose.rotateTo(hostQuaternion(dyn.orientation));
    pose.setTranslation(hostVector(dyn.position), MSpace::kTransform);
    const double bodyScale[3] = {body->info.scale.x, body->info.scale.y, body->info.scale.z};
    pose.setScale(bodyScale, MSpace::kTransform);
    setOffset(W, poseInverse(pose), transform);
    storeRestPosition(restPoseTime());
    if (!body)
        return;
    const MPoint inTransform = MPoint(hostVector(body->getDyn().position)) * W.inverse();
    storeVector(centerInTransform, MVector(inTransform.x, inTransform.y, inTransform.z));
}

void rigidBodyNode::setOffset(const MMatrix& W, const MMatrix& bodyInverse, const MDagPath& transform)
{
    offsetMatrix = W * bodyInverse;
    const MPoint pivot = MFnTransform(transform).rotatePivot(MSpace::kWorld) * bodyInverse;
    storeVector(pivotInBody, MVector(pivot.x, pivot.y, pivot.z));
}

bool rigidBodyNode::pushMassIntoStartState(MDataBlock& block)
{
    MObject pulled;
    MPlug(thisMObject(), ca_rigidBody).getValue(pulled);
    if (!body)
        return false;
    setBodyMass(block.inputValue(mass).asDouble());
    body->storeInitialState(HardBody::StoreInvMass);
    return true;
}

void rigidBodyNode::applyBodyParams(const MPlug&, MDataBlock& block)
{
    if (!pushMassIntoStartState(block))
        return;
    body->setRestitutionCoeff(block.inputValue(bounciness).asDouble());
    body->setFrictionCoeff(block.inputValue(friction).asDouble());
    body->setAirDampingCoeff(block.inputValue(linearDamping).asDouble() * kDampingScale);
    body->setAirDampingCoeff2(block.inputValue(angularDamping).asDouble() * kDampingScale);
    body->setExtractionCoeff(block.inputValue(gapfactor).asDouble());
}

void rigidBodyNode::computeActiveState(const MPlug&, MDataBlock& block)
{
    if (!pushMassIntoStartState(block))
        return;

    const int state = block.inputValue(passive).asInt();
    // An animated body without the plug-in's keys stays keyed passive when a
    // command asks for it to become dynamic.
    if (state > 0 || mayBecomeActive() || !block.inputValue(usercommand).asBool()) {
        setMotionType(state, true);
    } else {
        MGlobal::displayWarning("Object " + nodeName() + kKeyedBodyWarning);
        block.outputValue(passive).set(2);
    }

    if (block.inputValue(enabled).asBool())
        enable();
    else
        disable();

    if (!block.inputValue(firstHitActive).asBool()) {
        body->disableFirstHit();
    } else if (mayBecomeActive()) {
        body->enableFirstHit();
    } else {
        MGlobal::displayWarning("Object " + nodeName() + kKeyedBodyWarning);
        block.outputValue(firstHitActive).set(false);
    }
}

void rigidBodyNode::computeCenterOfMass(const MPlug&, MDataBlock& block)
{
    if (!body)
        return;
    MDagPath transform;
    if (!dagPath(transform))
        return;
    const MMatrix W = transform.exclusiveMatrix();
    transform.pop();
    double centre[3];
    massCenterValue(block, centre);
    const MovedCentre moved = moveBodyCentre(*body, offsetMatrix, W, centre);
    appliedMassCenter = std::array<double, 3>{centre[0], centre[1], centre[2]};
    setOffset(W, moved.bodyInverse, transform);
    const MPoint inTransform = MPoint(hostVector(moved.centre)) * W.inverse();
    storeVector(centerInTransform, MVector(inTransform.x, inTransform.y, inTransform.z));
    storeRestPosition(restPoseTime());
}

bool rigidBodyNode::isMassCenterApplied(MDataBlock& block) const
{
    if (!body || !appliedMassCenter)
        return false;
    double centre[3];
    massCenterValue(block, centre);
    return std::equal(centre, centre + 3, appliedMassCenter->begin());
}

void rigidBodyNode::enable()
{
    if (!body)
        return;
    if (!fractureNode && activeWorld)
        activeWorld->addBody(body, 0);
    const MObject self = thisMObject();
    MPlug(self, index).setValue(static_cast<int>(body->info.getIndex()));
    MPlug(self, enabled).setValue(true);
}

void rigidBodyNode::disable()
{
    if (!body)
        return;
    if (!fractureNode && activeWorld)
        activeWorld->removeBody(body, nullptr);
    MPlug(thisMObject(), enabled).setValue(false);
}

void rigidBodyNode::releaseHardBody()
{
    // The fracture body reaches this node's body through engineBody(): no
    // plug of this node is evaluated on the way out, so its triggers stay
    // dirty and the next hardBody() makes a new body.
    if (fractureNode)
        fractureNode->detachRigidBody(this, false);
    fractureNode = nullptr;
    isLeadFragment = false;
    releaseBody(&body);
}

void rigidBodyRemovedCallback(MObject& node, void*)
{
    if (rigidBodyNode* rigid = userNodeOf<rigidBodyNode>(node))
        rigid->releaseHardBody();
}

// --- helpers ---------------------------------------------------------------------------

bool rigidBodyNode::dagPath(MDagPath& path) const
{
    return bodyNodeDagPath(thisMObject(), path);
}

MString rigidBodyNode::nodeName() const
{
    return MFnDependencyNode(thisMObject()).name();
}

bool rigidBodyNode::solverFitsUnits() const
{
    const zykSolverNode* solverNode = connectedSolver(MPlug(thisMObject(), solver));
    return solverNode && solverNode->isFitUnitsToMayaScale();
}

bool rigidBodyNode::mayBecomeActive() const
{
    return !isAnimated(kTransformAnimated | kShapeInputAnimated) || MPlug(thisMObject(), hasZykKeys).asBool();
}
