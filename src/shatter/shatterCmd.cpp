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
#include "host/MProgressWindow.h"
#include "host/MTimer.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ElapsedTimeReport.h"
#include "src/shatter/ShatterPointSet.h"
#include "src/solver/SceneHelpers.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/shatter/voronoiNode.h"
#include "host/MPlugArray.h"

const char* const shatterCmd::commandName = "zykShatter";

namespace {

// "-numShards" above this is lowered to it.
constexpr unsigned int kMostShardsPerMesh = 64;
// Code lines of the progress-window calls, as the API-error reports give them.
constexpr int kProgressRangeLine = 1245;
constexpr int kProgressTitleLine = 1246;
constexpr int kProgressInterruptLine = 1247;
constexpr int kProgressStartLine = 1248;
constexpr int kProgressFirstLine = 1249;
constexpr int kProgressEndLine = 1485;

void runShatterCommand(const MString& command) { MGlobal::executeCommand(command, false, false); }

// Holds the progress window reserved by the command until it ends it, on
// every return path.
class ShatterProgressReservation {
public:
    ~ShatterProgressReservation()
    {
        if (m_held) MProgressWindow::endProgress();
    }
    void end()
    {
        m_held = false;
        checkApiCall(MProgressWindow::endProgress(), kShatterSourceName, kProgressEndLine);
    }

private:
    bool m_held = true;
};

void startShatterProgress(int range)
{
    checkApiCall(MProgressWindow::setProgressRange(0, range), kShatterSourceName, kProgressRangeLine);
    checkApiCall(MProgressWindow::setTitle("Precutting.."), kShatterSourceName, kProgressTitleLine);
    checkApiCall(MProgressWindow::setInterruptable(true), kShatterSourceName, kProgressInterruptLine);
    checkApiCall(MProgressWindow::startProgress(), kShatterSourceName, kProgressStartLine);
    checkApiCall(MProgressWindow::setProgress(0), kShatterSourceName, kProgressFirstLine);
}

// A name the cut material may take: letters, digits and underscores, not
// starting with a digit. The name goes into composed commands, where a blank
// or a ";" would change what runs.
bool isPlainNodeName(const MString& name)
{
    const std::string& s = name.str();
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

unsigned int clampShardCount(unsigned int value, unsigned int most, const char* what)
{
    if (value <= most) return value;
    MGlobal::displayWarning(MString(what) + " " + value + " lowered to " + most);
    return most;
}

MString shatterNodeName(const MObject& node) { return MFnDependencyNode(node).name(); }

// Whether the node is shown: its own "visibility", else (a shape) its
// transform's, as the host's hide and showHidden set them.
bool isShown(const MDagPath& path)
{
    MDagPath at = path;
    for (int step = 0; step < 2 && at.length() > 0; ++step) {
        MStatus st;
        const MPlug visibility = MFnDependencyNode(at.node()).findPlug("visibility", false, &st);
        if (st && !visibility.isNull()) return visibility.asBool();
        at.pop();
    }
    return true;
}

}  // namespace

MStatus parseArgumentsAndRedo(MPxCommand& command, const MArgList& args, std::unique_ptr<MArgDatabase>& database)
{
    MStatus parsed;
    database = std::make_unique<MArgDatabase>(command.syntax(), args, &parsed);
    if (!parsed) return parsed;
    return command.redoIt();
}

shatterCmd::shatterCmd() = default;

shatterCmd::~shatterCmd()
{
    m_modifier.reset();
    m_database.reset();
    m_sourceNames.clear();
    m_context.shardObjects.clear();
    m_context.uvSetNames.clear();
}

void* shatterCmd::creator() { return new shatterCmd; }

MSyntax shatterCmd::newSyntax()
{
    MSyntax s;
    s.addFlag("-ns", "-numShards", MSyntax::kUnsigned);
    s.addFlag("-min", "-minNumShards", MSyntax::kUnsigned);
    s.addFlag("-man", "-maxNumShards", MSyntax::kUnsigned);
    s.addFlag("-sed", "-seed", MSyntax::kUnsigned);
    s.addFlag("-st", "-shatterStyle", MSyntax::kUnsigned);
    s.addFlag("-nm", "-newMat", MSyntax::kBoolean);
    s.addFlag("-cmn", "-cutMatName", MSyntax::kString);
    s.addFlag("-wid", "-width", MSyntax::kDouble);
    s.addFlag("-nr", "-numRings", MSyntax::kUnsigned);
    s.addFlag("-mir", "-minNumRings", MSyntax::kUnsigned);
    s.addFlag("-mar", "-maxNumRings", MSyntax::kUnsigned);
    s.addFlag("-no", "-noise", MSyntax::kDouble);
    s.addFlag("-mis", "-minNoiseRings", MSyntax::kDouble);
    s.addFlag("-mas", "-maxNoiseRings", MSyntax::kDouble);
    s.addFlag("-dog", "-deleteOriginalGeo", MSyntax::kUnsigned);
    s.addFlag("-ra", "-radialAxis", MSyntax::kUnsigned);
    s.addFlag("-ver", "-verbose");
    s.addFlag("-vol", "-useVolume", MSyntax::kBoolean);
    s.addFlag("-noc", "-numCenters", MSyntax::kUnsigned);
    s.addFlag("-spl", "-spline", MSyntax::kSelectionItem);
    s.addFlag("-udl", "-undoLast");
    s.setObjectType(MSyntax::kSelectionList);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus shatterCmd::doIt(const MArgList& args) { return parseArgumentsAndRedo(*this, args, m_database); }

MStatus shatterCmd::readFlags(CallSettings& call)
{
    const MArgDatabase& db = *m_database;
    unsigned int u = 0;
    int i = 0;
    double d = 0.0;
    call.seed = db.getFlagArgument("-sed", 0, u) ? u : 0;
    call.style = static_cast<std::int16_t>(db.getFlagArgument("-st", 0, u) ? static_cast<int>(u) - 1 : -1);
    bool b = false;
    call.newCutMaterial = db.getFlagArgument("-nm", 0, b) && b;
    call.shardCount = clampShardCount(db.getFlagArgument("-ns", 0, u) ? u : 0, kMostShardsPerMesh, "-numShards");
    call.minShardCount = db.getFlagArgument("-min", 0, u) ? u : call.shardCount;
    call.maxShardCount = db.getFlagArgument("-man", 0, u) ? u : call.shardCount;
    call.minShardCount = clampShardCount(call.minShardCount, kMaxShatterSeeds, "-minNumShards");
    call.maxShardCount = clampShardCount(call.maxShardCount, kMaxShatterSeeds, "-maxNumShards");
    MString name;
    if (db.getFlagArgument("-cmn", 0, name)) m_context.cutMaterialName = name;
    m_context.width = db.getFlagArgument("-wid", 0, d) ? d : 0.0;
    m_numRings = db.getFlagArgument("-nr", 0, i) ? i + 1 : 0;
    m_context.minRings = db.getFlagArgument("-mir", 0, i) ? i + 1 : m_numRings;
    m_context.maxRings = db.getFlagArgument("-mar", 0, i) ? i + 1 : m_numRings;
    m_noise = db.getFlagArgument("-no", 0, d) ? d : 0.0;
    m_context.minNoise = db.getFlagArgument("-mis", 0, d) ? d : m_noise;
    m_context.maxNoise = db.getFlagArgument("-mas", 0, d) ? d : m_noise;
    m_deleteOriginalGeo = db.getFlagArgument("-dog", 0, i) ? i : 0;
    call.radialAxis = static_cast<std::int16_t>(db.getFlagArgument("-ra", 0, u) ? u : 0);
    call.verbose = db.isFlagSet("-ver");
    m_context.numCenters = db.getFlagArgument("-noc", 0, i) ? i : 1;
    m_pathCurves.clear();
    if (db.isFlagSet("-spl")) db.getFlagArgument("-spl", 0, m_pathCurves);
    call.undoLast = db.isFlagSet("-udl");
    return MS::kSuccess;
}

MStatus shatterCmd::prepareCutMaterial()
{
    MString& material = m_context.cutMaterialName;
    if (!isPlainNodeName(material)) {
        displayError("invalid cut material name \"" + material +
                     "\": use letters, digits and underscores, not starting with a digit");
        return MS::kFailure;
    }
    MStringArray lamberts;
    MGlobal::executeCommand("ls -et lambert", lamberts, false, false);
    for (unsigned int k = 0; k < lamberts.length(); ++k) {
        if (lamberts[k] != material) continue;
        int exists = 0;
        MGlobal::executeCommand("attributeQuery -node " + lamberts[k] + " -ex \"cutmat\"", exists, false, false);
        if (exists != 0) return MS::kSuccess;
    }
    MString made;
    MGlobal::executeCommand("shadingNode -asShader lambert -n " + material, made, false, false);
    if (!made.isEmpty()) material = made;
    // Named explicitly: without a node the marker would go to whatever is selected.
    runShatterCommand("addAttr -sn \"cm\" -ln \"cutmat\" -at \"message\" " + material);
    MString set;
    MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name " + material + "SG", set, false,
                            false);
    m_context.cutShadingGroup = set;
    runShatterCommand("connectAttr -f " + material + ".outColor " + set + ".surfaceShader");
    runShatterCommand("setAttr " + material + ".color 0 0.5 0");
    return MS::kSuccess;
}

void shatterCmd::declareCutFaceType() const { declareBlindDataType(kCutFaceBlindDataId, kCutFaceTypeDeclaration); }

MString shatterCmd::generatedSeedProblem(const CallSettings& call, unsigned int shardCount) const
{
    if (shardCount < 2) return "at least 2 shards are needed (-numShards, or -minNumShards and -maxNumShards)";
    if (call.style != kSeedStyleRings) return MString();
    if (m_context.minRings < 1 || m_context.maxRings < 1)
        return "the radial style needs a ring count (-numRings, or -minNumRings and -maxNumRings)";
    if (shardCount < static_cast<unsigned int>(m_context.maxRings))
        return MString("the radial style needs at least as many shards as rings (") + m_context.maxRings + ")";
    return MString();
}

MString shatterCmd::groupCommandFor(const MDagPath& transform) const
{
    MFnDagNode fn(transform);
    const MObject parent = fn.parentCount() > 0 ? fn.parent(0) : MObject();
    if (parent.hasFn(MFn::kTransform)) {
        const MString p = shatterNodeName(parent);
        return " group -name " + p + "_s1" + " -parent " + p + " ";
    }
    if (MAnimUtil::isAnimated(transform, true)) {
        const MString t = shatterNodeName(transform.node());
        return " group -name " + t + "_s1" + " -parent " + t + " ";
    }
    return " group -name zykShatterGroup ";
}

void shatterCmd::groupShards(const MDagPath& transform, const MStringArray& shardNames)
{
    MString command = groupCommandFor(transform);
    for (unsigned int k = 0; k < shardNames.length(); ++k) {
        command += shardNames[k] + " ";
        m_resultNames.append(shardNames[k]);
    }
    if (!m_context.historyTransform.isNull()) command += shatterNodeName(m_context.historyTransform) + " ";
    runShatterCommand(command);
}

bool shatterCmd::deleteGroupThrough(const MDagPath& historyPath)
{
    MDagPath group = historyPath;
    if (!group.pop(2) || group.length() == 0 || !group.hasFn(MFn::kTransform)) return false;
    MFnDagNode fn(group);
    for (unsigned int c = 0; c < fn.childCount(); ++c) m_modifier->deleteNode(fn.child(c));
    m_modifier->deleteNode(group.node());
    m_modifier->doIt();
    return true;
}

bool shatterCmd::shatterSelectedMesh(const MDagPath& meshPath, const CallSettings& call, const MFnNurbsCurve& curve)
{
    MDagPath transform = meshPath;
    transform.pop();
    const MString transformName = shatterNodeName(transform.node());
    if (!isClosedMesh(meshPath)) {
        displayWarning(transformName + " is not a closed mesh (every edge must join two faces); not shattered");
        m_walk.failed = true;
        return true;
    }

    unsigned int shardCount = call.shardCount;
    if (call.minShardCount != call.maxShardCount)
        shardCount = static_cast<unsigned int>(Mgc::Math::IntervalRandom(
            static_cast<float>(call.minShardCount), static_cast<float>(call.maxShardCount), 0.0));

    ShatterPointSet* preview = findShatterLocatorPoints(transform);
    MObject history;
    findVoronoiNodeForMesh(meshPath, history);
    if (!history.isNull() && preview == nullptr) {
        displayError("reshattering allowed in preview mode only");
        m_walk.failed = true;
        return false;
    }
    if (preview != nullptr && preview->points.length() + preview->previousPoints.length() > kMaxShatterSeeds) {
        MGlobal::executeCommandOnIdle("deleteZykLocators", false);
        MGlobal::executeCommandOnIdle("disableFragmoPreviewMode", false);
        m_walk.failed = true;
        return false;
    }
    if (preview == nullptr) {
        const MString problem = generatedSeedProblem(call, shardCount);
        if (!problem.isEmpty()) {
            displayError(problem);
            m_walk.failed = true;
            return false;
        }
    } else if (preview->points.length() + preview->previousPoints.length() < 2) {
        displayError(transformName + ": the preview holds fewer than 2 points");
        m_walk.failed = true;
        return false;
    }
    if (!history.isNull()) {
        MDagPath historyPath;
        MDagPath::getAPathTo(history, historyPath);
        MDagPath oldGroup = historyPath;
        oldGroup.pop(2);
        // The group to be replaced holds this very mesh: deleting it first
        // would delete the mesh about to be shattered.
        if (pathLiesUnder(meshPath, oldGroup)) {
            displayError(transformName + " lies in the shatter group it would replace; shatter its source again");
            m_walk.failed = true;
            return false;
        }
        if (deleteGroupThrough(historyPath)) m_walk.changed = true;
    }

    ShatterPointSet own;
    if (preview == nullptr) {
        own.style = call.style;
        own.radialAxis = call.radialAxis;
        own.numRings = m_numRings;
        own.noise = m_noise;
        own.cutMaterialName = m_context.cutMaterialName;
    }
    ShatterPointSet& pointSet = preview != nullptr ? *preview : own;

    // An animated transform stays visible; its mesh is hidden instead, and
    // that node is the one shown again on failure and undo. A source hidden
    // already (by an earlier shatter) is not shown by either.
    const bool animated = MAnimUtil::isAnimated(transform, true);
    const MString hidden = animated ? shatterNodeName(meshPath.node()) : transformName;
    const bool wasShown = isShown(animated ? meshPath : transform);
    if (wasShown) m_sourceNames.append(hidden);
    runShatterCommand("hide " + hidden);

    MStringArray shardNames;
    m_context.historyTransform = MObject();
    const MStatus st =
        shatterMesh(m_context, meshPath, shardCount, call.seed, curve, call.newCutMaterial, pointSet, shardNames);
    destroyLocatorMembers(own);
    if (!st) {
        if (wasShown) {
            runShatterCommand("showHidden " + hidden);
            m_sourceNames.remove(m_sourceNames.length() - 1);
        }
        displayWarning(transformName + " cannot be shattered with those params");
        m_walk.failed = true;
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
    ShatterProgressReservation reservation;

    CallSettings call;
    MStatus st = readFlags(call);
    if (!st) return st;
    MSelectionList objects;
    m_database->getObjects(objects);
    m_sourceNames.clear();
    m_context.shardObjects.clear();
    m_resultNames.clear();
    m_walk = WalkOutcome();
    if (objects.length() == 0) {
        displayError("no poly object selected");
        return MS::kFailure;
    }
    if (!m_modifier) m_modifier = std::make_unique<MDagModifier>();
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
            if (path.apiType() == MFn::kMesh) return shatterFromVoronoiNode(path);
        }
        return MS::kSuccess;
    }

