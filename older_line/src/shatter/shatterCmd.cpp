/*
 * Runs one shatter over the selected meshes and keeps what its undo needs. redoIt reads and checks
 * the flags, sizes one seed table for the whole run and walks the selection; each mesh is refused
 * or becomes shards, a history node and a group. The seeds that shatterMesh leaves in the table
 * are what makeHistoryNode records, so the mesh steps must stay in that order. History nodes and
 * deleted sources go through one MDagModifier, shared with the context by raw pointer. undoIt
 * works from the members the last run left behind: the shard objects, the modifier and the hidden
 * sources' names.
 */
#include "src/shatter/shatterCmd.h"

#include <algorithm>
#include <new>

#include "geometry/math/MgcMath.h"
#include "geometry/shatter/SeedStyles.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MAnimUtil.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnNurbsCurve.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MProgressWindow.h"
#include "host/MTimer.h"
#include "host/MTransformationMatrix.h"
#include "src/shatter/ElapsedTimeReport.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/voronoiNode.h"

const char* const shatterCmd::commandName = "zykShatter";

namespace {

// Area ranges narrower than this do not spread the shard counts.
constexpr double kSmallestAreaRange = 1e-5;

MString nodeName(const MObject& node)
{
    return MFnDependencyNode(node).name();
}

// The first number "polyEvaluate -wa -ae" gives for the object (its world
// area); false when it gives none.
bool worldAreaOf(const MString& object, double& area)
{
    MDoubleArray result;
    if (!MGlobal::executeCommand("polyEvaluate -wa -ae " + object, result, false, false) || result.length() == 0)
        return false;
    area = result[0];
    return true;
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
    // readFlags passes this short name on to readShatterSettings, so the two must change together.
    s.addFlag("-nsr", "-noiseRings", MSyntax::kDouble);
    s.addFlag("-mis", "-minNoiseRings", MSyntax::kUnsigned);
    s.addFlag("-mas", "-maxNoiseRings", MSyntax::kUnsigned);
    addShatterPlacementFlags(s);
    s.addFlag("-oco", "-onCorners", MSyntax::kBoolean);
    s.addFlag("-spl", "-spline", MSyntax::kSelectionItem);
    s.setObjectType(MSyntax::kSelectionList);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus shatterCmd::doIt(const MArgList& args)
{
    return parseArgumentsAndRedo(*this, args, m_database);
}

void shatterCmd::readFlags(CallSettings& call)
{
    const MArgDatabase& db = *m_database;
    readShatterSettings(db, "-nsr", call, m_context, m_pathCurves);
    m_deleteOriginalGeo = call.deleteOriginalGeo;
    unsigned int u = 0;
    bool b = false;
    call.shardCount = db.getFlagArgument("-ns", 0, u) ? u : 0;
    // Both ends fall back to shardCount, which must therefore be read first. With -ns 10 alone all
    // three are 10 and no range applies; adding -man 20 gives a range of 10 to 20.
    call.minShardCount = db.getFlagArgument("-min", 0, u) ? u : call.shardCount;
    call.maxShardCount = db.getFlagArgument("-man", 0, u) ? u : call.shardCount;
    call.useVolume = db.getFlagArgument("-vol", 0, b) && b;
    m_context.onCorners = db.getFlagArgument("-oco", 0, b) && b;
}

MString shatterCmd::seedSettingsProblem(const CallSettings& call) const
{
    // The count of a mesh is "-numShards", or drawn between the two ends of
    // the range when they differ.
    const unsigned int most =
        call.minShardCount != call.maxShardCount ? std::max(call.minShardCount, call.maxShardCount) : call.shardCount;
    if (most < 2)
        return "at least 2 shards are needed (-numShards, or -minNumShards and -maxNumShards)";
    if (call.style == kSeedStyleRings && (m_context.minRings < 1 || m_context.maxRings < 1))
        return "the radial style needs a ring count (-numRings, or -minNumRings and -maxNumRings)";
    if (call.style == kSeedStyleGaussian && (m_context.numCenters < 1 || m_context.numCenters > kMaxSeedCentres))
        return MString("-numCenters takes 1 to ") + kMaxSeedCentres + " centres, not " + m_context.numCenters;
    return MString();
}

// With fewer than two objects there is nothing to compare, so the range stays unused and the
// counts are not spread by area.
shatterCmd::AreaRange shatterCmd::areaRange(const MSelectionList& objects, bool useVolume) const
{
    AreaRange range;
    if (objects.length() < 2 || !useVolume)
        return range;
    MStringArray names;
    objects.getSelectionStrings(names);
    bool first = true;
    for (unsigned int k = 0; k < names.length(); ++k) {
        double area = 0.0;
        if (!worldAreaOf(names[k], area))
            continue;
        // The first area sets both ends; compared with the initial 0.0 instead, the lowest end
        // could not rise above zero.
        range.lowest = first ? area : std::min(range.lowest, area);
        range.highest = first ? area : std::max(range.highest, area);
        first = false;
    }
    // Set even when no object gave an area: both ends are then 0, which shardCountFor rejects as
    // too narrow.
    range.used = true;
    return range;
}

unsigned int shatterCmd::shardCountFor(const MDagPath& meshPath, const CallSettings& call, const AreaRange& areas) const
{
    if (call.minShardCount == call.maxShardCount)
        return call.shardCount;
    const double lo = call.minShardCount, hi = call.maxShardCount;
    double area = 0.0;
    double count;
    // Maps the area linearly onto the count range. For areas from 2 to 10 and counts from 10 to
    // 50, an area of 4 gives (4 - 2) * 40 / 8 + 10 = 20. The width test also keeps the divisor
    // away from zero; without a usable area the count is drawn at random.
    if (areas.used && areas.highest - areas.lowest > kSmallestAreaRange && worldAreaOf(nodeName(meshPath.node()), area))
        count = (area - areas.lowest) * (hi - lo) / (areas.highest - areas.lowest) + lo;
    else
        count = Mgc::Math::IntervalRandom(static_cast<float>(lo), static_cast<float>(hi), 0.0);
    // Within the range (an area outside the selection's, a range given the
    // wrong way round): never more seeds than the table holds.
    count = std::clamp(count, std::min(lo, hi), std::max(lo, hi));
    // The cast drops the fraction, so 20.9 becomes 20 shards.
    return static_cast<unsigned int>(count);
}

MObject shatterCmd::makeHistoryNode(const MDagPath& transform, std::int16_t style, unsigned int seedCount)
{
    MStatus st;
    const MObject historyTransform = m_modifier->createNode(voronoiNode::id, MObject::kNullObj, &st);
    // Run at once, because the function sets below need a node that already exists in the scene.
    m_modifier->doIt();
    if (historyTransform.isNull())
        return historyTransform;
    // Placed before the seeds are stored, since setWorldPoints converts them with the matrix the
    // node has at that moment.
    MFnTransform(historyTransform).set(MTransformationMatrix(MFnDagNode(transform).transformationMatrix()));
    MFnDagNode fn(historyTransform);
    // From here on a failure still returns the transform, so the caller groups the node with the
    // shards even though nothing was recorded in it.
    if (fn.childCount() == 0)
        return historyTransform;
    MFnDependencyNode child(fn.child(0));
    auto* history = child.typeId() == voronoiNode::id ? dynamic_cast<voronoiNode*>(child.userNode()) : nullptr;
    if (history == nullptr)
        return historyTransform;
    history->style = style;
    history->cutMaterialName = m_context.cutMaterialName;
    history->numRings = m_context.numRings;
    history->noise = m_context.noise;
    history->setWorldPoints(m_seeds.data(), seedCount);
    history->assignNextIndex();
    return historyTransform;
}

void shatterCmd::shatterSelectedMesh(const MDagPath& meshPath, const CallSettings& call, const AreaRange& areas,
                                     bool severalObjects, const MFnNurbsCurve& curve)
{
    MDagPath transform = meshPath;
    transform.pop();
    const MString transformName = nodeName(transform.node());
    // Tested before the source is hidden, so a refused mesh leaves nothing to restore.
    const std::string notClosed = meshNotClosedReason(meshPath);
    if (!notClosed.empty()) {
        m_walk.refuse(transformName + " is not a closed mesh (" + MString(notClosed.c_str()) +
                      "; every edge must join two faces); not shattered");
        return;
    }

    ShatterMeshRequest request;
    // Capped at the table size, so that the request does not ask for more seeds than m_seeds has
    // room for.
    request.shardCount = std::min(shardCountFor(meshPath, call, areas), static_cast<unsigned int>(m_seeds.size()));
    request.seed = call.seed;
    request.style = call.style;
    request.radialAxis = call.radialAxis;
    request.newCutMaterial = call.newCutMaterial;
    request.severalObjects = severalObjects;

    const HiddenSource hidden = hideShatterSource(meshPath, m_sourceNames);
    MStringArray shardNames;
    unsigned int seedCount = 0;
    const MStatus st = shatterMesh(m_context, meshPath, request, curve, m_seeds, seedCount, shardNames);
    if (!st) {
        // The source was hidden before the attempt, so a failure has to show it again and hand
        // over the list undo works from.
        showShatterSourceAgain(hidden, m_sourceNames);
        m_walk.refuse(transformName + " cannot be shattered, probably it is too little");
        return;
    }

    // Made before the group command runs, because its name is one of the arguments.
    const MObject historyTransform = makeHistoryNode(transform, call.style, seedCount);
    MString group = shatterGroupCommand(transform);
    for (unsigned int k = 0; k < shardNames.length(); ++k) {
        group += shardNames[k] + " ";
        m_resultNames.append(shardNames[k]);
    }
    if (!historyTransform.isNull())
        group += nodeName(historyTransform) + " ";
    runShatterCommand(group);
    m_walk.changed = true;
    m_walk.grouped = true;

    // Deleted once the history node has taken its placement and the group its
    // parent from it; undo brings it back through the modifier.
    if (m_deleteOriginalGeo == 1 && !MAnimUtil::isAnimated(transform, true)) {
        // An animated transform, or one under an animated parent, does not get here and its source
        // stays hidden instead.
        m_modifier->deleteNode(transform.node());
        m_modifier->doIt();
    }
}

MStatus shatterCmd::redoIt()
{
    if (!MProgressWindow::reserve()) {
        MGlobal::displayError("Progress window already in use.");
        return MS::kFailure;
    }
    ShatterProgressReservation reservation;

    CallSettings call;
    readFlags(call);
    if (call.style == kSeedStylePath && m_pathCurves.length() == 0) {
        displayError("path not present");
        return MS::kFailure;
    }
    MSelectionList objects;
    m_database->getObjects(objects);
    // The same command object can run again, so names and shards of an earlier run are dropped
    // first; undo would otherwise act on them too.
    m_sourceNames.clear();
    m_context.shardObjects.clear();
    m_resultNames.clear();
    m_walk = ShatterWalkOutcome();
    if (objects.length() == 0) {
        displayError("no poly object selected");
        return MS::kFailure;
    }
    // Checked before the seed table, the modifier and the cut material are made, so that unusable
    // flags end the run early.
    const MString problem = seedSettingsProblem(call);
    if (!problem.isEmpty()) {
        displayError(problem);
        return MS::kFailure;
    }

    // One seed table for the run, as large as any count a mesh can get.
    const unsigned int room = std::max({call.shardCount, call.minShardCount, call.maxShardCount});
    try {
        m_seeds.assign(room, Mgc::MgcVector3());
    } catch (const std::bad_alloc&) {
        displayError(MString("cannot hold ") + room + " seeds");
        return MS::kFailure;
    }
    // Missing on the first run and again after an undo, which resets it.
    if (!m_modifier)
        m_modifier = std::make_unique<MDagModifier>();
    m_context.modifier = m_modifier.get();

    if (call.newCutMaterial) {
        const MStatus st = prepareCutMaterial(m_context.cutMaterialName, m_context.cutShadingGroup);
        if (!st)
            return st;
    } else {
        m_context.cutShadingGroup.clear();
    }
    declareCutFaceType();
    MFnNurbsCurve curve;
    if (call.style == kSeedStylePath) {
        for (MItSelectionList it(m_pathCurves, MFn::kNurbsCurve); !it.isDone(); it.next()) {
            MDagPath path;
            if (it.getDagPath(path) && curve.setObject(path))
                break;
        }
    }

    const bool severalObjects = objects.length() >= 2;
    const AreaRange areas = areaRange(objects, call.useVolume);

    // Each selected object counts for 100 steps, so three objects give 300.
    startShatterProgress(100 * static_cast<int>(objects.length()));
    MTimer timer;
    timer.beginTimer();
    forEachShatterableMesh(objects, [&](const MDagPath& path) {
        shatterSelectedMesh(path, call, areas, severalObjects, curve);
        return true;
    });
    if (!m_walk.grouped && call.style == kSeedStylePath)
        displayWarning(" the path is not crossing the objects, shatter fail");

    timer.endTimer();
    reservation.end();
    if (call.verbose)
        printElapsedTimeOnIdle(timer.elapsedTime(), "shatter time");
    // The command object lives on in the undo queue, and clear alone would keep the table's memory
    // allocated.
    m_seeds.clear();
    m_seeds.shrink_to_fit();
    setResult(m_resultNames);
    // Success whenever the scene changed, so that the command can be undone;
    // the meshes that failed have said so.
    return m_walk.status();
}

MStatus shatterCmd::undoIt()
{
    // Reverting the modifier comes first, because showHidden and select below need deleted sources
    // to exist again.
    undoShatterObjects(m_context.shardObjects, m_modifier.get());
    if (m_sourceNames.length() > 0) {
        // Switches undo recording off without flushing the queue, so showing and selecting add no
        // entries of their own.
        runShatterCommand("undoInfo -swf off");
        MString show = "showHidden";
        MString select = "select";
        for (unsigned int k = 0; k < m_sourceNames.length(); ++k) {
            show += " " + m_sourceNames[k];
            select += " " + m_sourceNames[k];
        }
        runShatterCommand(show);
        runShatterCommand(select);
        runShatterCommand("undoInfo -swf on");
        m_sourceNames.clear();
    }
    runShatterCommand("flushUndo");
    // The modifier's edits are undone for good: a later redo starts afresh.
    m_modifier.reset();
    // The context holds a raw pointer, which would dangle after the reset above.
    m_context.modifier = nullptr;
    return MS::kSuccess;
}
