/*
 * Ties the scene's solver node to one engine world shared by all solvers. Edits to input
 * attributes dirty hidden trigger outputs; when the host pulls one, compute() pushes the matching
 * settings into the world or the bodies' caches, and a pull on `rigidBodies` after a time change
 * evaluates the bodies. Bodies are found through the node's message connections, not a list of its
 * own. Changes that could make baked motion stale also switch cached mode off. The world outlives
 * a single solver: the destructor releases it only when no other solver remains, after releasing
 * its own ground body.
 */
#include "src/solver/zykSolverNode.h"

#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnUnitAttribute.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"
#include "src/solver/TimeCounts.h"

// One flag for the whole plug-in, written when a solver's ca_displaySelected is computed; with
// several solvers the one computed last decides.
bool displaySelectedOnly = false;

// Binary scene files identify the node type by this number, so changing it would make saved
// solvers unreadable. findFirst() matches on it too.
const MTypeId zykSolverNode::id(0x113A60);

// Handles shared by all solver nodes and filled once by initialize(). `crackers` stays null when
// solverline::kHasCrackers is false, so its uses sit behind the same constant.
MObject zykSolverNode::inTime, zykSolverNode::startTime, zykSolverNode::startFrame, zykSolverNode::rigidBodies,
    zykSolverNode::fractureBodies, zykSolverNode::crackers, zykSolverNode::gravity, zykSolverNode::substeps,
    zykSolverNode::fitUnitsToMayaScale, zykSolverNode::gravityEnabled, zykSolverNode::useGroundGrid,
    zykSolverNode::ca_solverParams, zykSolverNode::numThreads, zykSolverNode::ca_numThreads,
    zykSolverNode::ca_indexFbodies, zykSolverNode::displaySelected, zykSolverNode::ca_displaySelected,
    zykSolverNode::cacheSize, zykSolverNode::ca_cacheSize, zykSolverNode::cachedMode, zykSolverNode::cacheActive;

namespace {

// World gravity of a new world until the solver parameters are pushed: the
// engine's 10 m/s^2 times the scene-scale factor 4.
constexpr double kInitialGravity = -10.0;
// Also applied to the gravity attribute while fitUnitsToMayaScale is on.
constexpr double kSceneScaleFactor = 4.0;
// The ground slab: half thickness, its top face through the origin.
constexpr float kGroundHalfThickness = 0.5f;
// Grid colours of the host's display: ground grid in use, and the default.
const char* const kGridInUseColour = "displayColor -dormant \"grid\" 15";
const char* const kGridDefaultColour = "displayColor -dormant \"grid\" 3";
const char* const kCachedModeOff = " ZYK bake cached mode has been deactivated ";
const char* const kCacheShorterThanRange = " ZYK cache size is less than current time range ";

// Trigger outputs: hidden booleans the host neither stores nor connects.
constexpr unsigned kTrigger = kAttrNotConnectable | kAttrHidden | kAttrNotStorable | kAttrNotKeyable;

}  // namespace

void* zykSolverNode::creator()
{
    return new zykSolverNode;
}

