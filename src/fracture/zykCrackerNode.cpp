// The cracker locator: attributes, compute (one branch per trigger), the
// cracker body's build from the collision mesh, world membership, impulse
// parameters, size and centre of mass, release, selection and draw. The
// poses of a frame, the impulse and the start state are in
// zykCrackerNodeMotion.cpp.

#include "src/fracture/zykCrackerNode.h"

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"
#include "host/MAnimControl.h"
#include "host/MBoundingBox.h"
#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnDagNode.h"
#include "host/MFnEnumAttribute.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPoint.h"
#include "src/bodies/BodyMass.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/BodyNodePose.h"
#include "src/bodies/PoseConversions.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/drawing/BodyWireframe.h"
#include "src/drawing/CapsuleWireframe.h"
#include "src/drawing/LocatorSelection.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

// Binary scene files identify nodes by this number, so changing it would leave saved crackers
// unrecognised.
const MTypeId zykCrackerNode::id(0x113A71);

MObject zykCrackerNode::type, zykCrackerNode::inCollisionShape, zykCrackerNode::solver, zykCrackerNode::selected,
    zykCrackerNode::enabled, zykCrackerNode::size, zykCrackerNode::multiplier, zykCrackerNode::multrand,
    zykCrackerNode::impulseDir, zykCrackerNode::massCenter, zykCrackerNode::ca_cracker, zykCrackerNode::ca_crackerParam,
    zykCrackerNode::ca_size, zykCrackerNode::ca_enabled, zykCrackerNode::animatedTRS, zykCrackerNode::ca_centerMass,
    zykCrackerNode::ca_selected, zykCrackerNode::usercommand, zykCrackerNode::index, zykCrackerNode::ca_index;

int zykCrackerNode::serialCounter = 0;

namespace {

const char* const kCrackerNotAShapeText = "crackerNode connected to a non-collision shape node!";
// Material of every cracker body.
constexpr double kCrackerRestitution = 0.3;
constexpr double kCrackerFriction = 0.7;
// Half extent of the locator's fixed bounding box.
constexpr double kCrackerBound = 1.0;

// Hidden boolean outputs pulled to run one branch of compute.
constexpr unsigned kCrackerTrigger = kAttrHidden | kAttrNotConnectable | kAttrNotStorable | kAttrNotKeyable;

struct ImpulseTypeField {
    const char* name;
    short value;
};
const ImpulseTypeField kImpulseTypeFields[] = {
    {"align to path", zykCrackerNode::kAlignToPath},
    {"align to surface", zykCrackerNode::kAlignToSurface},
    {"align custom", zykCrackerNode::kAlignCustom},
};

// Creates a boolean, int or double attribute with its default and adds it.
MStatus addNumber(MObject& attribute, const char* longName, const char* shortName, MFnNumericData::Type kind,
                  double defaultValue, unsigned settings, const char* createStep, const char* addStep)
{
    MStatus st;
    MFnNumericAttribute n;
    // The default arrives as a double for each kind, so 0.0 stands for false, and the -1.0 given
    // for index becomes the integer -1, which buildCrackerBody reads as no index given.
    attribute = n.create(longName, shortName, kind, defaultValue, &st);
    return addNodeAttribute(n, attribute, st, settings, createStep, addStep);
}

// For the plugs that compute handles, the value carries no information: it starts false and is set
// to true after a run. What counts is the dirty state, which decides whether the next pull runs
// the branch again. usercommand is made the same way but has no branch in compute.
MStatus addTrigger(MObject& attribute, const char* longName, const char* shortName, const char* createStep,
                   const char* addStep)
{
    return addNumber(attribute, longName, shortName, MFnNumericData::kBoolean, 0.0, kCrackerTrigger, createStep,
                     addStep);
}

}  // namespace

void* zykCrackerNode::creator()
{
    return new zykCrackerNode;
}

