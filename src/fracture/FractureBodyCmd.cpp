/*
 * Joins the selected rigid bodies into a new fracture body. redoIt() filters the selection,
 * creates the node, connects and locks the fragments, links the node to their solver and has it
 * build the engine body. Fragments that the build did not take are released again, and a failed
 * build is rolled back by abandon(). Only after a successful build is the body pinned, if it
 * touches the ground, reports first hit or is animated. Scene edits go through the command's
 * modifier and must be committed with doIt() before a step that depends on them.
 */
#include "src/fracture/FractureBodyCmd.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

#include <algorithm>

namespace {

const char* const kDistanceFlag = "-dTh";
const char* const kNameFlag = "-n";
const char* const kCheckFlag = "-chk";
const char* const kNearestFlag = "-nea";

// The rigid body of a selected plug-in locator when it may become a
// fragment: no fragment yet, with an engine body, not animated.
rigidBodyNode* validBody(const MObject& node)
{
    // Later code calls hardBody() on accepted bodies without a null test, so the check here has to
    // stay.
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    if (!body || body->fractureNode || !body->hardBody())
        return nullptr;
    if (body->isAnimated(rigidBodyNode::kTransformAnimated | rigidBodyNode::kShapeInputAnimated))
        return nullptr;
    return body;
}

// Passive with first-hit activation, pushed into the engine body; in the
// line that pins by first hit alone, only "firstHitActive" becomes 1.
void makePassiveFirstHit(const MObject& node)
{
    if constexpr (fractureline::kPinningMakesPassive)
        MPlug(node, FractureBodyNode::passive).setValue(true);
    // Both attributes are set before either trigger is read, so the engine body never sees one
    // without the other.
    MPlug(node, FractureBodyNode::firstHitActive).setValue(1);
    if constexpr (fractureline::kPinningMakesPassive) {
        MPlug(node, FractureBodyNode::ca_passive).asBool();
        MPlug(node, FractureBodyNode::ca_firstHit).asBool();
    }
}

}  // namespace

void* FractureBodyCmd::creator()
{
    return new FractureBodyCmd;
}

MSyntax FractureBodyCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kDistanceFlag, "-distanceThr", MSyntax::kDouble);
    syntax.addFlag(kNameFlag, "-name", MSyntax::kString);
    syntax.addFlag(kCheckFlag, "-check", MSyntax::kBoolean);
    syntax.addFlag(kNearestFlag, "-nearest");
    takeObjects(syntax);
    return syntax;
}

