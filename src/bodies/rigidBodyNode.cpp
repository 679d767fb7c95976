// The rigid-body node's attributes, construction and release, the host
// overrides, and the small queries and settings other parts call.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimUtil.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MFnUnitAttribute.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyLineTraits.h"
#include "src/bodies/BodyMass.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/drawing/LocatorSelection.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/clusterFractureNode.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/solver/zykSolverNode.h"

const MTypeId rigidBodyNode::id(0x113A70);

MObject rigidBodyNode::inCollisionShape, rigidBodyNode::solver, rigidBodyNode::fracture, rigidBodyNode::transFbody,
    rigidBodyNode::fieldList, rigidBodyNode::selected, rigidBodyNode::enabled, rigidBodyNode::passive,
    rigidBodyNode::firstHitActive, rigidBodyNode::isJaggyAttr, rigidBodyNode::mass, rigidBodyNode::massCenter,
    rigidBodyNode::bounciness, rigidBodyNode::friction, rigidBodyNode::linearDamping, rigidBodyNode::angularDamping,
    rigidBodyNode::gapfactor, rigidBodyNode::initialVelocity, rigidBodyNode::velocity, rigidBodyNode::welocity,
    rigidBodyNode::randomVX, rigidBodyNode::randomVY, rigidBodyNode::randomVZ, rigidBodyNode::initialSpin,
    rigidBodyNode::randomWX, rigidBodyNode::randomWY, rigidBodyNode::randomWZ, rigidBodyNode::ca_rigidBody,
    rigidBodyNode::ca_rigidBodyParam, rigidBodyNode::ca_activeState, rigidBodyNode::ca_rigidBodyDeform,
    rigidBodyNode::animatedTRS, rigidBodyNode::hasZykKeys, rigidBodyNode::animated, rigidBodyNode::affectForceFields,
    rigidBodyNode::ca_forceFields, rigidBodyNode::ca_centerMass, rigidBodyNode::ca_selected, rigidBodyNode::usercommand,
    rigidBodyNode::lastPosition, rigidBodyNode::lastRotation, rigidBodyNode::index, rigidBodyNode::ca_index,
    rigidBodyNode::keysTX, rigidBodyNode::keysTY, rigidBodyNode::keysTZ, rigidBodyNode::keysRX, rigidBodyNode::keysRY,
    rigidBodyNode::keysRZ, rigidBodyNode::transFrame;