MStatus zykCrackerNode::initialize()
{
    // Serial numbers run 1, 3, 5, ... from each load of the plug-in.
    serialCounter = 0;
    MStatus st;
    MFnEnumAttribute e;
    MFnTypedAttribute t;
    MFnMessageAttribute m;
    MFnNumericAttribute n;

    type = e.create("type", "tp", kAlignToPath, &st);
    // After a failed addField the remaining fields are skipped, and the failed status goes on into
    // addNodeAttribute.
    for (const ImpulseTypeField& field : kImpulseTypeFields)
        if (st)
            st = e.addField(field.name, field.value);
    if (!(st = addNodeAttribute(e, type, st, kAttrNotKeyable, "creating type attribute", "adding type attribute")))
        return st;
    inCollisionShape = t.create("inCollisionShape", "incs", MFnData::kMesh, MObject::kNullObj, &st);
    if (!(st = addNodeAttribute(t, inCollisionShape, st, kAttrShown | kAttrNotKeyable,
                                "creating inCollisionShape attribute", "adding inCollisionShape attribute")))
        return st;
    solver = m.create("solver", "solv", &st);
    if (!(st = addNodeAttribute(m, solver, st, kAttrHidden, "creating solver attribute", "adding solver attribute")))
        return st;
    // The chain stops at the first attribute that fails, and st then holds that failure for the
    // return.
    if (!(st = addNumber(selected, "selected", "sel", MFnNumericData::kBoolean, 0.0,
                         kAttrHidden | kAttrNotKeyable | kAttrNotStorable, "creating selected attribute",
                         "adding selected attribute")) ||
        !(st = addNumber(enabled, "enabled", "enb", MFnNumericData::kBoolean, 0.0, kAttrNotKeyable,
                         "creating enabled attribute", "adding enabled attribute")) ||
        !(st = addNumber(size, "size", "sz", MFnNumericData::kDouble, 1.0, kAttrNotKeyable, "creating size attribute",
                         "adding size attribute")) ||
        !(st = addNumber(multiplier, "multiplier", "mt", MFnNumericData::kDouble, 1.0, kAttrNotKeyable,
                         "creating multiplier attribute", "adding multiplier attribute")) ||
        !(st = addNumber(multrand, "multrand", "mrn", MFnNumericData::kDouble, 0.0, kAttrNotKeyable,
                         "creating multrand attribute", "adding multrand attribute")))
        return st;
    impulseDir = n.createPoint("impulseDir", "imd", &st);
    if (!(st = addNodeAttribute(n, impulseDir, st, 0, "creating impulseDir attribute", "adding impulseDir attribute")))
        return st;
    massCenter = n.create("massCenter", "cm", MFnNumericData::k3Double, 0.0, &st);
    // Replaces the zero default with a marker in all three components, because zero is a valid
    // centre. buildCrackerBody looks for the marker to decide whether to fill in the body's own
    // position.
    if (st)
        n.setDefault(kUnsetMassCenter, kUnsetMassCenter, kUnsetMassCenter);
    if (!(st = addNodeAttribute(n, massCenter, st, kAttrHidden | kAttrNotKeyable, "creating centerMass attribute",
                                "adding centerMass attribute")))
        return st;
    if (!(st = addTrigger(ca_cracker, "ca_cracker", "cacr", "creating ca_cracker attribute",
                          "adding ca_cracker attribute")) ||
        !(st = addTrigger(ca_crackerParam, "ca_crackerParam", "cacp", "creating ca_crackerParam attribute",
                          "adding ca_crackerParam attribute")) ||
        !(st = addTrigger(ca_size, "ca_size", "caz", "creating ca_size attribute", "adding ca_size attribute")) ||
        !(st = addTrigger(ca_enabled, "ca_enabled", "caas", "creating ca_enabled attribute",
                          "adding ca_enabled attribute")) ||
        !(st = addTrigger(animatedTRS, "animatedTRS", "atrs", "creating ca_animated attribute",
                          "adding ca_animated attribute")) ||
        !(st = addTrigger(ca_centerMass, "ca_centerMass", "cacm", "creating ca_centerMass attribute",
                          "adding ca_centerMass attribute")) ||
        !(st = addTrigger(ca_selected, "ca_selected", "ces", "creating ca_selected attribute",
                          "adding ca_selected attribute")) ||
        !(st = addTrigger(usercommand, "usercommand", "use", "creating ia_usercommand attribute",
                          "adding ia_usercommand attribute")) ||
        !(st = addNumber(index, "index", "idx", MFnNumericData::kInt, -1.0,
                         kAttrHidden | kAttrNotKeyable | kAttrNotConnectable, "creating ia_index attribute",
                         "adding ia_index attribute")) ||
        !(st = addTrigger(ca_index, "ca_index", "cidx", "creating ca_index attribute", "adding ca_index attribute")))
        return st;

    // Changing the left attribute dirties the right one, and the next pull of that plug runs its
    // branch in compute; without its pair, an edit would not reach the branch. applyCrackerParams
    // reads neither multiplier, multrand nor type, but their pairs still make a change to them
    // switch the solver out of cached mode.
    return declareAffects({
        {&selected, &ca_selected, "adding attributeAffects(ia_selected, ca_selected)"},
        {&inCollisionShape, &ca_cracker, "adding attributeAffects(ia_collisionShape, ca_cracker)"},
        {&inCollisionShape, &massCenter, "adding attributeAffects(ia_collisionShape, ia_zykPosition)"},
        {&index, &ca_index, "adding attributeAffects(ia_index, ca_index)"},
        {&size, &ca_size, "adding attributeAffects(ia_size, ca_size)"},
        {&multiplier, &ca_crackerParam, "adding attributeAffects(ia_multiplier, ca_crackerParam)"},
        {&multrand, &ca_crackerParam, "adding attributeAffects(ia_multrand, ca_crackerParam)"},
        {&type, &ca_crackerParam, "adding attributeAffects(ia_type, ca_crackerParam)"},
        {&impulseDir, &ca_crackerParam, "adding attributeAffects(ia_impulseDir, ca_crackerParam)"},
        {&massCenter, &ca_centerMass, "adding attributeAffects(ia_centerMass,, ca_centerMass)"},
        {&enabled, &ca_enabled, "adding attributeAffects(ia_enabled, ca_enabled)"},
    });
}