// Creates and adds each attribute, returning at the first failure with the status of that step.
// The dependency table comes last because the host accepts an attributeAffects pair only once both
// attributes belong to the node type.
MStatus zykSolverNode::initialize()
{
    MStatus st;
    MFnUnitAttribute u;
    MFnNumericAttribute n;
    MFnMessageAttribute m;

    inTime = u.create("inTime", "it", MFnUnitAttribute::kTime, 0.0, &st);
    if (!(st = addNodeAttribute(u, inTime, st, kAttrHidden, "creating ia_time attribute", "adding ia_time attribute")))
        return st;
    startTime = u.create("startTime", "stm", MFnUnitAttribute::kTime, 1.0, &st);
    if (!(st = addNodeAttribute(u, startTime, st, kAttrHidden | kAttrNotKeyable, "creating ia_startTime attribute",
                                "adding ia_startTime attribute")))
        return st;
    startFrame = n.create("startFrame", "stf", MFnNumericData::kInt, 1.0, &st);
    if (!(st = addNodeAttribute(n, startFrame, st, kAttrShown | kAttrNotKeyable, "creating ia_startFrame attribute",
                                "adding ia_startFrame attribute")))
        return st;
    rigidBodies = m.create("rigidBodies", "rbds", &st);
    if (!(st = addNodeAttribute(m, rigidBodies, st, kAttrHidden, "creating oa_rigidBodies attribute",
                                "adding oa_rigidBodies attribute")))
        return st;
    fractureBodies = m.create("fractureBodies", "fbds", &st);
    if (!(st = addNodeAttribute(m, fractureBodies, st, kAttrHidden, "creating oa_fractureBodies attribute",
                                "adding oa_fractureBodies attribute")))
        return st;
    // Decided at compile time; gatherConnections() tests the same constant before it touches the
    // attribute.
    if constexpr (solverline::kHasCrackers) {
        crackers = m.create("crackers", "crks", &st);
        if (!(st = addNodeAttribute(m, crackers, st, kAttrHidden, "creating oa_crackers attribute",
                                    "adding oa_crackers attribute")))
            return st;
    }
    gravity = n.createPoint("gravity", "grvt", &st);
    if (st)
        n.setDefault(0.0, -9.81, 0.0);
    if (!(st = addNodeAttribute(n, gravity, st, kAttrNotKeyable, "creating gravity attribute",
                                "adding ia_gravity attribute")))
        return st;
    substeps = n.create("substeps", "sbs", MFnNumericData::kInt, 5.0, &st);
    if (!(st = addNodeAttribute(n, substeps, st, kAttrKeyable, "creating substeps attribute",
                                "adding ia_substeps attribute")))
        return st;
    fitUnitsToMayaScale = n.create("fitUnitsToMayaScale", "umu", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, fitUnitsToMayaScale, st, kAttrHidden, "creating useMayaUnits attribute",
                                "adding useMayaUnits attribute")))
        return st;
    gravityEnabled = n.create("gravityEnabled", "genbl", MFnNumericData::kBoolean, 1.0, &st);
    if (!(st = addNodeAttribute(n, gravityEnabled, st, kAttrNotKeyable | kAttrStorable,
                                "creating gravity enabled attribute", "adding ia_enabled attribute")))
        return st;
    useGroundGrid = n.create("useGroundGrid", "ugrid", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, useGroundGrid, st, kAttrNotKeyable | kAttrStorable,
                                "creating grid as ground attribute", "adding ia_groundPlane attribute")))
        return st;
    // The first of the trigger outputs. Its value carries no information, as compute() always
    // writes true; what matters is that pulling it while dirty runs applySolverParams().
    ca_solverParams = n.create("ca_solverParams", "cgr", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_solverParams, st, kTrigger, "creating ca_solverParams attribute",
                                "adding ca_solverParams attribute")))
        return st;
    numThreads = n.create("numThreads", "nth", MFnNumericData::kInt, 1.0, &st);
    if (!(st = addNodeAttribute(n, numThreads, st, kAttrNotConnectable | kAttrStorable | kAttrNotKeyable,
                                "creating numThreads attribute", "adding numThreads attribute")))
        return st;
    ca_numThreads = n.create("ca_numThreads", "cnth", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_numThreads, st, kTrigger, "creating ca_numThreads attribute",
                                "adding ca_numThreads attribute")))
        return st;
    ca_indexFbodies = n.create("ca_indexFbodies", "caif", MFnNumericData::kInt, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_indexFbodies, st,
                                kAttrNotConnectable | kAttrHidden | kAttrStorable | kAttrNotKeyable,
                                "creating indexFbodies attribute", "adding indexFbodies attribute")))
        return st;
    displaySelected = n.create("displaySelected", "dis", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, displaySelected, st, 0, "creating displaySelected attribute",
                                "adding displaySelected attribute")))
        return st;
    ca_displaySelected = n.create("ca_displaySelected", "cadi", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_displaySelected, st, kTrigger, "creating ca_displaySelected attribute",
                                "adding ca_displaySelected attribute")))
        return st;
    // The playback range's length when the type is registered.
    const int rangeLength = wholeUnitsAsInt((MAnimControl::maxTime() - MAnimControl::minTime()).value());
    // The default is fixed at registration and does not follow later changes of the range. It is a
    // difference, not a frame count: a range of 1 to 120 gives 119, the same measure
    // allocateCaches() compares a size with.
    cacheSize = n.create("cacheSize", "chs", MFnNumericData::kInt, rangeLength, &st);
    if (!(st = addNodeAttribute(n, cacheSize, st, kAttrNotConnectable | kAttrStorable | kAttrNotKeyable,
                                "creating ia_cacheSize attribute", "adding ia_cacheSize attribute")))
        return st;
    ca_cacheSize = n.create("ca_cacheSize", "cchs", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_cacheSize, st, kTrigger, "creating ca_cacheSize attribute",
                                "adding ca_cacheSize attribute")))
        return st;
    // Unlike the other attributes with the trigger flags, this one holds state: compute() has no
    // branch for it, and the cache methods read and write it through a plug as an on/off switch.
    cachedMode = n.create("cachedMode", "cm", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, cachedMode, st, kTrigger, "creating cachedMode attribute",
                                "adding cachedMode attribute")))
        return st;
    cacheActive = n.create("cacheActive", "cha", MFnNumericData::kBoolean, 1.0, &st);
    if (!(st = addNodeAttribute(n, cacheActive, st, kAttrNotConnectable | kAttrShown | kAttrStorable | kAttrNotKeyable,
                                "creating cacheActive attribute", "adding cacheActive attribute")))
        return st;

    // Each pair names an input and the output it dirties; an input missing here would change
    // without its setting reaching the engine. applySolverParams() reads neither substeps nor
    // startFrame, yet they are listed so that editing them still ends cached mode. cacheActive
    // shares ca_cacheSize with cacheSize, so either one leads to sizeCaches().
    return declareAffects({
        {&substeps, &ca_solverParams, "adding attributeAffects(ia_substeps, ca_solverParams)"},
        {&fitUnitsToMayaScale, &ca_solverParams, "adding attributeAffects(ia_mayaUnitsd, ca_solverParams)"},
        {&cacheActive, &ca_cacheSize, "adding attributeAffects(ia_cacheActive, ca_cacheSize)"},
        {&gravityEnabled, &ca_solverParams, "adding attributeAffects(ia_gravityEnabled, ca_solverParams)"},
        {&useGroundGrid, &ca_solverParams, "adding attributeAffects(ia_useGroundGrid, ca_solverParams)"},
        {&gravity, &ca_solverParams, "adding attributeAffects(ia_gravity, ca_solverParams)"},
        {&startFrame, &ca_solverParams, "adding attributeAffects(ia_startFrame, ca_solverParams)"},
        {&numThreads, &ca_numThreads, "adding attributeAffects(ia_numThreads, ca_numThreads)"},
        {&cacheSize, &ca_cacheSize, "adding attributeAffects(ia_cacheSize, ca_cacheSize)"},
        {&inTime, &rigidBodies, "adding attributeAffects(ia_time, oa_rigidBodies)"},
        {&displaySelected, &ca_displaySelected, "adding attributeAffects(ia_displaySelected, ca_displaySelected)"},
    });
}

