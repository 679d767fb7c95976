/*
 * Gives each suitable mesh among the command's objects a rigid body. The flags are read into
 * settings first; then each mesh is filtered, and either the body already under its transform is
 * updated or a new body node is made with its own collision shape and wired to the solver. Both
 * ways set the plugs first and call the body's refresh afterwards, so that it works from the new
 * values. New nodes and connections go through the command's shared modifier, while plug values
 * are set directly.
 */
#include "src/bodies/RigidBodyCmd.h"

#include "engine/bodies/HardBody.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyLineTraits.h"
#include "src/bodies/BodyMass.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/ShatterLineTraits.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

namespace {

const char* const kActiveFlag = "-a";
const char* const kShapeTypeFlag = "-st";
// The largest "-active" value with a meaning of its own: a passive body that
// follows its keys. Larger values are passive bodies all the same.
constexpr unsigned kKeyedPassive = 2;

// Checks against the table and not a range, because the values have a gap: 4 and 6 are accepted, 5
// is not.
bool isShapeType(unsigned value)
{
    for (const bodyline::ShapeTypeField& field : bodyline::kShapeTypeFields)
        if (static_cast<unsigned>(field.value) == value)
            return true;
    return false;
}

// "0 None, 1 Capsule, ..." for the plug-in line's shape types.
MString shapeTypeList()
{
    MString list;
    for (const bodyline::ShapeTypeField& field : bodyline::kShapeTypeFields) {
        if (list.length() > 0)
            list += ", ";
        list += static_cast<int>(field.value);
        list += " ";
        list += field.name;
    }
    return list;
}
const char* const kMultipleFlag = "-mul";

// Fracture bodies of the solver whose fragments' group is animated.
void linkAnimatedFractureBodies(const MObject& solver)
{
    MPlugArray connected;
    MPlug(solver, zykSolverNode::fractureBodies).connectedTo(connected, true, true);
    for (unsigned i = 0; i < connected.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(connected[i]))
            if (fracture->animatedGroup)
                fracture->setAnimSource();
}

// Only ever turns the flag on; a body whose transform is not animated keeps the value it has.
void setFirstHitWhenTransformAnimated(rigidBodyNode& body)
{
    MPlug firstHit(body.thisMObject(), rigidBodyNode::firstHitActive);
    if (body.isTransformAnimated() && !firstHit.asBool())
        firstHit.setValue(true);
}

}  // namespace

void* RigidBodyCmd::creator()
{
    return new RigidBodyCmd;
}

MSyntax RigidBodyCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kActiveFlag, "-active", MSyntax::kUnsigned);
    syntax.addFlag(kShapeTypeFlag, "-shapeType", MSyntax::kUnsigned);
    syntax.addFlag(kMultipleFlag, "-multiple", MSyntax::kBoolean);
    // At least one object has to be given with the call, since the current selection is not taken
    // as a default.
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.useSelectionAsDefault(false);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

bool RigidBodyCmd::worldMeshHasConsumer(const MObject& mesh)
{
    const MPlug worldMesh = MFnDependencyNode(mesh).findPlug("worldMesh");
    if (worldMesh.isNull())
        return false;
    MPlugArray consumers;
    // Looks at outgoing connections of the first instance only; a consumer counts when its node
    // has the history type of this plug-in line.
    worldMesh.elementByLogicalIndex(0).connectedTo(consumers, false, true);
    for (unsigned i = 0; i < consumers.length(); ++i)
        if (consumers[i].node().apiType() == shatterline::kWorldMeshHistoryType)
            return true;
    return false;
}

// Puts the tag in front of the trailing digits, so the number stays at the end: "pCube12" gives
// "pCubeZykBody12", "wall" gives "wallZykBody", and a name of digits only, "12", gives
// "ZykBody12".
MString RigidBodyCmd::bodyNameFor(const MString& transformName)
{
    const std::string name = transformName.str();
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    return MString((name.substr(0, digits) + "ZykBody" + name.substr(digits)).c_str());
}