zykCrackerNode::~zykCrackerNode()
{
    releaseBody(&body);
}

MBoundingBox zykCrackerNode::boundingBox() const
{
    return MBoundingBox(MPoint(-kCrackerBound, -kCrackerBound, -kCrackerBound),
                        MPoint(kCrackerBound, kCrackerBound, kCrackerBound));
}

bool zykCrackerNode::setInternalValueInContext(const MPlug&, const MDataHandle&, MDGContext&)
{
    // False tells the host that the node did not store the value itself, so it goes into the data
    // block as usual.
    return false;
}

MStatus zykCrackerNode::compute(const MPlug& plug, MDataBlock& block)
{
    // This branch builds only when there is no body: a dirty collision shape alone does not
    // replace an existing one. The plug is marked clean even if the build gave nothing, so the
    // next attempt waits until the plug is dirty again.
    if (plug == ca_cracker) {
        if (!body)
            buildCrackerBody(block);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == ca_enabled) {
        applyEnabled(block);
        // Changes to enabled, size and the impulse parameters end the solver's cached mode;
        // changes to the centre of mass or the index do not.
        deactivateSolverCache();
    } else if (plug == ca_centerMass) {
        applyCenterMass(block);
    } else if (plug == ca_size) {
        applySize();
        deactivateSolverCache();
    } else if (plug == ca_crackerParam) {
        applyCrackerParams(block);
        deactivateSolverCache();
    } else if (plug == ca_selected) {
        // The dependency alone: the draw asks the selection itself.
        block.inputValue(selected).asBool();
    } else if (plug == ca_index) {
        if (body)
            body->info.setIndex(static_cast<uint32_t>(block.inputValue(index).asInt()));
    } else {
        // Plugs without a branch, such as animatedTRS, are left to the host's default handling.
        return MS::kUnknownParameter;
    }
    block.outputValue(plug).set(true);
    block.setClean(plug);
    return MS::kSuccess;
}

