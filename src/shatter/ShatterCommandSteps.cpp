/*
 * Carries a shatter command from its flags to its undo: it reads the settings, prepares the
 * progress window and the cut material, walks the selected meshes, hides their sources and
 * composes the group command. Many scene changes are host commands run without undo recording, so
 * undoShatterObjects has to remove the shards and groups itself. Hiding a source adds its name to
 * a list, and showing it again takes that name off. ShatterWalkOutcome gathers what happens during
 * the walk and turns it into one status at the end.
 */
#include "src/shatter/ShatterCommandSteps.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "host/MAnimUtil.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "host/MProgressWindow.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"

namespace {

// Code lines of the progress-window calls, as the API-error reports give them.
constexpr int kProgressRangeLine = 1245;
constexpr int kProgressTitleLine = 1246;
constexpr int kProgressInterruptLine = 1247;
constexpr int kProgressStartLine = 1248;
constexpr int kProgressFirstLine = 1249;
constexpr int kProgressEndLine = 1485;

MString nodeName(const MObject& node)
{
    return MFnDependencyNode(node).name();
}

// Whether the node is shown: its own "visibility", else (a shape) its
// transform's, as the host's hide and showHidden set them.
bool isShown(const MDagPath& path)
{
    // Looks at the node and at most one parent, and stops at the first "visibility" plug found. A
    // hidden group higher up goes unnoticed, and a path without such a plug counts as shown.
    MDagPath at = path;
    for (int step = 0; step < 2 && at.length() > 0; ++step) {
        MStatus st;
        const MPlug visibility = MFnDependencyNode(at.node()).findPlug("visibility", false, &st);
        if (st && !visibility.isNull())
            return visibility.asBool();
        at.pop();
    }
    return true;
}

}  // namespace

MStatus parseArgumentsAndRedo(MPxCommand& command, const MArgList& args, std::unique_ptr<MArgDatabase>& database)
{
    MStatus parsed;
    // Stored before redoIt runs, so that this run and a later redo can read the same arguments.
    database = std::make_unique<MArgDatabase>(command.syntax(), args, &parsed);
    if (!parsed)
        return parsed;
    return command.redoIt();
}

void addShatterSettingFlags(MSyntax& s)
{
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
}

void addShatterPlacementFlags(MSyntax& s)
{
    s.addFlag("-dog", "-deleteOriginalGeo", MSyntax::kUnsigned);
    s.addFlag("-ra", "-radialAxis", MSyntax::kUnsigned);
    s.addFlag("-ver", "-verbose");
    s.addFlag("-vol", "-useVolume", MSyntax::kBoolean);
    s.addFlag("-noc", "-numCenters", MSyntax::kUnsigned);
}

void readShatterSettings(const MArgDatabase& db, const char* noiseFlag, ShatterCallSettings& call,
                         ShatterContext& context, MSelectionList& pathCurves)
{
    // These scratch variables are shared by several flags. The status of each read chooses between
    // value and default, so what an earlier flag left behind is not taken for a later one.
    unsigned int u = 0;
    int i = 0;
    double d = 0.0;
    bool b = false;
    call.seed = db.getFlagArgument("-sed", 0, u) ? u : 0;
    // An absent flag gives -1, the same as an explicit 0.
    call.style = db.getFlagArgument("-st", 0, u) ? storedShatterStyle(u) : std::int16_t{-1};
    call.newCutMaterial = db.getFlagArgument("-nm", 0, b) && b;
    MString name;
    if (db.getFlagArgument("-cmn", 0, name))
        context.cutMaterialName = name;
    context.width = db.getFlagArgument("-wid", 0, d) ? d : 0.0;
    // Must be read before the two range ends, which default to it: "-nr 4" alone stores 5 in all
    // three.
    context.numRings = db.getFlagArgument("-nr", 0, i) ? storedRingCount(i) : 0;
    context.minRings = db.getFlagArgument("-mir", 0, i) ? storedRingCount(i) : context.numRings;
    context.maxRings = db.getFlagArgument("-mar", 0, i) ? storedRingCount(i) : context.numRings;
    context.noise = db.getFlagArgument(noiseFlag, 0, d) ? d : 0.0;
    // The noise must be read first for the same reason. "-mis", "-mas", "-spl" and the noise flag
    // are not declared by the two add functions above, so the command's own syntax has to declare
    // them.
    context.minNoise = db.getFlagArgument("-mis", 0, d) ? d : context.noise;
    context.maxNoise = db.getFlagArgument("-mas", 0, d) ? d : context.noise;
    call.deleteOriginalGeo = db.getFlagArgument("-dog", 0, i) ? i : 0;
    call.radialAxis = static_cast<std::int16_t>(db.getFlagArgument("-ra", 0, u) ? u : 0);
    call.verbose = db.isFlagSet("-ver");
    context.numCenters = db.getFlagArgument("-noc", 0, i) ? i : 1;
    pathCurves.clear();
    if (db.isFlagSet("-spl"))
        db.getFlagArgument("-spl", 0, pathCurves);
}