RigidBodyCmd::Settings RigidBodyCmd::readSettings() const
{
    const MArgDatabase& args = arguments();
    Settings settings;
    unsigned value = 0;
    // A flag that is not given leaves the default in the settings. A value above 2 is stored as it
    // is and only draws a warning.
    if (args.getFlagArgument(kActiveFlag, 0, value)) {
        settings.active = static_cast<int>(value);
        if (value > kKeyedPassive)
            displayWarning(MString("-active ") + value +
                           " is not 0 (active), 1 (passive) or 2 (passive, following its keys): taken as passive");
    }
    if (args.getFlagArgument(kShapeTypeFlag, 0, value)) {
        settings.shapeType = static_cast<int>(value);
        if (!isShapeType(value))
            displayWarning(MString("-shapeType ") + value + " is not a collision shape type (" + shapeTypeList() +
                           "): the body's kind is chosen from its mesh");
    }
    bool multiple = false;
    // Read through a local, so the default stays when the flag is missing.
    if (args.getFlagArgument(kMultipleFlag, 0, multiple))
        settings.multiple = multiple;
    return settings;
}

MStatus RigidBodyCmd::makeBodies(const MObject& solver, const Settings& settings)
{
    bool meshSeen = false;
    bool created = false;
    for (MItSelectionList it(objects(), MFn::kGeometric); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getDagPath(path))
            continue;
        if (!path.hasFn(MFn::kMesh)) {
            if (path.hasFn(MFn::kNurbsSurface))
                displayInfo(" ZYK doesnt work on NURBS, convert it to poly.");
            continue;
        }
        const MObject mesh = path.node();
        // Intermediate shapes are inputs of a mesh's history and not the visible mesh, so they get
        // no body and do not count as seen.
        if (MFnDagNode(mesh).isIntermediateObject())
            continue;
        // A mesh carrying the jagginess history collides as the mesh in front of it.
        const MDagPath source = hasPolyHistory(mesh) ? findUpstreamMesh(path) : path;
        // Set before the tests below, so a mesh skipped by one of them still counts and the call
        // does not end with the request to select polygons.
        meshSeen = true;
        const MFnDagNode sourceFn(source);
        // The argument also counts instancing through a parent, so a mesh under an instanced group
        // is refused as well.
        if (sourceFn.isInstanced(true)) {
            MGlobal::displayError("Object " + sourceFn.name() +
                                  " is an instance, convert it to object( Modify->convert->instance to object)");
            continue;
        }
        MDagPath transform = path;
        transform.pop();
        MObject child;
        // A transform that already carries one of the host's own rigid bodies is left alone.
        if (findHostRigidBodyChild(transform.node(), child))
            continue;
        // Skips a mesh that has no input history of its own while its world mesh already feeds a
        // history node.
        if (!hasInMeshHistoryNode(mesh) && worldMeshHasConsumer(mesh))
            continue;
        // Without "-multiple" a second call on the same object changes its existing body; with it,
        // another body is added under the same transform.
        if (!settings.multiple && findZykRigidBodyChild(transform.node(), child)) {
            updateBody(child, settings);
            continue;
        }
        if (createBody(path, source, transform, solver, settings))
            created = true;
    }

    if (!meshSeen) {
        displayInfo(" Select one or more polygonal objects( not instances).");
        return MS::kFailure;
    }
    // Queued once for the whole call, and only when a body was added; updates alone do not refresh
    // the panel.
    if (created)
        MGlobal::executeCommandOnIdle("updateZykManagePanel");
    return MS::kSuccess;
}