    if (call.newCutMaterial) {
        st = prepareCutMaterial();
        if (!st) return st;
    } else {
        m_context.cutShadingGroup.clear();
    }
    declareCutFaceType();

    MFnNurbsCurve curve;
    if (call.style == kSeedStylePath) {
        if (m_pathCurves.length() == 0) {
            displayError("path not present");
            return MS::kFailure;
        }
        for (MItSelectionList it(m_pathCurves, MFn::kNurbsCurve); !it.isDone(); it.next()) {
            MDagPath path;
            if (it.getDagPath(path) && curve.setObject(path)) break;
        }
    }

    startShatterProgress(100 * static_cast<int>(objects.length()));
    MTimer timer;
    timer.beginTimer();

    MItSelectionList it(objects, MFn::kGeometric);
    if (it.isDone()) displayWarning(" invalid selection, not shapes");
    for (; !it.isDone(); it.next()) {
        MDagPath path;
        it.getDagPath(path);
        const MFn::Type type = path.apiType();
        if (type == MFn::kNurbsSurface) {
            MGlobal::displayInfo(" ZYK doesnt work on NURBS, convert it to poly.");
            continue;
        }
        if (type != MFn::kMesh || MFnDagNode(path).isIntermediateObject()) continue;
        if (MAnimUtil::isAnimated(path, false)) {
            displayWarning(" animated object excluded from shattering.");
            continue;
        }
        if (!shatterSelectedMesh(path, call, curve)) break;
    }
    if (!m_walk.grouped && call.style == kSeedStylePath) displayWarning(" the path is not crossing the objects, shatter fail");