// True only when this call made the world. False covers both a world that already existed, whose
// settings are left alone, and a failed creation, so a caller that must tell them apart has to
// look at activeWorld.
bool zykSolverNode::createWorldIfNone()
{
    if (activeWorld)
        return false;
    PublicWorld* world = createWorld();
    if (!world)
        return false;
    world->reset();
    // Gives (0, -40, 0). The first pull of ca_solverParams replaces it with the attribute's value,
    // by default (0, -9.81, 0) unscaled.
    world->SetGravity(Mgc::MgcVector3(0.0, kInitialGravity, 0.0) * kSceneScaleFactor);
    enableConstraintCoupling();
    world->enableGravity();
    return true;
}

// Builds the slab that stands in for the host grid and leaves it out of the world;
// applySolverParams() puts it in when useGroundGrid is on. The up axis is read only here, so a
// later change of axis does not turn an existing slab.
void zykSolverNode::makeGroundBody()
{
    MString axis;
    MGlobal::executeCommand("upAxis -q -axis", axis);
    Mgc::MgcVector3 up = axis == "z" ? Mgc::MgcVector3(0.0, 0.0, 1.0) : Mgc::MgcVector3(0.0, 1.0, 0.0);
    // The centre lies half a thickness below the origin along the up axis: with y up it is (0,
    // -0.5, 0), which puts the top face at y = 0.
    groundBody = createGroundBody(Mgc::MgcVector3(0.0, 0.0, 0.0) - kGroundHalfThickness * up, up, kGroundHalfThickness);
    if (groundBody) {
        groundBody->info.setName("groundGrid");
        // The ground starts outside the world.
        if (activeWorld)
            activeWorld->removeBody(groundBody, nullptr);
    }
}