void RigidBodyCmd::updateBody(const MObject& node, const Settings& settings)
{
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    if (!body)
        return;
    // Fragments are turned away before any plug is written, so their mass, centre and state stay
    // untouched.
    if (body->fractureNode) {
        displayWarning("Object " + MFnDependencyNode(node).name() +
                       " belong to a fracture body, use fracture options to modify it state");
        return;
    }
    MPlug(node, rigidBodyNode::usercommand).setValue(true);
    // Mass and centre back to "not set": the body made again from its shape
    // takes both from the mesh.
    MPlug(node, rigidBodyNode::mass).setValue(kUnsetMassCenter);
    const MPlug centre(node, rigidBodyNode::massCenter);
    for (unsigned k = 0; k < 3; ++k)
        centre.child(k).setValue(kUnsetMassCenter);
    // The type is kept on the shape node, so it is set there, and only after the type id confirms
    // that the connected node is a collision shape.
    const MObject shape = firstConnectedNode(MPlug(node, rigidBodyNode::inCollisionShape));
    if (!shape.isNull() && MFnDependencyNode(shape).typeId() == collisionShapeNode::id)
        MPlug(shape, collisionShapeNode::type).setValue(settings.shapeType);
    MPlug(node, rigidBodyNode::passive).setValue(settings.active);
    setFirstHitWhenTransformAnimated(*body);
    // Comes last, after mass, centre, shape type and state have all been written.
    body->refresh();
}

bool RigidBodyCmd::createBody(const MDagPath& path, const MDagPath& source, const MDagPath& transform,
                              const MObject& solver, const Settings& settings)
{
    MDagModifier& edits = modifier();
    const MString bodyName = bodyNameFor(MFnDagNode(transform).name());
    const MObject node = edits.createNode(rigidBodyNode::id, transform.node());
    if (node.isNull())
        return false;
    edits.renameNode(node, bodyName);
    // Run here so that the node exists under its final name before the solver is connected to it.
    edits.doIt();
    edits.connect(MPlug(solver, zykSolverNode::rigidBodies), MPlug(node, rigidBodyNode::solver));
    edits.doIt();

    // Stays 0 when the solver has no such plug; the value is used at the end, when the cache is
    // allocated.
    int cacheSize = 0;
    const MPlug cacheSizePlug(solver, zykSolverNode::cacheSize);
    if (!cacheSizePlug.isNull())
        cacheSize = cacheSizePlug.asInt();
    MPlug(node, rigidBodyNode::passive).setValue(settings.active);
    // Asked of the given mesh and not of the source, which may be the mesh in front of the
    // jagginess history.
    MPlug(node, rigidBodyNode::isJaggyAttr).setValue(hasPolyHistory(path.node()));

    const MObject shape = edits.createNode(collisionShapeNode::id);
    // Without a shape node the body is still completed, only with nothing on its collision input.
    if (!shape.isNull()) {
        edits.renameNode(shape, bodyName + "Shape");
        edits.connect(MPlug(shape, collisionShapeNode::outCollisionShape),
                      MPlug(node, rigidBodyNode::inCollisionShape));
        MPlug(shape, collisionShapeNode::type).setValue(settings.shapeType);
        const MPlug worldMesh = MFnDependencyNode(source.node()).findPlug("worldMesh");
        edits.connect(worldMesh.elementByLogicalIndex(path.instanceNumber()),
                      MPlug(shape, collisionShapeNode::inShape));
        // Lets the shape tell the body whether its mesh is animated; the edits run before the body
        // is asked about its animation below.
        edits.connect(MPlug(shape, collisionShapeNode::animatedMesh), MPlug(node, rigidBodyNode::animated));
        edits.doIt();
    }

    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    // The edits have already run by now, so returning false does not remove the nodes; it only
    // keeps this body from counting as created.
    if (!body)
        return false;
    MPlug(node, rigidBodyNode::usercommand).setValue(true);
    setFirstHitWhenTransformAnimated(*body);
    // A body with an animated transform also makes the solver's fracture bodies with an animated
    // group set their animation source.
    if (body->isAnimated(rigidBodyNode::kTransformAnimated))
        linkAnimatedFractureBodies(solver);
    body->refresh();
    // Asked for only after the refresh, and it can still be null; jagginess is then skipped, but
    // the cache is allocated all the same.
    if (HardBody* engineBody = body->hardBody())
        engineBody->enableJagginess();
    body->allocateCache(cacheSize);
    return true;
}