std::int16_t storedShatterStyle(unsigned int value)
{
    // 1 uniform, 2 around centres, 3 radial rings, 4 around the pivot, 5 along a path.
    constexpr unsigned int kLastStyle = 5;
    if (value > kLastStyle)
        MPxCommand::displayWarning(MString("-shatterStyle ") + value + " is not one of the styles 1 to " + kLastStyle +
                                   ": the seeds are spread uniformly");
    // Made signed before the subtraction, so that 0 becomes -1 instead of wrapping round.
    return static_cast<std::int16_t>(static_cast<int>(value) - 1);
}

std::int32_t storedRingCount(int value)
{
    return value < std::numeric_limits<std::int32_t>::max() ? value + 1 : std::numeric_limits<std::int32_t>::max();
}

void runShatterCommand(const MString& command)
{
    MGlobal::executeCommand(command, false, false);
}

ShatterProgressReservation::~ShatterProgressReservation()
{
    // Covers the return paths that never reach end(); the status is dropped here.
    if (m_held)
        MProgressWindow::endProgress();
}

void ShatterProgressReservation::end()
{
    // Cleared before the call, so that the destructor does not end the window a second time, even
    // when this call fails.
    m_held = false;
    checkApiCall(MProgressWindow::endProgress(), kShatterSourceName, kProgressEndLine);
}

void startShatterProgress(int range)
{
    // The range, title and interrupt switch are set before startProgress opens the window. The
    // caller must hold the reservation already.
    checkApiCall(MProgressWindow::setProgressRange(0, range), kShatterSourceName, kProgressRangeLine);
    checkApiCall(MProgressWindow::setTitle("Precutting.."), kShatterSourceName, kProgressTitleLine);
    checkApiCall(MProgressWindow::setInterruptable(true), kShatterSourceName, kProgressInterruptLine);
    checkApiCall(MProgressWindow::startProgress(), kShatterSourceName, kProgressStartLine);
    checkApiCall(MProgressWindow::setProgress(0), kShatterSourceName, kProgressFirstLine);
}

