/*
 * Adds and removes the history nodes that jagginess leaves in front of a shard mesh. Subdividing
 * first deletes the old construction history, then has the host split the faces marked 1 and keep
 * that subdivision as a node. Removal looks only at the node directly feeding "inMesh", so it
 * peels the chain from the mesh backwards: softened normals, tweak nodes, then the subdivision. In
 * a group, removal descends into nested shatter groups, while subdivision stays with the direct
 * children.
 */
#include "src/shatter/JagginessHistory.h"

#include "host/MDGModifier.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "host/MProgressWindow.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/JagginessGeometry.h"
#include "src/shatter/JagginessLineTraits.h"
#include "src/solver/SceneHelpers.h"

namespace {

void runHistoryCommand(const MString& command)
{
    MGlobal::executeCommand(command, false, false);
}

// The plug feeding the mesh's "inMesh" (null when nothing feeds it).
MPlug meshInput(const MObject& mesh, MPlug& inMesh)
{
    // `inMesh` is handed back as well, because deleteMeshInput needs the same plug as the
    // destination to disconnect and reconnect.
    inMesh = MFnDependencyNode(mesh).findPlug("inMesh");
    MPlugArray sources;
    if (inMesh.isNull() || !inMesh.connectedTo(sources, true, false) || sources.length() == 0)
        return MPlug();
    return sources[0];
}

// The node feeding the mesh when it is of the API type `type`, else null.
MObject meshInputOfType(const MObject& mesh, int type)
{
    MPlug inMesh;
    const MPlug source = meshInput(mesh, inMesh);
    // Only the direct source is compared; a matching node further up the chain stays unseen until
    // those after it are gone.
    if (source.isNull() || source.node().apiType() != type)
        return MObject();
    return source.node();
}

// Deletes the history node feeding the mesh; what fed that node feeds the
// mesh from now on.
MStatus deleteMeshInput(const MObject& mesh)
{
    MPlug inMesh;
    const MPlug output = meshInput(mesh, inMesh);
    if (output.isNull())
        return MS::kSuccess;
    const MObject node = output.node();
    MFnDependencyNode fn(node);
    MPlug upstream;
    // The geometry input may go by either name, depending on the node; the first of the two that
    // has a source wins.
    for (const char* input : {"inputPolymesh", "inMesh"}) {
        const MPlug plug = fn.findPlug(input);
        MPlugArray sources;
        if (!plug.isNull() && plug.connectedTo(sources, true, false) && sources.length() > 0) {
            upstream = sources[0];
            break;
        }
    }
    MDGModifier modifier;
    // The modifier only queues these steps until doIt. The old link is cut first because a
    // destination plug takes one source, and the node is deleted last, when the mesh no longer
    // hangs on it.
    modifier.disconnect(output, inMesh);
    if (!upstream.isNull())
        modifier.connect(upstream, inMesh);
    modifier.deleteNode(node);
    return modifier.doIt();
}

void startJagginessProgress(int range)
{
    checkApiCall(MProgressWindow::setProgressRange(0, range), kJagginessSourceName, jaggyline::kSubdivisionRangeLine);
    checkApiCall(MProgressWindow::setTitle("applying jagginess.."), kJagginessSourceName,
                 jaggyline::kSubdivisionTitleLine);
    checkApiCall(MProgressWindow::setInterruptable(true), kJagginessSourceName, jaggyline::kSubdivisionInterruptLine);
    checkApiCall(MProgressWindow::startProgress(), kJagginessSourceName, jaggyline::kSubdivisionStartLine);
    checkApiCall(MProgressWindow::setProgress(0), kJagginessSourceName, jaggyline::kSubdivisionFirstLine);
}

using MeshRemoval = MStatus (*)(const MDagPath&);

// Applies `remove` to every mesh of the group with jagginess history,
// nested shatter groups included, depth first in child order.
MStatus removeInGroup(const MDagPath& group, MeshRemoval remove)
{
    MStatus result = MS::kSuccess;
    for (unsigned int c = 0; c < group.childCount(); ++c) {
        MDagPath child = group;
        if (!child.push(group.child(c)))
            continue;
        MStatus st = MS::kSuccess;
        MDagPath mesh;
        if (isShatterGroup(child))
            st = removeInGroup(child, remove);
        else if (shardMeshOfChild(group, c, mesh) && hasPolyHistory(mesh.node()))
            st = remove(mesh);
        // The first failure is the one returned, but the remaining children are still processed.
        if (!st && result)
            result = st;
    }
    return result;
}

}  // namespace