// --- the body --------------------------------------------------------------------------

void zykCrackerNode::buildCrackerBody(MDataBlock& block)
{
    const MObject self = thisMObject();
    // compute calls this only without a body, so this block serves a rebuild asked for with one
    // still in place. The world has to let go of the body before it is released, or it would keep
    // a pointer to it.
    if (body) {
        if (activeWorld && activeWorld->containsBody(body))
            removeFromWorld();
        releaseBody(&body);
    }

    MObject pulled;
    // The value itself is not used. Reading the plug makes the host evaluate the connected shape,
    // so that getMesh below finds its result.
    MPlug(self, inCollisionShape).getValue(pulled);
    collisionShapeNode* shape = connectedCollisionShape(MPlug(self, inCollisionShape), kCrackerNotAShapeText);
    ZYKmesh* mesh = shape ? shape->getMesh() : nullptr;
    if (!mesh) {
        // A cracker without a usable collision shape removes itself.
        deleteNodeOnIdle(self);
        // Deleting at once would destroy the node in the middle of its own compute, which is why
        // the removal waits for the host to be idle.
        return;
    }

    const zykSolverNode* solverNode = connectedSolver(MPlug(self, solver));
    // With no solver connected the second argument is false. createCracker therefore connects the
    // solver before it triggers the build, so that the unit setting is seen here.
    const BodyMass computed = computeBodyMass(*mesh, solverNode && solverNode->isFitUnitsToMayaScale());
    const MString name = MFnDependencyNode(self).name();
    // These are warnings only; the build goes on with the mass that was computed.
    if (computed.volume == BodyMass::Volume::Negative)
        MGlobal::displayWarning("body " + name + " mass negative");
    else if (computed.volume == BodyMass::Volume::Zero)
        MGlobal::displayWarning("body " + name + " has no volume");

#if ZYK_OLDER_LINE
    // The older line has no cracker body.
    body = nullptr;
#else
    body = createCrackerBody(mesh);
#endif
    if (!body)
        return;
    body->setMass(static_cast<float>(computed.mass));
    body->setRestitutionCoeff(kCrackerRestitution);
    body->setFrictionCoeff(kCrackerFriction);
    // A static body is not moved by the simulation; its pose has to come from the node, as
    // updateBodyPose is used to do in applySize.
    body->enableStatic();
    body->info.setName(name.asChar());
    // From a counter of 0 the first body gets 1 and leaves 2, and the next gets 3. A rebuilt body
    // takes a new number and does not get its old one back.
    serialNumber = serialCounter + 1;
    serialCounter += 2;
    body->info.bodyId = serialNumber;
    const int givenIndex = block.inputValue(index).asInt();
    // A negative attribute leaves the index that the engine body already has.
    if (givenIndex >= 0)
        body->info.setIndex(static_cast<uint32_t>(givenIndex));

    MDagPath transform;
    if (!dagPath(transform))
        return;
    // The exclusive matrix leaves out the locator itself, so W is the world matrix of the
    // transform above it, the one createCracker took from the mesh.
    const MMatrix W = transform.exclusiveMatrix();
    transform.pop();
    const MTransformationMatrix parent(W);
    // The current and the key pose start from the same values, so there is no difference between
    // them yet.
    storeVector(translation, parent.getTranslation(MSpace::kTransform));
    storeVector(keyTranslation, parent.getTranslation(MSpace::kTransform));
    storeQuaternion(rotation, parent.rotation());
    storeQuaternion(keyRotation, parent.rotation());
    Mgc::MgcMatrix3 R;
    engineQuaternion(parent.rotation()).ToRotationMatrix(R);
    // The body is placed at the computed centre and not at the transform's origin. It takes the
    // transform's rotation but unit scale; offsetMatrix below holds what separates the two.
    body->init(computed.centre, R, Mgc::MgcVector3(1.0, 1.0, 1.0));
    // The membership test keeps the body from being added to the world twice.
    if (activeWorld && !activeWorld->containsBody(body))
        addToWorld();

    const RBDynamics& dyn = body->getDyn();
    MTransformationMatrix pose;
    pose.rotateTo(hostQuaternion(dyn.orientation));
    pose.setTranslation(hostVector(dyn.position), MSpace::kTransform);
    const double bodyScale[3] = {body->info.scale.x, body->info.scale.y, body->info.scale.z};
    pose.setScale(bodyScale, MSpace::kTransform);
    // Records how the transform sits relative to the body. With the body at (1, 2, 3) and the
    // transform at (1, 0, 3), both unrotated and unscaled, the offset is a translation by (0, -2,
    // 0). It has to be worked out again whenever the body's centre moves against the transform, as
    // applyCenterMass does.
    affineMultiply(offsetMatrix, poseInverse(pose), W);
    // minTime is the start of the playback range, so the state belongs to that frame and not to
    // the current one.
    storeStartState(MAnimControl::minTime());
    shape->releaseMesh();

    const double3& centre = block.inputValue(massCenter).asDouble3();
    // Only an untouched attribute is filled in; a centre that was set earlier, for instance one
    // saved with the scene, is kept.
    if (isUnsetMassCenter(centre[0], centre[1], centre[2])) {
        const Mgc::MgcVector3& p = body->getDyn().position;
        block.outputValue(massCenter).set(p.x, p.y, p.z);
    }
    block.outputValue(ca_cracker).set(true);
    block.outputValue(enabled).set(true);
    // Clears the flag that createCracker raises before it asks for the evaluation.
    block.outputValue(usercommand).set(false);
}