bool isPlainNodeName(const MString& name)
{
    const std::string& s = name.str();
    // The empty test comes first because s[0] needs a character to read.
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    // Explicit ranges instead of the C library's letter tests keep the answer independent of the
    // locale and refuse accented letters.
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

MStatus prepareCutMaterial(MString& material, MString& shadingGroup)
{
    // Cleared up front, so that a refused name and a reused material both leave it empty instead
    // of holding an earlier group.
    shadingGroup.clear();
    if (!isPlainNodeName(material)) {
        MPxCommand::displayError("invalid cut material name \"" + material +
                                 "\": use letters, digits and underscores, not starting with a digit");
        return MS::kFailure;
    }
    MStringArray lamberts;
    MGlobal::executeCommand("ls -et lambert", lamberts, false, false);
    for (unsigned int k = 0; k < lamberts.length(); ++k) {
        // The marker is asked for on an exact name match alone. A lambert of that name without the
        // marker is not reused: the search runs on and a new one is made.
        if (lamberts[k] != material)
            continue;
        int exists = 0;
        MGlobal::executeCommand("attributeQuery -node " + lamberts[k] + " -ex \"cutmat\"", exists, false, false);
        if (exists != 0)
            return MS::kSuccess;
    }
    MString made;
    MGlobal::executeCommand("shadingNode -asShader lambert -n " + material, made, false, false);
    // The host may number a name that is taken. If "cut" comes back as "cut1", the marker, the
    // group "cut1SG" and the connection must all use the new name; an empty answer keeps the
    // requested one.
    if (!made.isEmpty())
        material = made;
    // Named explicitly: without a node the marker would go to whatever is selected.
    runShatterCommand("addAttr -sn \"cm\" -ln \"cutmat\" -at \"message\" " + material);
    MString set;
    MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name " + material + "SG", set, false,
                            false);
    shadingGroup = set;
    // A shading group renders with what feeds its surfaceShader, so without this connection the
    // cut faces would not show the lambert.
    runShatterCommand("connectAttr -f " + material + ".outColor " + set + ".surfaceShader");
    runShatterCommand("setAttr " + material + ".color 0 0.5 0");
    return MS::kSuccess;
}

void declareCutFaceType()
{
    declareBlindDataType(kCutFaceBlindDataId, kCutFaceTypeDeclaration);
}

void forEachShatterableMesh(const MSelectionList& objects, const std::function<bool(const MDagPath&)>& perMesh)
{
    MItSelectionList it(objects, MFn::kGeometric);
    if (it.isDone())
        MPxCommand::displayWarning(" invalid selection, not shapes");
    // Taken before the first shatter: shattering one mesh again deletes its
    // earlier shatter group, and a shard of it selected too is gone by its turn.
    struct Item {
        MDagPath path;
        MString name;
    };
    std::vector<Item> items;
    for (; !it.isDone(); it.next()) {
        Item item;
        it.getDagPath(item.path);
        // Kept beside the path because a deleted node can no longer be asked for its name, which
        // the warning below needs.
        item.name = nodeName(item.path.node());
        items.push_back(item);
    }
    for (const Item& item : items) {
        const MDagPath& path = item.path;
        // Tested before the type and animation queries, which need a node that still exists.
        if (path.node().isNull()) {
            MPxCommand::displayWarning(
                item.name + " was deleted with the shatter group replaced for an earlier mesh; not shattered");
            continue;
        }
        const MFn::Type type = path.apiType();
        if (type == MFn::kNurbsSurface) {
            MGlobal::displayInfo(" ZYK doesnt work on NURBS, convert it to poly.");
            continue;
        }
        if (type != MFn::kMesh || MFnDagNode(path).isIntermediateObject())
            continue;
        // With false the shape alone is tested, not its parents. A mesh under an animated
        // transform goes on; hideShatterSource and shatterGroupCommand, which ask with true, deal
        // with that case.
        if (MAnimUtil::isAnimated(path, false)) {
            MPxCommand::displayWarning(" animated object excluded from shattering.");
            continue;
        }
        // A false result ends the whole walk, while the cases above skip just one mesh.
        if (!perMesh(path))
            break;
    }
}

HiddenSource hideShatterSource(const MDagPath& meshPath, MStringArray& sourceNames)
{
    // pop() changes a path in place, so it works on a copy and meshPath still leads to the shape.
    MDagPath transform = meshPath;
    transform.pop();
    // shatterGroupCommand can put the shards under an animated transform, and hiding that
    // transform would hide them as well.
    const bool animated = MAnimUtil::isAnimated(transform, true);
    HiddenSource source;
    source.name = nodeName(animated ? meshPath.node() : transform.node());
    // Has to be read before the hide command below, after which the source would count as hidden
    // in any case.
    source.wasShown = isShown(animated ? meshPath : transform);
    if (source.wasShown)
        sourceNames.append(source.name);
    runShatterCommand("hide " + source.name);
    return source;
}

