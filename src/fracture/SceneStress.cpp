/*
 * Keeps a breakable joint in step with the attributes of its scene node. An edited input makes its
 * ca_ output dirty; when that output is pulled, compute reads the input and passes it to a
 * property setter, which writes the plug and mirrors the value into the joint, for some states
 * through the owner node. The same setters serve the rewind, which replays the start values, and
 * the rebuild, which pushes the attributes into a new joint. Owner and joint may each be null, so
 * the code tests them before use.
 */
#include "src/fracture/SceneStress.h"

#include "engine/fracture/DynamicStress.h"
#include "host/MDataBlock.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "src/fracture/AttributeRows.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/StressProperties.h"
#include "src/plugin/NodeAttributes.h"

const MTypeId SceneStress::id(0x113A82);

MObject SceneStress::enabled, SceneStress::torsion, SceneStress::breakByForce, SceneStress::breakByFrame,
    SceneStress::position, SceneStress::forceStrenght, SceneStress::breakEnergy, SceneStress::frameToBreak,
    SceneStress::fracture, SceneStress::body1Name, SceneStress::body2Name, SceneStress::ca_enabled,
    SceneStress::ca_torsion, SceneStress::ca_breakByFrame, SceneStress::ca_frameToBreak, SceneStress::ca_breakByForce,
    SceneStress::ca_forceStrenght, SceneStress::ca_breakEnergy;

namespace {

// Trigger outputs carry no data: compute sets them to true whatever the input was, and pulling one
// serves only to run its setter. They are therefore hidden and not stored with the scene.
constexpr unsigned kStressTrigger = kAttrNotConnectable | kAttrHidden | kAttrNotStorable | kAttrNotKeyable;

// The set is built on first use, so it exists before the first node registers, whatever the order
// in which static objects are set up.
std::unordered_set<SceneStress*>& stressRegistry()
{
    static std::unordered_set<SceneStress*> nodes;
    return nodes;
}

}  // namespace

SceneStress::SceneStress()
{
    stressRegistry().insert(this);
}

SceneStress::~SceneStress()
{
    // Leaving the registry comes first, so that a walk over liveNodes no longer meets this node
    // while the owner is being told.
    stressRegistry().erase(this);
    // A node that goes away must not stay on its owner's break-by-frame
    // list, which the frame events walk. Its joint may be gone already: it
    // is not touched.
    if (ownerNode)
        ownerNode->forgetFrameBreakStress(this);
    ownerNode = nullptr;
    joint = nullptr;
}

const std::unordered_set<SceneStress*>& SceneStress::liveNodes()
{
    return stressRegistry();
}

void* SceneStress::creator()
{
    return new SceneStress;
}