void zykCrackerNode::releaseCrackerBody()
{
    releaseBody(&body);
}

void crackerRemovedCallback(MObject& node, void*)
{
    // The host can keep a deleted node alive for undo, so waiting for the destructor would hold
    // the body long after the node has left the scene.
    if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(node))
        releaseBody(&cracker->body);
}

void zykCrackerNode::evaluateAll()
{
    const MObject self = thisMObject();
    MObject pulled;
    // The order matters. The shape and ca_cracker come first because they produce the body;
    // applyCrackerParams and applyCenterMass return without one, and compute would still mark
    // their plugs clean, so the values would not be applied until the next change.
    for (const MObject* plug :
         {&inCollisionShape, &ca_cracker, &ca_crackerParam, &ca_centerMass, &ca_enabled, &ca_index, &solver})
        MPlug(self, *plug).getValue(pulled);
}

// --- world membership and parameters -----------------------------------------------------

bool zykCrackerNode::isEnabled()
{
    // Stricter than getEnabled, which reads the attribute alone: the attribute can be true while
    // there is no body.
    return body && getEnabled();
}

bool zykCrackerNode::getEnabled() const
{
    return MPlug(thisMObject(), enabled).asBool();
}

void zykCrackerNode::applyEnabled(MDataBlock& block)
{
    MObject pulled;
    // Pulling ca_cracker builds a missing body first, so the enabled state has something to act
    // on. The build can still fail, hence the test that follows.
    MPlug(thisMObject(), ca_cracker).getValue(pulled);
    if (!body)
        return;
    if (block.inputValue(enabled).asBool())
        addToWorld();
    else
        removeFromWorld();
}

// Needs a body, since its index is read below whether or not there is an active world; the callers
// test for one first.
void zykCrackerNode::addToWorld()
{
    if (activeWorld)
        activeWorld->addBody(body, 0);
    const MObject self = thisMObject();
    // Read after addBody, so the attribute shows the index the body has once it is in the world. A
    // later build takes any index from 0 up, so the same number carries over to the new body.
    MPlug(self, index).setValue(static_cast<int>(body->info.getIndex()));
    MPlug(self, enabled).setValue(true);
}

void zykCrackerNode::removeFromWorld()
{
    if (activeWorld)
        activeWorld->removeBody(body, nullptr);
    // The attribute follows the membership, so a removal started by code, as in a rebuild, also
    // shows on the node.
    MPlug(thisMObject(), enabled).setValue(false);
}