MStatus FractureBodyCmd::redoIt()
{
    const MArgDatabase& args = arguments();
    double distance = 0.0;
    args.getFlagArgument(kDistanceFlag, 0, distance);
    MString name;
    // A missing name and an empty one are treated alike.
    if (!args.getFlagArgument(kNameFlag, 0, name) || name.length() == 0)
        name = kDefaultName;
    bool check = false;
    args.getFlagArgument(kCheckFlag, 0, check);
    const bool nearest = args.isFlagSet(kNearestFlag);

    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    if constexpr (fractureline::kCommandsMoveTimeToStart)
        moveTimeToStart(" time set to start frame to create fracture body");

    // Read after the possible move to the start frame, so the rest positions belong to the frame
    // the body is created at.
    const MTime now = MAnimControl::currentTime();
    std::vector<rigidBodyNode*> bodies;
    MItSelectionList it(objects(), MFn::kPluginLocatorNode);
    for (; !it.isDone(); it.next()) {
        MObject node;
        it.getDependNode(node);
        if (rigidBodyNode* body = validBody(node)) {
            // The position is stored first, since the reset returns the body to what was just
            // stored. This also happens with "-check".
            body->storeRestPosition(now);
            body->resetTransformToRest();
            bodies.push_back(body);
        }
    }
    // Counts valid bodies, not selected objects: three locators of which two are animated leave
    // one and fail. No node has been created yet, so there is nothing to take back.
    if (bodies.size() < 2) {
        displayError("Select at least two valid nodes");
        return MS::kFailure;
    }

    // The report ends here, before any node or connection is made.
    if (check) {
        setResult(checkWarnings(bodies));
        return MS::kSuccess;
    }

    MDagModifier& edits = modifier();
    FractureBodyNode* fracture = createFractureNode(edits, name);
    if (!fracture)
        return MS::kFailure;
    const MObject node = fracture->thisMObject();
    // Has to be on the node before the build, which reads its joint distance from this attribute;
    // restsOnGround() reads it again.
    MPlug(node, FractureBodyNode::distThreshold).setValue(distance);
    const MPlug rigidBodies(node, FractureBodyNode::rigidBodies);

    MObject lastLocator;
    for (it.reset(); !it.isDone(); it.next()) {
        // Assigned before the validity test, so after the loop it holds the last plug-in locator
        // of the selection even if that one was rejected. The solver is looked up from it.
        it.getDependNode(lastLocator);
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(lastLocator);
        if (!body || std::find(bodies.begin(), bodies.end(), body) == bodies.end())
            continue;
        const MObject bodyNode = body->thisMObject();
        // A static body waiting for its first hit joins as a dynamic one: both attributes are
        // cleared and the trigger is read to apply them.
        if (body->hardBody()->isStatic() && body->isFirstHitActive()) {
            MPlug(bodyNode, rigidBodyNode::firstHitActive).setValue(false);
            MPlug(bodyNode, rigidBodyNode::passive).setValue(0);
            MPlug(bodyNode, rigidBodyNode::ca_activeState).asBool();
        }
        edits.connect(rigidBodies, MPlug(bodyNode, rigidBodyNode::fracture));
        edits.doIt();
        body->storeRestPosition(now);
        // Locking comes last, after the attribute changes and the connection.
        body->setParamsLocked(true);
        MFnDependencyNode(bodyNode).setLocked(true);
    }
    edits.doIt();
    fracture->setName(name);

    // Built only when the last selected locator leads to a solver; the
    // build's own answer counts as much as the engine body it leaves.
    bool built = false;
    if (zykSolverNode* solver = solverFeeding(lastLocator)) {
        const MObject solverNode = solver->thisMObject();
        edits.connect(MPlug(solverNode, zykSolverNode::fractureBodies), MPlug(node, FractureBodyNode::solver));
        // The solver connection must be in place before the build, which ends by adding the body
        // to the world.
        edits.doIt();
        built = fracture->buildFractureBody(nearest);
        for (rigidBodyNode* body : fragmentsFedBy(node)) {
            // A fragment not owned after the build received no joint. With five bodies selected
            // and one out of reach, that one is disconnected and freed while four remain.
            if (body->fractureNode == fracture)
                continue;
            edits.disconnect(rigidBodies, MPlug(body->thisMObject(), rigidBodyNode::fracture));
            edits.doIt();
            freeFragment(*body);
        }
        MPlug(solverNode, zykSolverNode::fractureBodies).asBool();
    }
    // Also reached when no solver was found, because built is then still false.
    if (!built || !fracture->fractureBody) {
        abandon(node, bodies, nearest);
        return MS::kFailure;
    }

    if (restsOnGround(*fracture))
        makePassiveFirstHit(node);
    if (fracture->fractureBody->isFirstHit(false)) {
        MPlug(node, FractureBodyNode::firstHitActive).setValue(1);
        if constexpr (fractureline::kPinningMakesPassive)
            MPlug(node, FractureBodyNode::ca_firstHit).asBool();
    }
    // Read back from the node, as the host may have changed the requested name to keep it unique.
    const MString nodeName = MFnDependencyNode(node).name();
    if (fracture->animatedGroup) {
        makePassiveFirstHit(node);
        // Without flags this command freezes the group transform, re-reads the collision meshes
        // and stores a new start state. It runs on idle, once this command has returned.
        MGlobal::executeCommandOnIdle("update_dFBody " + commandStringWord(nodeName));
    }
    if (const HardBody* parent = fracture->fractureBody->getParent())
        MGlobal::displayInfo(MString("body ") + parent->info.getName() +
                             " has been set as anim source for the fracture body");
    MGlobal::executeCommandOnIdle("updateZykManagePanel");
    setResult(nodeName);
    return MS::kSuccess;
}

// Tests for contact by making the ground a joint body for a moment and trying to connect it within
// the node's distance threshold. Answers false when the solver does not use its ground grid or has
// no ground body. The caller must make sure that the engine body exists.
bool FractureBodyCmd::restsOnGround(FractureBodyNode& fracture)
{
    zykSolverNode* solver = solverFeeding(fracture.thisMObject());
    if (!solver || !MPlug(solver->thisMObject(), zykSolverNode::useGroundGrid).asBool())
        return false;
    HardBody* ground = solver->getGroundBody();
    if (!ground)
        return false;
    const double distance = MPlug(fracture.thisMObject(), FractureBodyNode::distThreshold).asDouble();
    FractureBody* body = fracture.fractureBody;
    body->addJointBody(ground);
    const bool touches = body->connectBody(ground, distance);
    // Removed whatever the outcome, so the ground does not stay behind as a fragment.
    body->removeJointBody(ground);
    return touches;
}

void FractureBodyCmd::abandon(const MObject& node, const std::vector<rigidBodyNode*>& bodies, bool nearest)
{
    // The engine body is released while the node still exists, since the node is what leads to it.
    if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node))
        fracture->releaseFractureBody();
    MDagModifier& edits = modifier();
    edits.deleteNode(node);
    edits.doIt();
    // Covers all the valid bodies, including any that redoIt() has already freed for lack of a
    // joint.
    for (rigidBodyNode* body : bodies)
        freeFragment(*body);
    displayWarning(nearest ? "invalid selection, most objects are passive"
                           : "distance streshold too short, increase it for the actual selection");
    setResult("");
}
