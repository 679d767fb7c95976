/*
 * Breaks closed meshes into shards, puts the shards of each mesh in a group with their history
 * node, and can rebuild such a group from the points its history node stores. A normal run takes
 * the selected meshes one by one through shatterSelectedMesh, while -undoLast sends the first
 * selected mesh to shatterFromVoronoiNode; both go through shatterMesh and then groupShards. The
 * settings shared by these steps lie in m_context, and m_walk gathers the outcome that becomes the
 * returned status. Undo depends on the shard objects, source names and modifier left by the last
 * run, so each run clears the lists before it starts.
 */
#include "src/shatter/shatterCmd.h"

#include <algorithm>
#include <vector>

#include "geometry/math/MgcMath.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MAnimUtil.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnNurbsCurve.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlugArray.h"
#include "host/MProgressWindow.h"
#include "host/MTimer.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ElapsedTimeReport.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/ShatterPointSet.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

const char* const shatterCmd::commandName = "zykShatter";

namespace {

// "-numShards" above this is lowered to it.
constexpr unsigned int kMostShardsPerMesh = 64;
// Lowers and warns but sets no minimum: with a limit of 64, 100 becomes 64, while 0 passes through
// and is left to generatedSeedProblem.
unsigned int clampShardCount(unsigned int value, unsigned int most, const char* what)
{
    if (value <= most)
        return value;
    MGlobal::displayWarning(MString(what) + " " + value + " lowered to " + most);
    return most;
}

MString shatterNodeName(const MObject& node)
{
    return MFnDependencyNode(node).name();
}

}  // namespace

shatterCmd::shatterCmd() = default;

shatterCmd::~shatterCmd()
{
    m_modifier.reset();
    m_database.reset();
    m_sourceNames.clear();
    m_context.shardObjects.clear();
    m_context.uvSetNames.clear();
}

void* shatterCmd::creator()
{
    return new shatterCmd;
}