void zykCrackerNode::applyCrackerParams(MDataBlock& block)
{
    if (!body)
        return;
    // Both values are the fixed constants from the build, so a parameter change also puts them
    // back if something else altered them.
    body->setRestitutionCoeff(kCrackerRestitution);
    body->setFrictionCoeff(kCrackerFriction);
    const float3& direction = block.inputValue(impulseDir).asFloat3();
    impulseDirection = MVector(direction[0], direction[1], direction[2]);
    // Only the direction is kept: (3, 0, 4) becomes (0.6, 0, 0.8), and its length of 5 has no
    // effect.
    impulseDirection.normalize();
}

void zykCrackerNode::applySize()
{
    MObject pulled;
    // As in applyEnabled, this makes sure that a body has been built before it is resized.
    MPlug(thisMObject(), ca_cracker).getValue(pulled);
    if (!body)
        return;
    const MTime now = MAnimControl::currentTime();
    updateBodyPose(now);
    updateBodyMesh(now);
    // Tested a second time because updateBodyMesh may have caused the body to be released. Storing
    // the state makes the resized body the one it starts from.
    if (body)
        body->storeInitialState(HardBody::StoreInvMass);
}

void zykCrackerNode::updateBodyMesh(const MTime& time)
{
    ZYKmesh* mesh = refreshedCollisionMeshAt(MPlug(thisMObject(), inCollisionShape), time, kCrackerNotAShapeText);
    // Evaluating the collision shape may have rebuilt it and released the body.
    if (body)
        body->modify(mesh);
}

void zykCrackerNode::applyCenterMass(MDataBlock& block)
{
    // Nothing is pulled here, so a centre set before the body exists is taken up only when this
    // branch runs again.
    if (!body)
        return;
    MDagPath transform;
    if (!dagPath(transform))
        return;
    const MMatrix W = transform.exclusiveMatrix();
    const MovedCentre moved = moveBodyCentre(*body, offsetMatrix, W, block.inputValue(massCenter).asDouble3());
    // The same relation as in the build, with the moved body. If the transform is at the origin
    // and the centre goes from (0, 0, 0) to (0, 1, 0), the offset becomes a translation by (0, -1,
    // 0), which cancels the shift and leaves the mesh where it was.
    affineMultiply(offsetMatrix, moved.bodyInverse, W);
    // The stored start state still describes the old centre and offset, so it is written again.
    storeStartState(MAnimControl::minTime());
}

void zykCrackerNode::deactivateSolverCache()
{
    // A cracker without a solver has no cache to leave, and the call does nothing.
    if (zykSolverNode* solverNode = connectedSolver(MPlug(thisMObject(), solver)))
        solverNode->deactivateCachedMode();
}

bool zykCrackerNode::dagPath(MDagPath& path) const
{
    return bodyNodeDagPath(thisMObject(), path);
}

// --- selection and draw ------------------------------------------------------------------

bool zykCrackerNode::isSelectedInScene() const
{
    return isLocatorSelected(this, id);
}

void zykCrackerNode::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle style, M3dView::DisplayStatus)
{
    if (isWireframeStyle(style))
        return;
    // Asked of the scene on each draw, because the selected attribute only serves as a dependency.
    const bool sel = isSelectedInScene();
    if (displaySelectedOnly && !sel)
        return;
    if (hostPlayingBackOrBusy())
        return;
    // From here on every path must reach endBodyDraw, so the early returns all stand above this
    // line.
    beginBodyDraw(view);
    if (body) {
        beginBodyWireframe(sel ? kCyanWire : kBlueWire);
        // The capsule is given in the body's space while the locator draws in its own; the inverse
        // of the offset carries it from one to the other. A body of another type gets no outline,
        // but the wireframe is still opened and closed as a pair.
        if (body->getType() == eHBodyType::ZykCrackerBody)
            drawCapsuleWireframe(body->getCapsule(false), offsetMatrix.inverse());
        endBodyWireframe();
    }
    endBodyDraw(view);
}