MStatus SceneStress::initialize()
{
    // The attributes must exist before declareAffects can link them, so a failure here returns
    // before that step.
    const MStatus st = addAttributeSpecs({
        {&enabled, "enabled", "enb", AttributeKind::Bool, 0, kAttrNotKeyable, "creating enabled attribute",
         "adding enabled attribute"},
        {&torsion, "torsion", "tor", AttributeKind::Bool, 0, kAttrNotKeyable, "creating Torsion attribute",
         "adding Torsion attribute"},
        {&breakByForce, "breakByForce", "bbf", AttributeKind::Bool,
         fractureline::kStressBreakByForceDefault ? 1.0 : 0.0, kAttrNotKeyable, "creating breakByForce attribute",
         "adding breakByForce attribute"},
        {&breakByFrame, "breakByFrame", "bfr", AttributeKind::Bool, 0, kAttrNotKeyable,
         "creating breakByFrame attribute", "adding breakByFrame attribute"},
        {&position, "position", "pos", AttributeKind::Point, 0, kAttrNotKeyable, "creating ia_position attribute",
         "adding ia_position attribute"},
        {&forceStrenght, "forceStrenght", "fes", AttributeKind::Double, 0, kAttrStorable | kAttrKeyable,
         "creating forceStrenght attribute", "adding forceStrenght attribute"},
        {&breakEnergy, "breakEnergy", "bre", AttributeKind::Double, 0, kAttrKeyable, "creating breakEnergy attribute",
         "adding breakEnergy attribute"},
        {&frameToBreak, "frameToBreak", "frb", AttributeKind::Int, 0, kAttrNotKeyable,
         "creating frameToBreak attribute", "adding frameToBreak attribute"},
        {&fracture, "fracture", "frac", AttributeKind::Message, 0, 0, "creating fracture attribute",
         "adding fracture attribute"},
        {&body1Name, "body1Name", "bd1", AttributeKind::String, 0, kAttrStorable | kAttrShown,
         "creating body1 attribute", "adding body1 attribute"},
        {&body2Name, "body2Name", "bd2", AttributeKind::String, 0, kAttrStorable | kAttrShown,
         "creating body2 attribute", "adding body2 attribute"},
        {&ca_enabled, "ca_enabled", "cebl", AttributeKind::Bool, 0, kStressTrigger, "creating ca_enabled attribute",
         "adding ca_enabled attribute"},
        {&ca_torsion, "ca_torsion", "ctor", AttributeKind::Bool, 0, kStressTrigger, "creating ca_torsion attribute",
         "adding ca_torsion attribute"},
        {&ca_breakByFrame, "ca_breakByFrame", "cbfr", AttributeKind::Bool, 0, kStressTrigger,
         "creating ca_breakByFrame attribute", "adding ca_breakByFrame attribute"},
        {&ca_frameToBreak, "ca_frameToBreak", "cftb", AttributeKind::Bool, 0, kStressTrigger,
         "creating ca_frameToBreak attribute", "adding ca_frameToBreak attribute"},
        {&ca_breakByForce, "ca_breakByForce", "cfrb", AttributeKind::Bool, 0, kStressTrigger,
         "creating ca_breakByForce attribute", "adding ca_breakByForce attribute"},
        {&ca_forceStrenght, "ca_forceStrenght", "cfrv", AttributeKind::Bool, 0, kStressTrigger,
         "creating ca_forceStrenght attribute", "adding ca_forceStrenght attribute"},
        {&ca_breakEnergy, "ca_breakEnergy", "cbre", AttributeKind::Bool, 0, kStressTrigger,
         "creating ca_breakEnergy attribute", "adding ca_breakEnergy attribute"},
    });
    if (!st)
        return st;
    // Seven inputs have a trigger. position, fracture and the two body names have none, so editing
    // them does not run compute; a changed position is read when the joint is rebuilt.
    return declareAffects({
        {&enabled, &ca_enabled, "adding attributeAffects(ia_enabled, ca_enabled)"},
        {&torsion, &ca_torsion, "adding attributeAffects(ia_torsion, ca_torsion)"},
        {&breakByFrame, &ca_breakByFrame, "adding attributeAffects(ia_breakByFrame, ca_breakByFrame)"},
        {&breakByForce, &ca_breakByForce, "adding attributeAffects(ia_breakByForce, ca_breakByForce)"},
        {&frameToBreak, &ca_frameToBreak, "adding attributeAffects(ia_frameToBreak, ca_frameToBreak)"},
        {&forceStrenght, &ca_forceStrenght, "adding attributeAffects(ia_forceStrenght, ca_forceStrenght)"},
        {&breakEnergy, &ca_breakEnergy, "adding attributeAffects(ia_breakEnergy, ca_breakEnergy)"},
    });
}