// Deleting a solver takes its connected rigid bodies, fracture bodies and crackers with it. The
// order matters: connected nodes go first, then the ground, and the shared world last, so nothing
// is released into a world already destroyed.
zykSolverNode::~zykSolverNode()
{
    MPlugArray rb, cr, fb;
    // Copied out before anything is deleted, because deleting a node breaks the connections the
    // lists are built from.
    gatherConnections(rb, cr, fb);
    for (const MPlugArray* list : {&rb, &fb, &cr})
        for (unsigned i = 0; i < list->length(); ++i) {
            const MObject node = (*list)[i].node();
            if (!node.isNull())
                MGlobal::deleteNode(node);
        }
    if (groundBody)
        releaseBody(&groundBody);
    // Passing this leaves out the node being destroyed, should the iterator still meet it. Bodies
    // of another solver live in the same world, so it must survive while one exists.
    if (!otherSolverInScene(this))
        releaseWorld();
    // Queued for idle time so that the colour command runs after the deletion in progress and not
    // inside it.
    MGlobal::executeCommandOnIdle(kGridDefaultColour);
}

// Empties the world before destroying it, and does nothing when there is none. Both callers here
// release ground bodies first, since those belong to the solver nodes.
void zykSolverNode::releaseWorld()
{
    if (!activeWorld)
        return;
    activeWorld->removeAllBodies();
    destroyWorld(&activeWorld);
}

// Frees the engine side while solver nodes may still be in the scene. Every solver's ground body
// goes before the world they share; the nodes themselves are not deleted.
void zykSolverNode::releaseEngineAtExit()
{
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (zykSolverNode* solver = userNodeOf<zykSolverNode>(it.item()))
            if (solver->groundBody)
                releaseBody(&solver->groundBody);
    releaseWorld();
}

// With a null `self` nothing is left out, so it then tells whether the scene holds any solver at
// all.
bool zykSolverNode::otherSolverInScene(const zykSolverNode* self)
{
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
        const zykSolverNode* solver = userNodeOf<zykSolverNode>(it.item());
        if (solver && solver != self)
            return true;
    }
    return false;
}

// First means first in the host's iteration order, which need not be the solver with the lowest
// number in its name. A null object is returned when there is none.
MObject zykSolverNode::findFirst()
{
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (MFnDependencyNode(it.item()).typeId() == id)
            return it.item();
    return MObject();
}

// Collects plugs connected in either direction, so it does not matter whether the solver's
// attribute is source or destination. The same node can appear more than once if several of its
// plugs are connected.
void zykSolverNode::gatherConnections(MPlugArray& rb, MPlugArray& cr, MPlugArray& fb) const
{
    const MObject self = thisMObject();
    MPlug(self, rigidBodies).connectedTo(rb, true, true);
    // Without crackers the list is cleared, so a caller can loop over all three arrays without
    // testing the constant.
    if constexpr (solverline::kHasCrackers)
        MPlug(self, crackers).connectedTo(cr, true, true);
    else
        cr.clear();
    MPlug(self, fractureBodies).connectedTo(fb, true, true);
}