    timer.endTimer();
    reservation.end();
    if (call.verbose) printElapsedTimeOnIdle(timer.elapsedTime(), "shatter time");
    setResult(m_resultNames);
    // Success whenever the scene changed, so that the command can be undone;
    // the meshes that failed have said so.
    if (m_walk.changed) return MS::kSuccess;
    return m_walk.failed ? MS::kFailure : MS::kSuccess;
}

MStatus shatterCmd::shatterFromVoronoiNode(const MDagPath& meshPath)
{
    MObject historyNode;
    findVoronoiNodeForMesh(meshPath, historyNode);
    auto* history = historyNode.isNull() ? nullptr : dynamic_cast<voronoiNode*>(MFnDependencyNode(historyNode).userNode());
    if (history == nullptr) {
        displayError("voronoi node not found, abort");
        return MS::kFailure;
    }
    if (history->pointSet().points.length() == 0) {
        displayInfo("shatter history not found, use undoAll");
        return MS::kFailure;
    }
    MStatus st;
    const MPlug inShape = MFnDependencyNode(historyNode).findPlug("inShape", false, &st);
    if (!st || inShape.isNull()) {
        displayError("voronoi node shape attribute not found, abort");
        return MS::kFailure;
    }
    MPlugArray sources;
    inShape.connectedTo(sources, true, false);
    MDagPath source;
    bool found = false;
    if (sources.length() > 0 && sources[0].node().hasFn(MFn::kMesh)) {
        MDagPathArray paths;
        MDagPath::getAllPathsTo(sources[0].node(), paths);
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
    if (pathLiesUnder(source, oldGroup)) {
        displayError("the source of the shatter lies in its own shatter group, abort");
        return MS::kFailure;
    }

    ShatterPointSet pointSet;
    history->worldPoints(pointSet.points, false);
    m_context.cutMaterialName = history->cutMaterialName();
    m_context.cutShadingGroup.clear();
    const bool newCutMaterial = !m_context.cutMaterialName.isEmpty();
    if (!newCutMaterial) m_context.cutMaterialName = "zykCutMat0";
    declareCutFaceType();
    // The progress window is started here too, so that the cells' progress
    // steps and the cancel button work.
    startShatterProgress(100);

    MStringArray shardNames;
    m_context.historyTransform = MObject();
    st = shatterMesh(m_context, source, pointSet.points.length(), 0, MFnNurbsCurve(), newCutMaterial, pointSet,
                     shardNames);
    destroyLocatorMembers(pointSet);
    if (!st) return st;
    deleteGroupThrough(historyPath);
    MDagPath transform = source;
    transform.pop();
    groupShards(transform, shardNames);
    return st;
}

MStatus shatterCmd::undoIt()
{
    // The groups the shards sit in, each once, in the order of the shards.
    std::vector<MDagPath> groups;
    for (unsigned int k = 0; k < m_context.shardObjects.length(); ++k) {
        MDagPath path;
        if (m_context.shardObjects[k].isNull() || !MDagPath::getAPathTo(m_context.shardObjects[k], path)) continue;
        path.pop();
        if (groups.empty() || !(groups.back() == path)) groups.push_back(path);
    }
    // The shards go first, so that the groups the modifier brings back keep
    // their shards' names; then the history nodes go with the modifier's
    // undo, and the emptied groups last.
    for (unsigned int k = 0; k < m_context.shardObjects.length(); ++k)
        if (!m_context.shardObjects[k].isNull()) MGlobal::deleteNode(m_context.shardObjects[k]);
    m_context.shardObjects.clear();
    if (m_modifier) m_modifier->undoIt();
    for (const MDagPath& group : groups)
        if (group.isValid() && group.length() > 0 && !group.node().isNull()) MGlobal::deleteNode(group.node());
    if (m_sourceNames.length() > 0) {
        runShatterCommand("undoInfo -swf off");
        MString command = "showHidden ";
        for (unsigned int k = 0; k < m_sourceNames.length(); ++k) command += " " + m_sourceNames[k];
        runShatterCommand(command);
        runShatterCommand("undoInfo -swf on");
        m_sourceNames.clear();
    }
    runShatterCommand("flushUndo");
    // The modifier's edits are undone for good: a later redo starts afresh.
    m_modifier.reset();
    m_context.modifier = nullptr;
    return MS::kSuccess;
}