MSyntax shatterCmd::newSyntax()
{
    MSyntax s;
    addShatterSettingFlags(s);
    s.addFlag("-no", "-noise", MSyntax::kDouble);
    s.addFlag("-mis", "-minNoiseRings", MSyntax::kDouble);
    s.addFlag("-mas", "-maxNoiseRings", MSyntax::kDouble);
    addShatterPlacementFlags(s);
    s.addFlag("-spl", "-spline", MSyntax::kSelectionItem);
    s.addFlag("-udl", "-undoLast");
    // No object count is demanded here, so an empty selection gets as far as redoIt, which reports
    // it.
    s.setObjectType(MSyntax::kSelectionList);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus shatterCmd::doIt(const MArgList& args)
{
    return parseArgumentsAndRedo(*this, args, m_database);
}

MStatus shatterCmd::readFlags(CallSettings& call)
{
    const MArgDatabase& db = *m_database;
    readShatterSettings(db, "-no", call, m_context, m_pathCurves);
    m_deleteOriginalGeo = call.deleteOriginalGeo;
    unsigned int u = 0;
    call.shardCount = clampShardCount(db.getFlagArgument("-ns", 0, u) ? u : 0, kMostShardsPerMesh, "-numShards");
    // A bound that is not given falls back to the clamped shard count. With -numShards 10 alone
    // both bounds are 10 and there is no range; adding -minNumShards 5 gives a range of 5 to 10.
    call.minShardCount = db.getFlagArgument("-min", 0, u) ? u : call.shardCount;
    call.maxShardCount = db.getFlagArgument("-man", 0, u) ? u : call.shardCount;
    // A range lying wholly above the seed table would collapse to one value
    // and so to no range at all; every count drawn from it is lowered to the
    // table's size, so that size is the count.
    const bool ranged = call.minShardCount != call.maxShardCount;
    // Whether there is a range was settled before this lowering. With a table size of N, bounds of
    // 2N and 3N both become N, and the shard count is then set to N as well.
    call.minShardCount = clampShardCount(call.minShardCount, kMaxShatterSeeds, "-minNumShards");
    call.maxShardCount = clampShardCount(call.maxShardCount, kMaxShatterSeeds, "-maxNumShards");
    if (ranged && call.minShardCount == call.maxShardCount)
        call.shardCount = call.minShardCount;
    call.undoLast = db.isFlagSet("-udl");
    return MS::kSuccess;
}

// Returns an empty string when seeds can be generated. It is asked only when no preview exists,
// since a preview brings its own points.
MString shatterCmd::generatedSeedProblem(const CallSettings& call, unsigned int shardCount) const
{
    if (shardCount < 2)
        return "at least 2 shards are needed (-numShards, or -minNumShards and -maxNumShards)";
    if (call.style != kSeedStyleRings)
        return MString();
    // This test must precede the next one: a negative ring count cast to unsigned would turn into
    // a huge number there.
    if (m_context.minRings < 1 || m_context.maxRings < 1)
        return "the radial style needs a ring count (-numRings, or -minNumRings and -maxNumRings)";
    // Compares with the largest ring count that may be used: with 5 as the maximum, 4 shards are
    // refused and 5 are accepted.
    if (shardCount < static_cast<unsigned int>(m_context.maxRings))
        return MString("the radial style needs at least as many shards as rings (") + m_context.maxRings + ")";
    return MString();
}

// Completes the group command with the shard names, each followed by a space, and remembers the
// same names for the command's result.
void shatterCmd::groupShards(const MDagPath& transform, const MStringArray& shardNames)
{
    MString command = shatterGroupCommand(transform);
    for (unsigned int k = 0; k < shardNames.length(); ++k) {
        command += shardNames[k] + " ";
        m_resultNames.append(shardNames[k]);
    }
    // The history transform joins the shards in the group. That puts the group two levels above
    // the history node, which is where deleteGroupThrough and the checks on the old group look for
    // it.
    if (!m_context.historyTransform.isNull())
        command += shatterNodeName(m_context.historyTransform) + " ";
    runShatterCommand(command);
}

// Finds the group by cutting two components off the history node's path: |G|H|V gives |G. For |H|V
// the result is the world with length 0, and the function returns false without deleting anything.
bool shatterCmd::deleteGroupThrough(const MDagPath& historyPath)
{
    MDagPath group = historyPath;
    if (!group.pop(2) || group.length() == 0 || !group.hasFn(MFn::kTransform))
        return false;
    MFnDagNode fn(group);
    // The deletions are only queued here and carried out by doIt below, so the child indices hold
    // throughout the loop. Going through m_modifier is what lets undoIt bring the old group back.
    for (unsigned int c = 0; c < fn.childCount(); ++c)
        m_modifier->deleteNode(fn.child(c));
    m_modifier->deleteNode(group.node());
    m_modifier->doIt();
    return true;
}

// Handles one mesh of the walk. A problem of this mesh alone is noted with m_walk.refuse and
// returns true; a problem that ends the run calls m_walk.stop and returns false.
bool shatterCmd::shatterSelectedMesh(const MDagPath& meshPath, const CallSettings& call, const MFnNurbsCurve& curve)
{
    MDagPath transform = meshPath;
    transform.pop();
    const MString transformName = shatterNodeName(transform.node());
    const std::string notClosed = meshNotClosedReason(meshPath);
    if (!notClosed.empty()) {
        m_walk.refuse(transformName + " is not a closed mesh (" + MString(notClosed.c_str()) +
                      "; every edge must join two faces); not shattered");
        return true;
    }

    // The count is drawn for each mesh, so meshes of one call can get different numbers of shards.
    // The cast drops the fraction: in a range of 5 to 10, a draw of 7.9 gives 7 shards.
    unsigned int shardCount = call.shardCount;
    if (call.minShardCount != call.maxShardCount)
        shardCount = static_cast<unsigned int>(Mgc::Math::IntervalRandom(static_cast<float>(call.minShardCount),
                                                                         static_cast<float>(call.maxShardCount), 0.0));

    ShatterPointSet* preview = findShatterLocatorPoints(transform);
    MObject history;
    findVoronoiNodeForMesh(meshPath, history);
    if (!history.isNull() && preview == nullptr) {
        displayError("reshattering allowed in preview mode only");
        m_walk.stop();
        return false;
    }
    // The current and the previous points are used together, so their sum has to fit the seed
    // table.
    if (preview != nullptr && preview->points.length() + preview->previousPoints.length() > kMaxShatterSeeds) {
        displayError(transformName + ": the preview and its previous points hold " +
                     (preview->points.length() + preview->previousPoints.length()) + " seeds, more than " +
                     kMaxShatterSeeds + "; the preview is closed");
        // Closing is put off until the host is idle, so the preview is not removed while this
        // method still holds a pointer into it.
        MGlobal::executeCommandOnIdle("deleteZykLocators", false);
        MGlobal::executeCommandOnIdle("disableFragmoPreviewMode", false);
        m_walk.stop();
        return false;
    }
    if (preview == nullptr) {
        const MString problem = generatedSeedProblem(call, shardCount);
        if (!problem.isEmpty()) {
            displayError(problem);
            m_walk.stop();
            return false;
        }
    } else if (preview->points.length() + preview->previousPoints.length() < 2) {
        displayError(transformName + ": the preview holds fewer than 2 points");
        m_walk.stop();
        return false;
    }
    // Only a mesh with a preview gets here with a history, as the other case was stopped above.
    // The old group is deleted after all those checks, so a call they refuse leaves it in place.
    if (!history.isNull()) {
        MDagPath historyPath;
        MDagPath::getAPathTo(history, historyPath);
        MDagPath oldGroup = historyPath;
        oldGroup.pop(2);
        // The group to be replaced holds this very mesh: deleting it first
        // would delete the mesh about to be shattered.
        if (pathLiesUnder(meshPath, oldGroup)) {
            displayError(transformName + " lies in the shatter group it would replace; shatter its source again");
            m_walk.stop();
            return false;
        }
        // Noted at once: if the shattering below then fails, the old group is gone all the same
        // and the command must remain undoable.
        if (deleteGroupThrough(historyPath))
            m_walk.changed = true;
    }

    ShatterPointSet own;
    if (preview == nullptr) {
        own.style = call.style;
        own.radialAxis = call.radialAxis;
        own.numRings = m_context.numRings;
        own.noise = m_context.noise;
        own.cutMaterialName = m_context.cutMaterialName;
    }
    // From here on one name serves both cases, the locator's own set or the local one filled from
    // the flags.
    ShatterPointSet& pointSet = preview != nullptr ? *preview : own;

    // An animated transform stays visible; its mesh is hidden instead, and
    // that node is the one shown again on failure and undo. A source hidden
    // already (by an earlier shatter) is not shown by either.
    const HiddenSource hidden = hideShatterSource(meshPath, m_sourceNames);

    MStringArray shardNames;
    // Cleared for each mesh, because groupShards adds any transform it finds here; one left from
    // the previous mesh would land in the wrong group.
    m_context.historyTransform = MObject();
    const MStatus st =
        shatterMesh(m_context, meshPath, shardCount, call.seed, curve, call.newCutMaterial, pointSet, shardNames);
    // Only the local set is released. A preview's points belong to its locator and are left alone.
    destroyLocatorMembers(own);
    if (!st) {
        showShatterSourceAgain(hidden, m_sourceNames);
        m_walk.refuse(transformName + " cannot be shattered with those params");
        return true;
    }
    groupShards(transform, shardNames);
    m_walk.changed = true;
    m_walk.grouped = true;
    return true;
}

MStatus shatterCmd::redoIt()
{
    if (!MProgressWindow::reserve()) {
        MGlobal::displayError("Progress window already in use.");
        return MS::kFailure;
    }
    // The early returns below do not end the progress window themselves but leave that to this
    // object; the full run ends it explicitly before reporting the time.
    ShatterProgressReservation reservation;

    CallSettings call;
    MStatus st = readFlags(call);
    if (!st)
        return st;
    MSelectionList objects;
    m_database->getObjects(objects);
    // Names and objects of an earlier run must go, or undo and the command's result would include
    // them again.
    m_sourceNames.clear();
    m_context.shardObjects.clear();
    m_resultNames.clear();
    m_walk = ShatterWalkOutcome();
    if (objects.length() == 0) {
        displayError("no poly object selected");
        return MS::kFailure;
    }
    // Made on demand, because undoIt drops the modifier. The context holds a plain pointer to it,
    // so that pointer is set anew on each run.
    if (!m_modifier)
        m_modifier = std::make_unique<MDagModifier>();
    m_context.modifier = m_modifier.get();

    if (call.undoLast) {
        MItSelectionList it(objects, MFn::kGeometric);
        if (it.isDone()) {
            displayWarning(" invalid selection");
            return MS::kFailure;
        }
        for (; !it.isDone(); it.next()) {
            MDagPath path;
            it.getDagPath(path);
            // The first mesh decides the result and ends the loop; any further selected meshes are
            // ignored.
            if (path.apiType() == MFn::kMesh)
                return shatterFromVoronoiNode(path);
        }
        return MS::kSuccess;
    }

    if (call.newCutMaterial) {
        st = prepareCutMaterial(m_context.cutMaterialName, m_context.cutShadingGroup);
        if (!st)
            return st;
    } else {
        // The context keeps its values between runs, so a shading group from an earlier one has to
        // be cleared.
        m_context.cutShadingGroup.clear();
    }
    declareCutFaceType();

    MFnNurbsCurve curve;
    if (call.style == kSeedStylePath) {
        if (m_pathCurves.length() == 0) {
            displayError("path not present");
            return MS::kFailure;
        }
        // Takes the first curve that can be attached and ignores the others.
        for (MItSelectionList it(m_pathCurves, MFn::kNurbsCurve); !it.isDone(); it.next()) {
            MDagPath path;
            if (it.getDagPath(path) && curve.setObject(path))
                break;
        }
    }

    // Each selected object counts for 100 steps, so three objects give a range of 300.
    startShatterProgress(100 * static_cast<int>(objects.length()));
    MTimer timer;
    timer.beginTimer();

    forEachShatterableMesh(objects, [&](const MDagPath& path) { return shatterSelectedMesh(path, call, curve); });
    if (!m_walk.grouped && call.style == kSeedStylePath)
        displayWarning(" the path is not crossing the objects, shatter fail");

    timer.endTimer();
    reservation.end();
    if (call.verbose)
        printElapsedTimeOnIdle(timer.elapsedTime(), "shatter time");
    setResult(m_resultNames);
    // Success whenever the scene changed, so that the command can be undone;
    // the meshes that failed have said so.
    return m_walk.status();
}

// Follows the history node's "inShape" connection back to the source mesh and shatters that again
// with the stored points. The flags' shard count and seed play no part.
MStatus shatterCmd::shatterFromVoronoiNode(const MDagPath& meshPath)
{
    MObject historyNode;
    findVoronoiNodeForMesh(meshPath, historyNode);
    // Null covers both a mesh without a history node and a node of another type.
    auto* history =
        historyNode.isNull() ? nullptr : dynamic_cast<voronoiNode*>(MFnDependencyNode(historyNode).userNode());
    if (history == nullptr) {
        displayError("voronoi node not found, abort");
        return MS::kFailure;
    }
    if (history->pointSet().points.length() == 0) {
        // The information is the command's own; the error makes the failure
        // say why too.
        displayInfo("shatter history not found, use undoAll");
        displayError("shatter history not found, use undoAll");
        return MS::kFailure;
    }
    MStatus st;
    const MPlug inShape = MFnDependencyNode(historyNode).findPlug("inShape", false, &st);
    if (!st || inShape.isNull()) {
        displayError("voronoi node shape attribute not found, abort");
        return MS::kFailure;
    }
    MPlugArray sources;
    // The arguments true and false ask for what feeds the plug, not for what it feeds.
    inShape.connectedTo(sources, true, false);
    MDagPath source;
    bool found = false;
    if (sources.length() > 0 && sources[0].node().hasFn(MFn::kMesh)) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(sources[0].node(), paths);
        // An instanced mesh has several paths, and the index of the connected plug element tells
        // which one was shattered: element 1 selects paths[1]. A plug that is no element stands
        // for path 0, and an index past the end leaves the source not found.
        const unsigned int instance = sources[0].isElement() ? sources[0].logicalIndex() : 0;
        if (instance < paths.length()) {
            source = paths[instance];
            found = source.isValid() && source.apiType() == MFn::kMesh;
        }
    }
    if (!found) {
        displayError("voronoi node shape not found, abort");
        return MS::kFailure;
    }
    MDagPath historyPath;
    MDagPath::getAPathTo(historyNode, historyPath);
    MDagPath oldGroup = historyPath;
    oldGroup.pop(2);
    // The old group is deleted further down, and a source inside it would be deleted too.
    if (pathLiesUnder(source, oldGroup)) {
        displayError("the source of the shatter lies in its own shatter group, abort");
        return MS::kFailure;
    }

    ShatterPointSet pointSet;
    history->worldPoints(pointSet.points, false);
    // Replaces the material name that readFlags took from the flags, so the rebuilt shards follow
    // the history node.
    m_context.cutMaterialName = history->cutMaterialName();
    m_context.cutShadingGroup.clear();
    const bool newCutMaterial = !m_context.cutMaterialName.isEmpty();
    if (!newCutMaterial)
        m_context.cutMaterialName = "zykCutMat0";
    declareCutFaceType();
    // The progress window is started here too, so that the cells' progress
    // steps and the cancel button work.
    startShatterProgress(100);

    MStringArray shardNames;
    m_context.historyTransform = MObject();
    st = shatterMesh(m_context, source, pointSet.points.length(), 0, MFnNurbsCurve(), newCutMaterial, pointSet,
                     shardNames);
    destroyLocatorMembers(pointSet);
    if (!st)
        return st;
    // Deleted only once the new shards exist, so a failed shatter leaves the old group as it was.
    deleteGroupThrough(historyPath);
    MDagPath transform = source;
    transform.pop();
    groupShards(transform, shardNames);
    return st;
}

MStatus shatterCmd::undoIt()
{
    // Needs the modifier of the run being undone, so this has to come before the reset at the end.
    undoShatterObjects(m_context.shardObjects, m_modifier.get());
    if (m_sourceNames.length() > 0) {
        // Recording is off while the sources are shown again, so this step adds no undo entry of
        // its own.
        runShatterCommand("undoInfo -swf off");
        MString command = "showHidden ";
        for (unsigned int k = 0; k < m_sourceNames.length(); ++k)
            command += " " + m_sourceNames[k];
        runShatterCommand(command);
        runShatterCommand("undoInfo -swf on");
        m_sourceNames.clear();
    }
    // Empties the host's whole undo queue, so steps taken before the shatter can no longer be
    // undone either.
    runShatterCommand("flushUndo");
    // The modifier's edits are undone for good: a later redo starts afresh.
    m_modifier.reset();
    // The object it pointed to has just been destroyed; redoIt makes a new one and sets the
    // pointer again.
    m_context.modifier = nullptr;
    return MS::kSuccess;
}