// False tells the host that the value was not taken over here, so it stores it in the data block
// as usual.
bool zykSolverNode::setInternalValueInContext(const MPlug&, const MDataHandle&, MDGContext&)
{
    return false;
}

// Adds no plugs of its own: the pairs declared in initialize() already cover the dirtying.
MStatus zykSolverNode::setDependentsDirty(const MPlug&, MPlugArray&)
{
    return MS::kSuccess;
}

// Runs one action for the requested output. The action's effect is on the world, the bodies or a
// global; the output itself only records that it ran. Once clean, the output is not computed again
// until one of its inputs changes, so a new setting needs both a branch here and a pair in
// initialize(). Plugs not handled are handed back as unknown.
MStatus zykSolverNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == ca_solverParams) {
        applySolverParams(plug, block);
    } else if (plug == rigidBodies) {
        evaluateRigidBodies(plug, block);
    } else if (plug == ca_numThreads) {
        applyThreadSetting(block);
    } else if (plug == ca_cacheSize) {
        sizeCaches(block);
    } else if (plug == ca_displaySelected) {
        displaySelectedOnly = block.inputValue(displaySelected).asBool();
    } else {
        return MS::kUnknownParameter;
    }
    block.outputValue(plug).set(true);
    block.setClean(plug);
    return MS::kSuccess;
}

// Pushes gravity and the ground grid into the world in one go, whichever input changed. Without a
// world only cached mode is affected, and the attribute values wait for the next pull that finds
// one.
void zykSolverNode::applySolverParams(const MPlug&, MDataBlock& block)
{
    if (activeWorld) {
        if (block.inputValue(gravityEnabled).asBool())
            activeWorld->enableGravity();
        else
            activeWorld->disableGravity();
        const float3& g = block.inputValue(gravity).asFloat3();
        Mgc::MgcVector3 value(g[0], g[1], g[2]);
        // With the factor 4 the default -9.81 becomes -39.24. The attribute keeps the unscaled
        // value, so repeated pulls do not multiply it again.
        if (block.inputValue(fitUnitsToMayaScale).asBool())
            value = value * kSceneScaleFactor;
        activeWorld->SetGravity(value);

        int gridShown = 0;
        MGlobal::executeCommand("grid -q -toggle", gridShown);
        // With the host grid hidden the ground stays where it was.
        if (gridShown != 0) {
            // The grid's colour and the slab change together, so the display shows whether bodies
            // can land on the grid.
            if (block.inputValue(useGroundGrid).asBool()) {
                MGlobal::executeCommand(kGridInUseColour);
                if (groundBody)
                    activeWorld->addBody(groundBody, 0);
            } else {
                MGlobal::executeCommand(kGridDefaultColour);
                activeWorld->removeBody(groundBody, nullptr);
            }
        }
    }
    // Outside the world test on purpose of the rule that any solver parameter change ends cached
    // mode, since baked motion was made with the old values.
    deactivateCachedMode();
}

// The old value is read before it is cleared, so the warning appears only when cached mode really
// was on; a second parameter change in a row stays silent.
void zykSolverNode::deactivateCachedMode()
{
    MPlug plug(thisMObject(), cachedMode);
    if (plug.isNull())
        return;
    bool wasOn = false;
    plug.getValue(wasOn);
    plug.setValue(false);
    if (wasOn)
        MGlobal::displayWarning(kCachedModeOff);
}

