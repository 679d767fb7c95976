/*
 * Makes a cracker for each selected mesh that qualifies. redoIt finds the solver, walks the
 * objects and passes each accepted mesh to createCracker, which makes and wires the locator and
 * its collision-shape node and then has the locator evaluate itself. Node creation and connections
 * go through the command's modifier in several flushes, and an empty name from createCracker means
 * that no cracker was made.
 */
#include "src/fracture/zykCrackerCmd.h"

#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

void* zykCrackerCmd::creator()
{
    return new zykCrackerCmd;
}

MSyntax zykCrackerCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-dia", "-diameter", MSyntax::kDouble);
    syntax.addFlag("-new", "-new");
    takeObjects(syntax);
    return syntax;
}

MStatus zykCrackerCmd::redoIt()
{
    const MObject solver = objectsAndSolver("no zyk solver found");
    if (solver.isNull())
        return MS::kFailure;
    const MPlug crackers(solver, zykSolverNode::crackers);

    rewindWhenObjectsAnimated();

    // Only crackers actually made count: a selection of instanced meshes
    // alone makes nothing and must not be reported as done.
    unsigned created = 0;
    for (MItSelectionList it(objects(), MFn::kGeometric); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getDagPath(path) || path.apiType() != MFn::kMesh)
            continue;
        const MFnDagNode mesh(path);
        // Intermediate objects are hidden history inputs of a mesh; accepting them could give one
        // transform a second cracker.
        if (mesh.isIntermediateObject())
            continue;
        // The argument true also catches a mesh that is instanced only through a transform above
        // it.
        if (mesh.isInstanced(true)) {
            MGlobal::displayError("Object " + mesh.name() +
                                  " is an instance, convert it to object( Modify->convert->instance to object)");
            continue;
        }
        const MString name = createCracker(path, crackers);
        if (name.length() == 0)
            continue;
        setResult(name);
        ++created;
    }

    if (created == 0) {
        MGlobal::displayInfo(" error creating cracker");
        return MS::kFailure;
    }
    return MS::kSuccess;
}

MString zykCrackerCmd::createCracker(const MDagPath& path, const MPlug& crackers)
{
    MDagPath transform = path;
    transform.pop();
    MDagModifier& edits = modifier();
    const MObject locator = edits.createNode(zykCrackerNode::id, transform.node());
    if (locator.isNull())
        return MString();
    // A mesh below pSphere1 asks for the names ZykpSphere1 and ZykpSphere1Shape.
    const MString crackerName = "Zyk" + MFnDagNode(transform).name();
    edits.renameNode(locator, crackerName);
    edits.doIt();
    edits.connect(crackers, MPlug(locator, zykCrackerNode::solver));
    edits.doIt();

    const MObject shape = edits.createNode(collisionShapeNode::id);
    if (!shape.isNull()) {
        edits.renameNode(shape, crackerName + "Shape");
        edits.connect(MPlug(shape, collisionShapeNode::outCollisionShape),
                      MPlug(locator, zykCrackerNode::inCollisionShape));
        MPlug(shape, collisionShapeNode::type).setValue(static_cast<int>(collisionShapeNode::kCracker));
        const MPlug worldMesh = MFnDependencyNode(path.node()).findPlug("worldMesh");
        // worldMesh has one element per instance path, and the instance number picks the one for
        // this path.
        edits.connect(worldMesh.elementByLogicalIndex(path.instanceNumber()),
                      MPlug(shape, collisionShapeNode::inShape));
        edits.doIt();
    }

    // buildCrackerBody lowers this flag again at the end of a full build.
    MPlug(locator, zykCrackerNode::usercommand).setValue(true);
    // Pulls the node's outputs now, so the body is built before the command returns and not at
    // some later evaluation.
    if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(locator))
        cracker->evaluateAll();
    return MFnDependencyNode(locator).name();
}