void showShatterSourceAgain(const HiddenSource& source, MStringArray& sourceNames)
{
    if (!source.wasShown)
        return;
    runShatterCommand("showHidden " + source.name);
    // The name is taken off only while it is the last entry, so another mesh's entry is not
    // removed by mistake.
    if (sourceNames.length() > 0 && sourceNames[sourceNames.length() - 1] == source.name)
        sourceNames.remove(sourceNames.length() - 1);
}

MString shatterGroupCommand(const MDagPath& transform)
{
    MFnDagNode fn(transform);
    const MObject parent = fn.parentCount() > 0 ? fn.parent(0) : MObject();
    // A parent named "wall" gives " group -name wall_s1 -parent wall ". This case comes before the
    // animation test, so an animated transform with a parent transform groups under that parent.
    // The trailing blank lets object names be appended.
    if (parent.hasFn(MFn::kTransform)) {
        const MString p = nodeName(parent);
        return " group -name " + p + "_s1" + " -parent " + p + " ";
    }
    if (MAnimUtil::isAnimated(transform, true)) {
        const MString t = nodeName(transform.node());
        return " group -name " + t + "_s1" + " -parent " + t + " ";
    }
    return " group -name zykShatterGroup ";
}

void undoShatterObjects(MObjectArray& shards, MDagModifier* modifier)
{
    // The groups the shards sit in, each once, in the order of the shards.
    std::vector<MDagPath> groups;
    // Must run before the deletions, since a deleted shard no longer leads to its group.
    for (unsigned int k = 0; k < shards.length(); ++k) {
        MDagPath path;
        if (shards[k].isNull() || !MDagPath::getAPathTo(shards[k], path))
            continue;
        path.pop();
        // Comparing with the last entry is enough while the shards of a group stand together: A,
        // A, B gives A, B.
        if (groups.empty() || !(groups.back() == path))
            groups.push_back(path);
    }
    // The shards go first, so that the groups the modifier brings back keep
    // their shards' names; then the history nodes go with the modifier's
    // undo, and the emptied groups last.
    for (unsigned int k = 0; k < shards.length(); ++k)
        if (!shards[k].isNull())
            MGlobal::deleteNode(shards[k]);
    // Emptied so that a repeated call finds no shards to delete.
    shards.clear();
    if (modifier != nullptr)
        modifier->undoIt();
    // The modifier's undo may already have removed a group, hence the checks for a live path. A
    // path of length 0 is the world, reached when a shard had no group, and must not be deleted.
    for (const MDagPath& group : groups)
        if (group.isValid() && group.length() > 0 && !group.node().isNull())
            MGlobal::deleteNode(group.node());
}

void ShatterWalkOutcome::refuse(const MString& why)
{
    MPxCommand::displayWarning(why);
    // Leaves stoppedByError alone, so status() can still report the refusal as the command's
    // error.
    failed = true;
    ++refusedCount;
    lastRefusal = why;
}

MStatus ShatterWalkOutcome::status() const
{
    // A change outweighs failures: one mesh shattered and two refused is still a success.
    if (changed || !failed)
        return MS::kSuccess;
    // After stop() neither message appears, as an error is already on screen. Three refusals with
    // nothing changed give "none of 3 meshes was shattered" and the last reason.
    if (!stoppedByError && refusedCount == 1)
        MPxCommand::displayError(lastRefusal);
    else if (!stoppedByError && refusedCount > 1)
        MPxCommand::displayError(MString("none of ") + refusedCount +
                                 " meshes was shattered; the last: " + lastRefusal);
    return MS::kFailure;
}