namespace {

// Hidden boolean outputs pulled to run one branch of compute.
constexpr unsigned kTrigger = kAttrNotConnectable | kAttrHidden | kAttrNotStorable | kAttrNotKeyable;
// Computed copies and bookkeeping the user never wires.
constexpr unsigned kInternal = kAttrHidden | kAttrNotStorable | kAttrNotConnectable;
// The passive state, mass and material parameters: keyable in the lines that
// let the channel box key them.
constexpr unsigned kParameter = bodyline::kBodyParamsKeyable ? kAttrKeyable : 0u;
// Half extent of the locator's fixed bounding box.
constexpr double kLocatorBound = 1.0;

// Chooses the create call in addAttributeRow and with it the host function set. Double3 and Point
// both have three components but are made by different calls, a numeric of type k3Double and
// createPoint.
enum class Kind { Mesh, Message, Bool, Int, Double, Double3, Point, Angle };
// The kind of `massCenter` in this line.
constexpr Kind kMassCenterKind = bodyline::kMassCenterIsFloatPoint ? Kind::Point : Kind::Double3;

struct AttributeRow {
    MObject* attribute;
    const char* longName;
    const char* shortName;
    Kind kind;
    // Goes to each component of the three-part kinds and is held as a double even for Bool and
    // Int; Mesh and Message rows ignore it.
    double defaultValue;
    unsigned settings;
    bool unitRange;  // limited to 0 .. 1
    const char* createStep;
    const char* addStep;
};

// Attributes are added in this order. A new one needs a row here, its static member with the
// definition above, and an entry in the affects list of initialize if a change to it has to run a
// trigger. Names must be unique within the node, and saved scenes refer to attributes by name, so
// renaming one cuts it off from stored values.
const AttributeRow kAttributes[] = {
    {&rigidBodyNode::inCollisionShape, "inCollisionShape", "incs", Kind::Mesh, 0, 0, false,
     "creating inCollisionShape attribute", "adding inCollisionShape attribute"},
    {&rigidBodyNode::solver, "solver", "solv", Kind::Message, 0, kAttrHidden, false, "creating solver attribute",
     "adding solver attribute"},
    {&rigidBodyNode::fracture, "fracture", "frac", Kind::Message, 0, 0, false, "creating fracture attribute",
     "adding fracture attribute"},
    {&rigidBodyNode::transFbody, "transFbody", "tfb", Kind::Message, 0, 0, false, "creating transFbody attribute",
     "adding transFbody attribute"},
    {&rigidBodyNode::fieldList, "fieldList", "afld", Kind::Message, 0, kAttrArray, false,
     "creating affectField attribute", "adding affectField attribute"},
    {&rigidBodyNode::selected, "selected", "sel", Kind::Bool, 0, kAttrHidden | kAttrNotStorable, false,
     "creating selected attribute", "adding selected attribute"},
    {&rigidBodyNode::enabled, "enabled", "enb", Kind::Bool, 0, 0, false, "creating enabled attribute",
     "adding enabled attribute"},
    {&rigidBodyNode::passive, "passive", "ac", Kind::Int, 0, kParameter, false, "creating passive attribute",
     "adding passive attribute"},
    {&rigidBodyNode::firstHitActive, "firstHitActive", "fha", Kind::Bool, 0, 0, false,
     "creating firstHitActive attribute", "adding firstHitActive attribute"},
    {&rigidBodyNode::isJaggyAttr, "isJaggy", "jag", Kind::Bool, 0, kAttrHidden, false, "creating isJaggy attribute",
     "adding isJaggy attribute"},
    {&rigidBodyNode::mass, "mass", "ma", Kind::Double, 0, kParameter, false, "creating mass attribute",
     "adding mass attribute"},
    {&rigidBodyNode::massCenter, "massCenter", "cm", kMassCenterKind, kUnsetMassCenter, 0, false,
     "creating centerMass attribute", "adding centerMass attribute"},
    {&rigidBodyNode::bounciness, "bounciness", "bou", Kind::Double, 0.3, kParameter, true,
     "creating restitution attribute", "adding restitution attribute"},
    {&rigidBodyNode::friction, "friction", "fc", Kind::Double, 0.7, kParameter, true, "creating friction attribute",
     "adding friction attribute"},
    {&rigidBodyNode::linearDamping, "linearDamping", "ld", Kind::Double, 0.01, kParameter, true,
     "creating linearDamping attribute", "adding linearDamping attribute"},
    {&rigidBodyNode::angularDamping, "angularDamping", "ad", Kind::Double, 0.01, kParameter, true,
     "creating angularDamping attribute", "adding angularDamping attribute"},
    {&rigidBodyNode::gapfactor, "gapfactor", "gpf", Kind::Double, 0, 0, true, "creating gapfactor attribute",
     "adding gapfactor attribute"},
    {&rigidBodyNode::initialVelocity, "initialVelocity", "inve", Kind::Point, 0, 0, false,
     "creating initialVelocity attribute", "adding initialVelocity attribute"},
    {&rigidBodyNode::velocity, "velocity", "vel", Kind::Point, 0, kInternal, false, "creating Velocity attribute",
     "adding Velocity attribute"},
    {&rigidBodyNode::welocity, "welocity", "wel", Kind::Point, 0, kInternal, false, "creating welocity attribute",
     "adding welocity attribute"},
    {&rigidBodyNode::randomVX, "randomVX", "rvx", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rvx attribute", "adding rvx attribute"},
    {&rigidBodyNode::randomVY, "randomVY", "rvy", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rvy attribute", "adding rvy attribute"},
    {&rigidBodyNode::randomVZ, "randomVZ", "rvz", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rvz attribute", "adding rvz attribute"},
    {&rigidBodyNode::initialSpin, "initialSpin", "insp", Kind::Point, 0, 0, false, "creating initialSpin attribute",
     "adding initialSpin attribute"},
    {&rigidBodyNode::randomWX, "randomWX", "rwx", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rwx attribute", "adding rwx attribute"},
    {&rigidBodyNode::randomWY, "randomWY", "rwy", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rwy attribute", "adding rwy attribute"},
    {&rigidBodyNode::randomWZ, "randomWZ", "rwz", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating rwz attribute", "adding rwz attribute"},
    {&rigidBodyNode::ca_rigidBody, "ca_rigidBody", "carb", Kind::Bool, 0, kTrigger, false,
     "creating ca_rigidBody attribute", "adding ca_rigidBody attribute"},
    {&rigidBodyNode::ca_rigidBodyParam, "ca_rigidBodyParam", "carbp", Kind::Bool, 0, kTrigger, false,
     "creating ca_rigidBodyParam attribute", "adding ca_rigidBodyParam attribute"},
    {&rigidBodyNode::ca_activeState, "ca_activeState", "caas", Kind::Bool, 0, kTrigger, false,
     "creating ca_activeState attribute", "adding ca_activeState attribute"},
    {&rigidBodyNode::ca_rigidBodyDeform, "ca_rigidBodyDeform", "carbpd", Kind::Bool, 0, kTrigger, false,
     "creating ca_rigidBodyDeform attribute", "adding ca_rigidBodyDeform attribute"},
    {&rigidBodyNode::animatedTRS, "animatedTRS", "atrs", Kind::Bool, 0, kInternal, false,
     "creating ca_animated attribute", "adding ca_animated attribute"},
    {&rigidBodyNode::hasZykKeys, "hasZykKeys", "hpk", Kind::Bool, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating hasZykkeys attribute", "adding hasZykkeys attribute"},
    {&rigidBodyNode::animated, "animated", "anim", Kind::Bool, 0, kAttrHidden | kAttrNotStorable, false,
     "creating ia_keyVertex attribute", "adding ia_keyVertex attribute"},
    {&rigidBodyNode::affectForceFields, "affectForceFields", "aff", Kind::Bool, 0, 0, false,
     "creating ia_forceField attribute", "adding ia_forceFields attribute"},
    {&rigidBodyNode::ca_forceFields, "ca_forceFields", "caff", Kind::Bool, 0, kTrigger, false,
     "creating ca_forceFields attribute", "adding ca_forceFields attribute"},
    {&rigidBodyNode::ca_centerMass, "ca_centerMass", "cacm", Kind::Bool, 0, kTrigger, false,
     "creating ca_centerMass attribute", "adding ca_centerMass attribute"},
    {&rigidBodyNode::ca_selected, "ca_selected", "ces", Kind::Bool, 0, kTrigger, false,
     "creating ca_selected attribute", "adding ca_selected attribute"},
    {&rigidBodyNode::usercommand, "usercommand", "use", Kind::Bool, 0, kInternal, false,
     "creating ca_centerMass attribute", "adding ia_usercommand attribute"},
    {&rigidBodyNode::lastPosition, "lastPosition", "pos0", Kind::Point, 0, kInternal, false,
     "creating lastPosition attribute", "adding lastPosition attribute"},
    {&rigidBodyNode::lastRotation, "lastRotation", "rot0", Kind::Point, 0, kInternal, false,
     "creating lastRotation attribute", "adding lastRotation attribute"},
    {&rigidBodyNode::index, "index", "idx", Kind::Int, -1, kAttrHidden | kAttrNotConnectable, false,
     "creating ia_index attribute", "adding ia_index attribute"},
    {&rigidBodyNode::ca_index, "ca_index", "cidx", Kind::Bool, 0, kTrigger, false, "creating ca_index attribute",
     "adding ca_index attribute"},
    {&rigidBodyNode::keysTX, "keysTX", "ktx", Kind::Double, 0, kAttrHidden, false, "creating ktx attribute",
     "adding ktx attribute"},
    {&rigidBodyNode::keysTY, "keysTY", "kty", Kind::Double, 0, kAttrHidden, false, "creating kty attribute",
     "adding kty attribute"},
    {&rigidBodyNode::keysTZ, "keysTZ", "ktz", Kind::Double, 0, kAttrHidden, false, "creating ktz attribute",
     "adding ktz attribute"},
    {&rigidBodyNode::keysRX, "keysRX", "krx", Kind::Angle, 0, kAttrHidden, false, "creating ktx attribute",
     "adding krx attribute"},
    {&rigidBodyNode::keysRY, "keysRY", "kry", Kind::Angle, 0, kAttrHidden, false, "creating kty attribute",
     "adding kry attribute"},
    {&rigidBodyNode::keysRZ, "keysRZ", "krz", Kind::Angle, 0, kAttrHidden, false, "creating ktz attribute",
     "adding krz attribute"},
    {&rigidBodyNode::transFrame, "transFrame", "tfr", Kind::Int, 0, kAttrHidden | kAttrNotConnectable, false,
     "creating transFrame attribute", "adding transFrame attribute"},
};

// Creates the attribute of one row with the function set its kind needs, applies default and
// limits, and hands it to addNodeAttribute together with the creation status. When creation fails,
// the separate default and limit calls are skipped.
MStatus addAttributeRow(const AttributeRow& row)
{
    MStatus st;
    MFnNumericAttribute n;
    MFnTypedAttribute t;
    MFnMessageAttribute m;
    MFnUnitAttribute u;
    // Bool, Int, Double, Double3 and Point keep this choice; the Mesh, Message and Angle cases
    // replace it. The last call has to get the function set that holds the new attribute, not an
    // empty one.
    MFnAttribute* fn = &n;
    MObject& attribute = *row.attribute;
    switch (row.kind) {
    case Kind::Mesh:
        attribute = t.create(row.longName, row.shortName, MFnData::kMesh, MObject::kNullObj, &st);
        fn = &t;
        break;
    case Kind::Message:
        attribute = m.create(row.longName, row.shortName, &st);
        fn = &m;
        break;
    case Kind::Bool:
        attribute = n.create(row.longName, row.shortName, MFnNumericData::kBoolean, row.defaultValue, &st);
        break;
    case Kind::Int:
        attribute = n.create(row.longName, row.shortName, MFnNumericData::kInt, row.defaultValue, &st);
        break;
    case Kind::Double:
        attribute = n.create(row.longName, row.shortName, MFnNumericData::kDouble, row.defaultValue, &st);
        break;
    case Kind::Double3:
        attribute = n.create(row.longName, row.shortName, MFnNumericData::k3Double, 0.0, &st);
        if (st)
            n.setDefault(row.defaultValue, row.defaultValue, row.defaultValue);
        break;
    case Kind::Point:
        // A point's default is set before it is added (its flags after).
        attribute = n.createPoint(row.longName, row.shortName, &st);
        if (st && row.defaultValue != 0.0)
            n.setDefault(row.defaultValue, row.defaultValue, row.defaultValue);
        break;
    case Kind::Angle:
        attribute = u.create(row.longName, row.shortName, MFnUnitAttribute::kAngle, row.defaultValue, &st);
        fn = &u;
        break;
    }
    // The limits go through the numeric function set, so the flag suits numeric kinds only; the
    // rows that set it are all Double. friction, for example, starts at 0.7 and accepts nothing
    // above 1.
    if (st && row.unitRange) {
        n.setMin(0.0);
        n.setMax(1.0);
    }
    return addNodeAttribute(*fn, attribute, st, row.settings, row.createStep, row.addStep);
}

}  // namespace

void* rigidBodyNode::creator()
{
    return new rigidBodyNode;
}

// Runs when the node type is registered, before a node of it can exist. All attributes are added
// first, since an affects relation can only be declared between attributes the node type already
// has.
MStatus rigidBodyNode::initialize()
{
    // Serial numbers run 1, 3, 5, ... from each load of the plug-in.
    serialCounter = 0;
    MStatus st;
    for (const AttributeRow& row : kAttributes)
        if (!(st = addAttributeRow(row)))
            return st;

    // Sorts changes by the work they call for. A new mass or friction dirties ca_rigidBodyParam, a
    // change of passive or enabled ca_activeState, and a new collision shape ca_rigidBody,
    // ca_rigidBodyDeform and massCenter. Going dirty does no work by itself; that waits until the
    // trigger is pulled. An input missing from this list would change without its trigger being
    // evaluated again.
    return declareAffects({
        {&selected, &ca_selected, "adding attributeAffects(ia_selected, ca_selected)"},
        {&inCollisionShape, &ca_rigidBody, "adding attributeAffects(ia_collisionShape, ca_rigidBody)"},
        {&inCollisionShape, &massCenter, "adding attributeAffects(ia_collisionShape, ia_zykPosition)"},
        {&inCollisionShape, &ca_rigidBodyDeform,
         "adding attributeAffects(ia_deform_collisionShape, ca_rigidBodyDeform)"},
        {&transFrame, &ca_rigidBodyParam, "adding attributeAffects(ia_transFrame, ca_rigidBodyParam)"},
        {&index, &ca_index, "adding attributeAffects(ia_index, ca_index)"},
        {&mass, &ca_rigidBodyParam, "adding attributeAffects(ia_mass, ca_rigidBodyParam)"},
        {&bounciness, &ca_rigidBodyParam, "adding attributeAffects(ia_restitution, ca_rigidBodyParam)"},
        {&friction, &ca_rigidBodyParam, "adding attributeAffects(ia_friction, ca_rigidBodyParam)"},
        {&linearDamping, &ca_rigidBodyParam, "adding attributeAffects(ia_linearDamping, ca_rigidBodyParam)"},
        {&gapfactor, &ca_rigidBodyParam, "adding attributeAffects(ia_linearDamping, ca_rigidBodyParam)"},
        {&angularDamping, &ca_rigidBodyParam, "adding attributeAffects(ia_angularDamping, ca_rigidBodyParam)"},
        {&massCenter, &ca_centerMass, "adding attributeAffects(ia_centerMass,, ca_centerMass)"},
        {&passive, &ca_activeState, "adding attributeAffects(ia_passive, ca_activeState)"},
        {&firstHitActive, &ca_activeState, "adding attributeAffects(ia_firstHitActive, ca_activeState)"},
        {&enabled, &ca_activeState, "adding attributeAffects(ia_passive, ca_activeState)"},
        {&initialSpin, &welocity, "adding attributeAffects(ia_initialSpin, oa_welocity)"},
        {&initialVelocity, &velocity, "adding attributeAffects(ia_initialVelocity, oa_velocity)"},
        {&affectForceFields, &ca_forceFields, "adding attributeAffects(ia_forceFields, ca_forceFields)"},
    });
}

namespace {

// The set lives inside the function, so it is built at the first call whatever the order in which
// the program's static objects are set up. It holds plain pointers and owns none of the nodes.
std::unordered_set<rigidBodyNode*>& liveRigidBodies()
{
    static std::unordered_set<rigidBodyNode*> nodes;
    return nodes;
}

}  // namespace

// Nodes enter the set in the constructor and leave it in the destructor, so it follows the C++
// objects and not the scene. A node the user deleted but the host keeps for undo is still in it,
// and one under construction has no valid thisMObject yet.
rigidBodyNode::rigidBodyNode()
{
    liveRigidBodies().insert(this);
}

// Gives the set itself, not a copy, so creating or deleting a body while looping over it can
// invalidate the iteration. The nodes come in no fixed order.
const std::unordered_set<rigidBodyNode*>& rigidBodyNode::liveNodes()
{
    return liveRigidBodies();
}

// The node leaves the set first, so that a walk over the live nodes during the rest of the
// teardown does not meet it. The fracture node is told next, while the engine body still exists;
// then the body and the frame cache are released.
rigidBodyNode::~rigidBodyNode()
{
    liveRigidBodies().erase(this);
    if (fractureNode)
        fractureNode->detachRigidBody(this, false);
    releaseBody(&body);
    cache.release();
}

// A fixed cube from -1 to 1 on each axis in the node's own space, whatever the size of the body's
// mesh; the transform above it scales and moves it.
MBoundingBox rigidBodyNode::boundingBox() const
{
    return MBoundingBox(MPoint(-kLocatorBound, -kLocatorBound, -kLocatorBound),
                        MPoint(kLocatorBound, kLocatorBound, kLocatorBound));
}

// False tells the host to store the value in the data block in the usual way; nothing is kept
// aside in members.
bool rigidBodyNode::setInternalValueInContext(const MPlug&, const MDataHandle&, MDGContext&)
{
    return false;
}

// Adds no plugs of its own, so within the node the relations declared in initialize alone decide
// what goes dirty.
MStatus rigidBodyNode::setDependentsDirty(const MPlug&, MPlugArray&)
{
    return MS::kSuccess;
}

// --- queries ----------------------------------------------------------------------

bool rigidBodyNode::isEnabled() const
{
    // Read through the plug, so a key or connection on the attribute is evaluated; the queries
    // below that read a single attribute work the same way.
    return MPlug(thisMObject(), enabled).asBool();
}

int rigidBodyNode::passiveState() const
{
    return MPlug(thisMObject(), passive).asInt();
}

bool rigidBodyNode::isFirstHitActive() const
{
    return MPlug(thisMObject(), firstHitActive).asBool();
}

bool rigidBodyNode::isJaggy() const
{
    return MPlug(thisMObject(), isJaggyAttr).asBool();
}

bool rigidBodyNode::isAnimatedFlag() const
{
    return MPlug(thisMObject(), animated).asBool();
}

// Without an engine body the answer is false whatever the settings. Otherwise one switch is
// enough: with the body's own `enabled` off and its fracture node enabled, the result is still
// true.
bool rigidBodyNode::isActive() const
{
    if (!body)
        return false;
    return isEnabled() || (fractureNode && fractureNode->isEnabled());
}

// Decided by the volume test on the engine body, not by reading the `mass` attribute; false as
// long as there is no body.
bool rigidBodyNode::isMassNegative() const
{
    return body && hasNoVolume(body);
}

MObject rigidBodyNode::collisionShapeObject() const
{
    return firstConnectedNode(MPlug(thisMObject(), inCollisionShape));
}

MObject rigidBodyNode::connectedCluster() const
{
    MPlugArray sources;
    if (!MPlug(thisMObject(), fracture).connectedTo(sources, true, false) || sources.length() == 0)
        return MObject();
    const MObject source = sources[0].node();
    // A node of another type wired to `fracture` counts as no cluster and gives the same null
    // object as a missing connection, so a caller need only test isNull.
    return MFnDependencyNode(source).typeId() == clusterFractureNode::id ? source : MObject();
}

bool rigidBodyNode::isSelected() const
{
    return isLocatorSelected(this, id);
}

// Looks above the body's own transform. For |group1|wall|body the first pop leaves |group1|wall
// and the second |group1, and the true passed to the host extends the test to the parents of that.
// Keys on wall itself are found by isAnimated with kTransformAnimated.
bool rigidBodyNode::isTransformAnimated() const
{
    MDagPath path;
    if (!MFnDagNode(thisMObject()).getPath(path))
        return false;
    path.pop();
    if (!path.isValid())
        return false;
    path.pop();
    return MAnimUtil::isAnimated(path, true);
}

// Tests the sources of motion picked by `flags` and is true if one of them is animated. An
// animated shape input returns at once, while the other tests gather in `result`. With no flag set
// the answer is false.
bool rigidBodyNode::isAnimated(unsigned flags) const
{
    bool result = false;
    if (flags & kTransformAnimated) {
        MDagPath path;
        if (MFnDagNode(thisMObject()).getPath(path)) {
            path.pop();
            result = MAnimUtil::isAnimated(path, false);
        }
    }
    const MObject shape = collisionShapeObject();
    const bool hasShape = userNodeOf<collisionShapeNode>(shape) != nullptr;
    if ((flags & kShapeInputAnimated) && hasShape && shapeInputAnimated(shape))
        return true;
    if ((flags & kMeshHistory) && hasShape) {
        MPlugArray sources;
        // The search starts at the node that feeds inShape, upstream of the collision shape,
        // because the mesh's history lies there. The call stands before `|| result`, so it is made
        // even when the transform was already found animated.
        if (MPlug(shape, collisionShapeNode::inShape).connectedTo(sources, true, false) && sources.length() > 0)
            result = hasInMeshHistoryNode(sources[0].node()) || result;
    }
    if (flags & kParamsAnimated) {
        const MObject self = thisMObject();
        // One animated parameter settles it, so the loop stops there. massCenter, gapfactor,
        // enabled and the start motion are not looked at: keys on them alone leave this test
        // false.
        for (const MObject* param : {&mass, &bounciness, &friction, &linearDamping, &angularDamping, &passive})
            if (MAnimUtil::isAnimated(MPlug(self, *param), false)) {
                result = true;
                break;
            }
    }
    return result;
}

// --- settings -----------------------------------------------------------------------

void rigidBodyNode::setParamsLocked(bool locked)
{
    // Covers the body's simulation settings, vectors included, and leaves the connections and the
    // hidden triggers alone. A locked plug refuses writes from code as well, so whoever sets one
    // of these has to unlock it first.
    const MObject self = thisMObject();
    for (const MObject* param : {&enabled, &passive, &firstHitActive, &mass, &massCenter, &bounciness, &friction,
                                 &linearDamping, &angularDamping, &gapfactor, &initialVelocity, &initialSpin, &randomVX,
                                 &randomVY, &randomVZ, &randomWX, &randomWY, &randomWZ})
        MPlug(self, *param).setLocked(locked);
}

// Types 1 and 2 mean static, other values dynamic, and only the dynamic case goes on to set the
// start motion. A body must exist, since it is used without a test. With a fracture node the
// switch goes through the active world along with the owning fracture body; a lone body goes
// through setStaticState.
void rigidBodyNode::applyMotionType(int type)
{
    FractureBody* owner = fractureNode ? fractureNode->fractureBody : nullptr;
    const bool makeStatic = type == 1 || type == 2;
    if (fractureNode) {
        if (activeWorld) {
            if (makeStatic)
                activeWorld->setBodyStatic(body, owner);
            else
                activeWorld->setBodyDynamic(body, owner);
        }
    } else {
        setStaticState(makeStatic);
    }
    if (!makeStatic) {
        const MObject self = thisMObject();
        const auto vectorOf = [&self](const MObject& attribute) {
            const MPlug p(self, attribute);
            return Mgc::MgcVector3(p.child(0).asDouble(), p.child(1).asDouble(), p.child(2).asDouble());
        };
        // Start motion below this squared length is left to the body as it is.
        constexpr double kStartMotionTolerance = 1e-5;
        const Mgc::MgcVector3 v = vectorOf(initialVelocity);
        // The limit applies to the square: a velocity of (0.003, 0, 0) gives 0.000009 and is
        // skipped, (0.004, 0, 0) gives 0.000016 and is set. A zero attribute therefore does not
        // stop motion the body already has.
        if (v.SquaredLength() > kStartMotionTolerance)
            body->setVelocity(v);
        const Mgc::MgcVector3 w = vectorOf(initialSpin);
        if (w.SquaredLength() > kStartMotionTolerance)
            body->setAngularVelocity(w);
    }
}

// A body in the active world is switched by the world, with null for the owner because no fracture
// body is involved. One outside it, or with no world active, has its own static state changed
// directly. The body must exist, since the last two branches call it without a test.
void rigidBodyNode::setStaticState(bool makeStatic)
{
    if (activeWorld && activeWorld->containsBody(body)) {
        if (makeStatic)
            activeWorld->setBodyStatic(body, nullptr);
        else
            activeWorld->setBodyDynamic(body, nullptr);
    } else if (makeStatic) {
        body->enableStatic();
    } else {
        body->disableStatic();
    }
}

void rigidBodyNode::deactivateSolverCache()
{
    if (zykSolverNode* solverNode = connectedSolver(MPlug(thisMObject(), solver)))
        solverNode->deactivateCachedMode();
}

// Evaluates the plugs in list order for their side effects and drops the values. A dirty trigger
// runs its branch of compute while a clean one is merely read, so a second call with nothing
// changed repeats no work.
void rigidBodyNode::pullPlugs(std::initializer_list<const MObject*> plugs)
{
    const MObject self = thisMObject();
    MObject pulled;
    for (const MObject* plug : plugs)
        MPlug(self, *plug).getValue(pulled);
}

void rigidBodyNode::refreshFractureTriggers()
{
    // A fracture node can have several bodies as fragments, so only the one marked as lead pulls
    // its triggers; a body with no fracture node has nothing to pull.
    if (!fractureNode || !isLeadFragment)
        return;
    MObject pulled;
    const MFnDependencyNode fractureFn(fractureNode->thisMObject());
    for (const char* trigger :
         {"ca_propStyle", "ca_randomThreshold", "ca_stressThreshold", "ca_secCracks", "ca_bounciness", "ca_enabled"}) {
        // Looked up by name at run time, so a trigger the fracture node does not have is passed
        // over and the rest are still pulled.
        const MPlug plug = fractureFn.findPlug(trigger);
        if (!plug.isNull())
            plug.getValue(pulled);
    }
}