MStatus SceneStress::compute(const MPlug& plug, MDataBlock& block)
{
    // Set for the four properties that decide how or when the joint breaks; enabled, torsion and
    // the frame number leave the fragments' colours as they are.
    bool recolour = false;
    if (plug == ca_enabled) {
        setBoolProperty("enabled", block.inputValue(enabled).asBool());
    } else if (plug == ca_torsion) {
        setBoolProperty("torsion", block.inputValue(torsion).asBool());
    } else if (plug == ca_breakByFrame) {
        setBoolProperty("breakByFrame", block.inputValue(breakByFrame).asBool());
        recolour = true;
    } else if (plug == ca_breakByForce) {
        setBoolProperty("breakByForce", block.inputValue(breakByForce).asBool());
        recolour = true;
    } else if (plug == ca_frameToBreak) {
        setIntProperty("frameToBreak", block.inputValue(frameToBreak).asInt());
    } else if (plug == ca_forceStrenght) {
        setDoubleProperty("forceStrenght", block.inputValue(forceStrenght).asDouble());
        recolour = true;
    } else if (plug == ca_breakEnergy) {
        setDoubleProperty("breakEnergy", block.inputValue(breakEnergy).asDouble());
        recolour = true;
    } else {
        // Tells the host that this node does not compute the plug. Returning here also skips the
        // recolouring and the solver cache call, which belong to real edits.
        return MS::kUnknownParameter;
    }
    if (recolour)
        recolourEnds();
    if (ownerNode)
        ownerNode->deactivateSolverCache();
    // Without setClean the plug would stay dirty, and the next pull would run the setter again
    // with no new edit.
    block.outputValue(plug).set(true);
    block.setClean(plug);
    return MS::kSuccess;
}

void SceneStress::recolourEnds()
{
    if (!ownerNode)
        return;
    // The switch is an attribute of the owner, not of this node, so it is read at each edit, and
    // nothing is repainted while it is off.
    const MPlug display(ownerNode->thisMObject(), FractureBodyNode::displayStressses);
    if (display.isNull() || !display.asBool())
        return;
    MObject first, second;
    ownerNode->findStressBodies(this, first, second);
    ownerNode->showStressColors(first, 0);
    ownerNode->showStressColors(second, 0);
}

// --- plain accessors ----------------------------------------------------------------

void SceneStress::setName(const MString& name)
{
    MFnDependencyNode(thisMObject()).setName(name, false);
}

MString SceneStress::getName() const
{
    // Read from the node each time and not cached, because the host may change a requested name to
    // keep it unique and the user can rename the node.
    return MFnDependencyNode(thisMObject()).name();
}

void SceneStress::setBody1Name(const MString& name)
{
    MPlug(thisMObject(), body1Name).setValue(name);
}

void SceneStress::setBody2Name(const MString& name)
{
    MPlug(thisMObject(), body2Name).setValue(name);
}

MString SceneStress::getBody1Name() const
{
    return MPlug(thisMObject(), body1Name).asString();
}

MString SceneStress::getBody2Name() const
{
    return MPlug(thisMObject(), body2Name).asString();
}

void SceneStress::setPosition(const float (&p)[3])
{
    const MPlug plug(thisMObject(), position);
    // The point is a compound attribute, so each coordinate goes through its own child plug. Only
    // the attribute changes; an existing joint is not moved.
    for (unsigned i = 0; i < 3; ++i)
        plug.child(i).setValue(p[i]);
}

void SceneStress::getPosition(float (&p)[3]) const
{
    const MPlug plug(thisMObject(), position);
    for (unsigned i = 0; i < 3; ++i)
        p[i] = plug.child(i).asFloat();
}

// --- properties ------------------------------------------------------------------------

MPlug SceneStress::plugNamed(const MString& name) const
{
    // The lookup is by text at run time, so property names must match the long names given in
    // initialize.
    return MFnDependencyNode(thisMObject()).findPlug(name, false);
}

template <class T>
StressProperty SceneStress::writeProperty(const MString& name, T value)
{
    const StressProperty p = propertyNamed(name);
    // The type of value selects the kind to check. Passing "frameToBreak" with a bool fails the
    // test, so the error is shown, the plug stays untouched and the calling setter gets None and
    // mirrors nothing.
    if (!isOfKind(p, value)) {
        reportUnknownProperty(fractureline::kSetterUnknownText, name);
        return StressProperty::None;
    }
    plugNamed(name).setValue(value);
    return p;
}

// The setters that call this template are compiled in another source file, which sees only its
// declaration. These three instantiations give the linker the bodies; a setter of a new type needs
// its own line here.
template StressProperty SceneStress::writeProperty<bool>(const MString&, bool);
template StressProperty SceneStress::writeProperty<int>(const MString&, int);
template StressProperty SceneStress::writeProperty<double>(const MString&, double);