bool subdivideCutFaces(const MDagPath& path, unsigned int count, MStatus* status)
{
    if (status != nullptr)
        *status = MS::kSuccess;
    if (path.apiType() != MFn::kMesh)
        return false;
    MFnMesh mesh(path);
    if (!mesh.hasBlindData(kCutFaceComponent, kCutFaceBlindDataId))
        return false;
    const MString name = MFnDependencyNode(path.node()).name();
    // This runs before the faces are searched, so a mesh with no face marked 1 loses its history
    // too.
    runHistoryCommand("delete -ch " + name + "\n");
    // The command changes the mesh outside this function set, so it is attached again before the
    // faces are read.
    mesh.setObject(path);

    MString command = MString("polySubdivideFacet -ch true -caching false -dv ") + count + " ";
    bool any = false;
    const int faces = mesh.numPolygons();
    for (int f = 0; f < faces; ++f) {
        if (cutFaceValue(mesh, f) != kCutFaceNew)
            continue;
        // For faces 4 and 7 of a mesh shardShape and a count of 2, the command ends in "-dv 2
        // shardShape.f[4] shardShape.f[7] ".
        command += name + ".f[" + f + "] ";
        any = true;
    }
    if (!any)
        return false;
    const MStatus subdivided = MGlobal::executeCommand(command, false, false);
    mesh.setObject(path);
    if (!subdivided) {
        if (status != nullptr)
            *status = subdivided;
        return false;
    }
    return true;
}

MStatus subdivideCutFacesInGroup(const MDagPath& group, unsigned int count, MObjectArray& subdivided)
{
    const int children = static_cast<int>(group.childCount());
    startJagginessProgress(100 * children);
    for (int i = 0; i < children; ++i) {
        // Polled once per shard, so a cancel takes effect between shards.
        if (MProgressWindow::isCancelled()) {
            MGlobal::displayInfo("jaggyness interrupted!");
            return MS::kSuccess;
        }
        MDagPath mesh;
        MStatus st;
        if (shardMeshOfChild(group, static_cast<unsigned int>(i), mesh) && !hasPolyHistory(mesh.node()) &&
            subdivideCutFaces(mesh, count, &st))
            subdivided.append(mesh.node());
        // A shard with nothing to subdivide leaves a success status and the loop goes on; a
        // refusal ends it.
        if (!st)
            return st;
        // Whole percent, scaled to a range of 100 per child: with 4 children, i = 1 gives 25 and a
        // progress of 100 out of 400. An empty group does not enter the loop, so the division
        // never sees zero.
        const int done = (100 * i) / children;
        checkApiCall(MProgressWindow::setProgressStatus(MString("done..") + done + " %"), kJagginessSourceName,
                     jaggyline::kSubdivisionStatusLine);
        checkApiCall(MProgressWindow::setProgress(done * children), kJagginessSourceName,
                     jaggyline::kSubdivisionStepLine);
    }
    return MS::kSuccess;
}

MStatus removeJagginess(const MDagPath& mesh)
{
    if (meshInputOfType(mesh.node(), jaggyline::kSoftNormalHistoryType).isNull())
        return MS::kSuccess;
    return deleteMeshInput(mesh.node());
}

MStatus removeJagginessHistory(const MDagPath& mesh)
{
    const MObject node = mesh.node();
    MStatus st = removeJagginess(mesh);
    // Several tweak nodes can stand in a row; each pass removes the nearest, and a failed deletion
    // ends the loop.
    while (st && !meshInputOfType(node, jaggyline::kTweakHistoryType).isNull())
        st = deleteMeshInput(node);
    if (st && !meshInputOfType(node, jaggyline::kSubdivisionHistoryType).isNull()) {
        st = deleteMeshInput(node);
        // The displacement kept as the mesh's own vertex tweaks goes with
        // the subdivision it was made for.
        clearVertexTweaks(node);
    }
    runHistoryCommand(" delete -ch " + MFnDependencyNode(node).name());
    return st;
}

MStatus removeJagginessInGroup(const MDagPath& group)
{
    return removeInGroup(group, removeJagginess);
}

MStatus removeJagginessHistoryInGroup(const MDagPath& group)
{
    return removeInGroup(group, removeJagginessHistory);
}