// Gives every connected rigid body a cache of `size` and starts over: last simulated time goes
// back to 0 and cached mode ends. Connected nodes of another type are passed over.
void zykSolverNode::allocateCaches(MDataBlock&, int size)
{
    // Switches undo recording off without flushing the queue, which keeps the plug change below
    // out of the undo history. The matching call at the end must be reached, so an early return
    // between the two would leave undo off.
    MGlobal::executeCommand("undoInfo -swf off");
    MPlugArray rb;
    MPlug(thisMObject(), rigidBodies).connectedTo(rb, true, true);
    for (unsigned i = 0; i < rb.length(); ++i)
        if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]))
            body->allocateCache(size);
    lastSimulatedTime.setValue(0.0);
    MPlug mode(thisMObject(), cachedMode);
    if (!mode.isNull()) {
        bool wasOn = false;
        mode.getValue(wasOn);
        mode.setValue(false);
        if (wasOn)
            MGlobal::displayInfo(kCachedModeOff);
    }
    // Strictly greater: for a range of 1 to 120 the difference is 119, so a size of 119 passes and
    // 118 brings the warning. It is only a notice; the size is used as given.
    if ((MAnimControl::maxTime() - MAnimControl::minTime()).value() > size)
        MGlobal::displayWarning(kCacheShorterThanRange);
    cacheLength = size;
    MGlobal::executeCommand("undoInfo -swf on");
}

// Changes the size of existing caches. Unlike allocateCaches() it leaves lastSimulatedTime as it
// is and does not compare the size with the playback range.
void zykSolverNode::resizeCaches(MDataBlock&, int size)
{
    MGlobal::executeCommand("undoInfo -swf off");
    MPlugArray rb;
    MPlug(thisMObject(), rigidBodies).connectedTo(rb, true, true);
    for (unsigned i = 0; i < rb.length(); ++i)
        if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]))
            body->resizeCache(size);
    MPlug mode(thisMObject(), cachedMode);
    if (!mode.isNull()) {
        mode.setValue(false);
        MGlobal::displayWarning(kCachedModeOff);
    }
    cacheLength = size;
    MGlobal::executeCommand("undoInfo -swf on");
}

// The switch belongs to the shared world, so it acts on the bodies of every solver. It is not
// remembered: a call made without a world has no later effect.
void zykSolverNode::setReportCollisions(bool on)
{
    if (!activeWorld)
        return;
    if (on)
        activeWorld->enableRepportCollisions();
    else
        activeWorld->disableRepportCollisions();
}

void zykSolverNode::clearCollisions()
{
    if (activeWorld)
        activeWorld->releaseReportedContacts();
}

// Reads the plug rather than a copy, so it follows the attribute at once; the answer stays false
// if the plug gives no value.
bool zykSolverNode::isFitUnitsToMayaScale() const
{
    bool on = false;
    MPlug(thisMObject(), fitUnitsToMayaScale).getValue(on);
    return on;
}

bool zykSolverNode::addRigidBody(const MObject& node)
{
    return switchRigidBody(node, true);
}

bool zykSolverNode::removeRigidBody(const MObject& node)
{
    return switchRigidBody(node, false);
}

// Enables or disables the engine body of a node and leaves its connection to `rigidBodies` alone,
// so a removed body can be added again. False means there was no world or no engine body; nothing
// has changed then, cached mode included.
bool zykSolverNode::switchRigidBody(const MObject& node, bool enable)
{
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    if (!activeWorld || !body || !body->hardBody())
        return false;
    if (enable)
        body->enable();
    else
        body->disable();
    // Baked motion was made with the previous set of active bodies, so it no longer applies.
    deactivateCachedMode();
    return true;
}

// Returns the number of bodies the engine reports and passes its array on through `touching`. On
// the early return `touching` is not written, so the caller should start it at null and check the
// count first.
int zykSolverNode::collisionList(rigidBodyNode& body, HardBody*** touching)
{
    HardBody* engineBody = body.hardBody();
    if (!activeWorld || !engineBody)
        return 0;
    return activeWorld->getTouchingBodies(engineBody, touching);
}

// Follows the same contract as collisionList(): both nodes need an engine body, and `points` is
// left unwritten when 0 is returned early.
int zykSolverNode::collisionPoints(rigidBodyNode& a, rigidBodyNode& b, Mgc::MgcVector3** points)
{
    HardBody* bodyA = a.hardBody();
    HardBody* bodyB = b.hardBody();
    if (!activeWorld || !bodyA || !bodyB)
        return 0;
    return activeWorld->getContactPoints(bodyA, bodyB, points);
}