void SceneStress::mirrorEnabled(bool value)
{
    // The owner takes precedence even when a joint is bound, and the joint is switched directly
    // only without an owner. With neither, the value stays in the attribute until
    // reapplyProperties runs on a bound joint.
    if (ownerNode) {
        if (value)
            ownerNode->activateJoint(this);
        else
            ownerNode->deActivateJoint(this);
    } else if (joint) {
        if (value)
            joint->activate();
        else
            joint->deActivate();
    }
}

void SceneStress::mirrorBreakByFrame(bool value)
{
    if (ownerNode) {
        if (value)
            ownerNode->addFrameBreakStress(this);
        else
            ownerNode->removeFrameBreakStress(this);
        // breakByFrameState is not written on this path, since it stands for membership of the
        // owner's list, which the two calls above deal with.
        return;
    }
    // Without an owner the flag follows the value even when there is no joint. storeSnapshot reads
    // this flag, not the attribute.
    breakByFrameState = value;
    if (!joint)
        return;
    if (value)
        joint->enableBreakableByFrame();
    else
        joint->disableBreakableByFrame();
}

bool SceneStress::getBoolProperty(const MString& name)
{
    // The name is checked before the plug is looked up. A false result can thus mean an unknown
    // name as well as a property that is off; the displayed error tells them apart.
    if (!isBoolProperty(propertyNamed(name))) {
        reportUnknownProperty(kGetterUnknownText, name);
        return false;
    }
    return plugNamed(name).asBool();
}

int SceneStress::getIntProperty(const MString& name)
{
    if (propertyNamed(name) != StressProperty::FrameToBreak) {
        reportUnknownProperty(kGetterUnknownText, name);
        return 0;
    }
    // Reading also refreshes the cached frame, so a value set directly on the plug reaches
    // frameToBreakValue here without passing through the setter.
    frameToBreakValue = plugNamed(name).asInt();
    return frameToBreakValue;
}

double SceneStress::getDoubleProperty(const MString& name)
{
    if (!isDoubleProperty(propertyNamed(name))) {
        reportUnknownProperty(kGetterUnknownText, name);
        return 0.0;
    }
    return plugNamed(name).asDouble();
}

// --- snapshot and replay ---------------------------------------------------------------

void SceneStress::restoreSnapshot()
{
    // Without a snapshot the members hold no values of this node: replaying
    // them would overwrite the attributes read from the scene.
    if (!snapshotTaken)
        return;
    // Each step reads the snapshot as the steps before it left it: setters
    // that retake the snapshot make the later steps apply the node's values
    // of that moment.
    const float p[3] = {startPosition[0], startPosition[1], startPosition[2]};
    setPosition(p);
    // The setter receives a copy of the value, so it can store into the same start member while
    // replaying it.
    setDoubleProperty("forceStrenght", startForceStrenght);
    setDoubleProperty("breakEnergy", startBreakEnergy);
    setBoolProperty("enabled", startEnabled);
    setBoolProperty("torsion", startTorsion);
    // This setter also sends frameToBreak again from its attribute; the frame number itself has no
    // start value and keeps its latest edit.
    setBoolProperty("breakByFrame", startBreakByFrame);
    // Comes last so that the joint ends with its saved flags. Break-by-force has no step above and
    // returns only through them.
    if (joint)
        joint->applyInitialState();
}

void SceneStress::reapplyProperties()
{
    // Each value is written back as it was read, so the purpose is the mirroring. The setters for
    // breakByFrame and breakByForce already send the frame and the strength, which are then sent
    // twice with the same value. Several start members are filled on the way, but snapshotTaken
    // stays as it was, so after a scene is opened restoreSnapshot still does nothing until
    // storeSnapshot has run.
    setBoolProperty("enabled", getBoolProperty("enabled"));
    setBoolProperty("breakByFrame", getBoolProperty("breakByFrame"));
    setIntProperty("frameToBreak", getIntProperty("frameToBreak"));
    setDoubleProperty("forceStrenght", getDoubleProperty("forceStrenght"));
    setBoolProperty("breakByForce", getBoolProperty("breakByForce"));
    setDoubleProperty("breakEnergy", getDoubleProperty("breakEnergy"));
    setBoolProperty("torsion", getBoolProperty("torsion"));
}
