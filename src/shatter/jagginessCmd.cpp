/*
 * Edits the cut faces of the selected shard, of its group, or of a whole tree of shatter groups. A
 * call runs in a fixed order: the flags are read, the selected object is turned into a set of
 * paths, simulated bodies are removed with the user's consent, and then one action runs. Length
 * and strength travel through members, so updateVoronoiJaggySettings has to load m_length before
 * any vertex is displaced or re-placed. Undo recording is switched off around the edits, and
 * whichever way the code leaves that stretch it must be switched on again.
 */
#include "src/shatter/jagginessCmd.h"

#include <vector>

#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MProgressWindow.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/ApiErrorReport.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ElapsedTimeReport.h"
#include "src/shatter/JagginessGeometry.h"
#include "src/shatter/JagginessHistory.h"
#include "src/shatter/JagginessLineTraits.h"
#include "src/shatter/ShatterCommandSteps.h"
#include "src/solver/SceneHelpers.h"

const char* const jagginessCmd::commandName = "zykJagginess";

namespace {

// Scopes of "-affect".
constexpr unsigned int kAffectShard = 0;
constexpr unsigned int kAffectGroup = 1;
constexpr unsigned int kAffectGroupTree = 2;

// The two false arguments turn off echo and undo recording. The status is dropped, so a command
// that fails does not stop the caller.
void runJaggyCommand(const MString& command)
{
    MGlobal::executeCommand(command, false, false);
}

// Asks the user; true only for the answer "Yes".
bool userConfirms(const MString& message)
{
    const MString command = MString("confirmDialog -title \"ZYK Info\" -message ") + "\"" + message + "\"" +
                            " -button \"Yes\" -button \"No\" -defaultButton \"Yes\"-cancelButton \"No\" "
                            "-dismissString \"No\"";
    MString answer;
    MGlobal::executeCommand(command, answer, false, false);
    // Only the exact text "Yes" counts as consent; an answer left empty is a refusal like "No".
    return answer == "Yes";
}

// The "zykRigidBody" nodes below the group's children; below the shard's
// transform alone when the shard lies in no group, where the group's
// children would be every top-level object of the scene.
std::vector<MObject> rigidBodiesToDelete(const MDagPath& transform, const MDagPath& group)
{
    std::vector<MObject> bodies;
    MObject body;
    if (group.length() == 0) {
        if (findZykRigidBodyChild(transform.node(), body))
            bodies.push_back(body);
        return bodies;
    }
    for (unsigned int c = 0; c < group.childCount(); ++c)
        if (findZykRigidBodyChild(group.child(c), body))
            bodies.push_back(body);
    return bodies;
}

}  // namespace

jagginessCmd::jagginessCmd() = default;

jagginessCmd::~jagginessCmd() = default;

void* jagginessCmd::creator()
{
    return new jagginessCmd;
}

MSyntax jagginessCmd::newSyntax()
{
    MSyntax s;
    s.addFlag("-res", "-resolution", MSyntax::kUnsigned);
    s.addFlag("-st", "-strength", MSyntax::kDouble);
    s.addFlag("-sn", "-softnormal", MSyntax::kBoolean);
    s.addFlag("-aff", "-affect", MSyntax::kUnsigned);
    s.addFlag("-com", "-compute");
    s.addFlag("-del", "-delete");
    // Exactly one object is accepted, which is why resolveScope reads index 0 alone.
    s.setObjectType(MSyntax::kSelectionList, 1, 1);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus jagginessCmd::doIt(const MArgList& args)
{
    return parseArgumentsAndRedo(*this, args, m_database);
}

// Derives the paths by cutting components off the shard's path. A mesh at |G|T|S gives transform
// |G|T and group |G; one at |T|S gives an empty group path of length 0, which stands for the world
// and is refused for scope 1.
MStatus jagginessCmd::resolveScope(unsigned int affect, Scope& scope)
{
    if (affect > kAffectGroupTree) {
        displayError(MString("-affect takes 0 (the shard), 1 (its group) or 2 (its shatter group tree), not ") +
                     affect);
        return MS::kFailure;
    }
    MDagPath selected;
    if (!m_objects.getDagPath(0, selected)) {
        displayError("select a shard mesh");
        return MS::kFailure;
    }
    MDagPath shard;
    if (!firstMeshShape(selected, shard)) {
        displayError(MFnDependencyNode(selected.node()).name() + " is not a polygon mesh");
        return MS::kFailure;
    }
    scope.shard = shard;
    scope.transform = shard;
    scope.transform.pop();
    scope.group = scope.transform;
    scope.group.pop();
    // The root starts as the direct group, so it is set in the narrow scopes too; scope 2 replaces
    // it with what findShatterGroupRoot finds.
    scope.root = scope.group;
    const MString transformName = MFnDependencyNode(scope.transform.node()).name();
    // A shard outside any group would take the whole scene as its group.
    if (affect == kAffectGroup && scope.group.length() == 0) {
        displayError(transformName + " lies in no group");
        return MS::kFailure;
    }
    if (affect == kAffectGroupTree && !findShatterGroupRoot(scope.group, scope.root)) {
        displayError(transformName + " lies in no shatter group");
        return MS::kFailure;
    }
    return MS::kSuccess;
}

// The body found on the selected shard's transform decides how the deletion runs: through the
// fracture body's own command when the body belongs to one, otherwise node by node. Without a body
// there the user is not asked.
MStatus jagginessCmd::removeSimulatedBodies(const Scope& scope)
{
    MObject body;
    if (!findZykRigidBodyChild(scope.transform.node(), body))
        return MS::kSuccess;
    const rigidBodyNode* rigid = userNodeOf<rigidBodyNode>(body);
    // A body whose user node is not a rigidBodyNode gives null here and is handled as a body
    // outside any fracture body.
    const bool inFractureBody = rigid != nullptr && rigid->fractureNode != nullptr;
    const MString owner = MFnDependencyNode(inFractureBody ? rigid->fractureNode->thisMObject() : body).name();
    const MString message =
        inFractureBody
            ? "WARNNING: fracture body " + owner + " must be deleted to add jagginess, do you want to proceed?"
            : "WARNNING: rigid body group for " + owner + " must be deleted to add jagginess, do you want to proceed?";
    if (!userConfirms(message)) {
        displayInfo("you have to delete zyk bodies before adding jagginess");
        return MS::kFailure;
    }
    if (inFractureBody) {
        runJaggyCommand(MString(jaggyline::kDeleteFractureBodyCommand) + " -deleteBodies " + owner);
        return MS::kSuccess;
    }
    // The -swf flag switches undo recording without flushing the queue, so the entries recorded
    // earlier are kept.
    runJaggyCommand("undoInfo -swf off");
    // The nodes are collected in full before the first one is deleted, so the group's child
    // indices cannot shift during the search.
    for (const MObject& node : rigidBodiesToDelete(scope.transform, scope.group))
        MGlobal::deleteNode(node);
    runJaggyCommand("undoInfo -swf on");
    return MS::kSuccess;
}

// Needs the database that doIt stored in m_database. Everything that can refuse the call, from a
// bad strength to a declined dialog, comes before the first edit of a cut face.
MStatus jagginessCmd::redoIt()
{
    const MArgDatabase& db = *m_database;
    const bool remove = db.isFlagSet("-del");
    const bool compute = db.isFlagSet("-com");
    // Reset because the member outlives the call; without the flag the resolution passed on is 0.
    m_resolution = 0;
    db.getFlagArgument("-res", 0, m_resolution);
    double given = 0.0;
    // The returned status serves as the test for whether the flag was given, so an explicit
    // strength of 0 still counts as given.
    const bool strengthGiven = static_cast<bool>(db.getFlagArgument("-st", 0, given));
    // A strength the history node cannot hold would be stored clamped while
    // the shards move by the full value (and a huge one moves them to
    // infinity).
    if (strengthGiven && !(given >= 0.0 && given <= kMostJaggySetting)) {
        // The range test is written as a negation so that NaN is refused as well: both comparisons
        // are false for it.
        displayError(MString("-strength takes 0 to ") + kMostJaggySetting + ", not " + given);
        return MS::kFailure;
    }
    // Without the flag m_strength keeps its value, 1.0 in a new command, and -compute displaces
    // with that.
    if (strengthGiven)
        m_strength = given;
    bool softNormal = false;
    db.getFlagArgument("-sn", 0, softNormal);
    unsigned int affect = kAffectShard;
    db.getFlagArgument("-aff", 0, affect);

    m_objects.clear();
    db.getObjects(m_objects);
    if (m_objects.length() == 0) {
        displayError("no objects selected");
        return MS::kFailure;
    }
    for (const JaggyBlindDataType& type : kJaggyBlindDataTypes)
        declareBlindDataType(type.id, type.declaration);
    m_timer.clear();
    m_timer.beginTimer();

    Scope scope;
    MStatus st = resolveScope(affect, scope);
    if (!st)
        return st;
    st = removeSimulatedBodies(scope);
    if (!st)
        return st;

    if (remove) {
        // Together with -delete, -softnormal chooses between two kinds of removal instead of
        // softening anything. Scope 2 hands over the root group, while scopes 0 and 1 both hand
        // over the shard.
        if (softNormal)
            return affect == kAffectGroupTree ? removeJagginessInGroup(scope.root) : removeJagginess(scope.shard);
        return affect == kAffectGroupTree ? removeJagginessHistoryInGroup(scope.root)
                                          : removeJagginessHistory(scope.shard);
    }

    // Each way out below this line must switch recording on again, as the early return after a
    // failed compute does; otherwise the host would stop recording the user's later work.
    runJaggyCommand("undoInfo -swf off");
    if (affect == kAffectGroupTree) {
        st = applyToGroupTree(scope.root, compute, softNormal, strengthGiven);
    } else {
        const bool isGroup = affect == kAffectGroup;
        const MDagPath& target = isGroup ? scope.group : scope.shard;
        // Has to precede the action, because it loads the m_length that displacing and re-placing
        // read. It gets the direct group even in shard scope, since the history node belongs to
        // the group.
        updateVoronoiJaggySettings(scope.group, isGroup, strengthGiven);
        if (compute) {
            st = computeWithProgress(target, isGroup, softNormal, jaggyline::kComputeEndLine);
            if (!st) {
                runJaggyCommand("undoInfo -swf on");
                return st;
            }
        } else if (strengthGiven) {
            applyJaggyStrength(target, isGroup);
        } else if (softNormal) {
            if (isGroup)
                softenCutFaceNormalsInGroup(scope.group);
            else if (hasPolyHistory(scope.shard.node()))
                softenCutFaceNormals(scope.shard);
        }
        m_timer.endTimer();
        printElapsedTimeOnIdle(m_timer.elapsedTime(), "\\n jaggynnes time");
    }
    runJaggyCommand("undoInfo -swf on");
    return st;
}

MStatus jagginessCmd::computeWithProgress(const MDagPath& path, bool isGroup, bool softNormal, int endLine)
{
    // The reservation comes first, so when another task holds the window the meshes are still
    // untouched.
    if (!MProgressWindow::reserve()) {
        MGlobal::displayError("Progress window already in use.");
        return MS::kFailure;
    }
    MObjectArray meshes;
    const MStatus subdivided = subdivideTargets(path, isGroup, meshes);
    // Displacing cut faces left whole would move vertices that no history
    // records, which the removal could not take back.
    if (subdivided)
        displaceCutVertices(meshes, softNormal);
    // Reached after a refused subdivision too, so the window is released in both cases.
    checkApiCall(MProgressWindow::endProgress(), kJagginessSourceName, endLine);
    return subdivided;
}

// A stored "jaggyLength" of 0 marks a group that has not been run yet. Any other value is taken
// over as it is, which keeps later runs on the same pattern as the first.
MStatus jagginessCmd::updateVoronoiJaggySettings(const MDagPath& group, bool isGroup, bool strengthGiven)
{
    MObject history;
    findVoronoiNodeInGroup(group, history);
    if (history.isNull()) {
        displayError("voronoi node not found");
        return MS::kFailure;
    }
    MFnDependencyNode fn(history);
    MPlug lengthPlug = fn.findPlug("jaggyLength");
    m_length = lengthPlug.asDouble();
    // In shard scope the strength concerns one mesh, so the value stored for the whole group is
    // left alone.
    if (strengthGiven && isGroup)
        fn.findPlug("jaggyStrenght").setValue(m_strength);
    if (m_length != 0.0)
        return MS::kSuccess;

    // The first run on the group.
    flattenSmallCutFaces(group, kSmallCutFaceShare);
    // Nested groups share one length through the outermost node. If both nodes hold 0 and the
    // default for this group comes to 0.4, then 0.4 is stored on the outermost node and on this
    // one; a sibling group run later reads 0.4 there and copies it instead of computing its own.
    if (parentIsShatterGroup(group)) {
        MObject outermost;
        MDagPath outermostGroup;
        if (!findVoronoiNodeOfPath(group, outermost, outermostGroup) || outermost.isNull()) {
            displayError("voronoi node not found");
            return MS::kFailure;
        }
        MPlug outermostLength = MFnDependencyNode(outermost).findPlug("jaggyLength");
        m_length = outermostLength.asDouble();
        if (m_length == 0.0) {
            m_length = defaultJaggyLength(group);
            outermostLength.setValue(m_length);
        }
        lengthPlug.setValue(m_length);
    } else {
        m_length = defaultJaggyLength(group);
        lengthPlug.setValue(m_length);
    }
    return MS::kSuccess;
}

MStatus jagginessCmd::subdivideTargets(const MDagPath& path, bool isGroup, MObjectArray& meshes)
{
    MStatus st;
    if (isGroup) {
        st = subdivideCutFacesInGroup(path, m_resolution, meshes);
    } else {
        subdivideCutFaces(path, m_resolution, &st);
        // The mesh is appended even when the subdivision failed, so the list may be used only
        // after the returned status has been tested.
        meshes.append(path.node());
    }
    if (!st)
        displayError(MString("the cut faces cannot be subdivided with -resolution ") + m_resolution +
                     "; nothing displaced");
    return st;
}

// The leading :: in the body is needed: inside the class the plain name finds this two-parameter
// member, which hides the free function.
MStatus jagginessCmd::displaceCutVertices(const MObjectArray& meshes, bool softNormal)
{
    ::displaceCutVertices(meshes, softNormal, m_strength, m_length);
    return MS::kSuccess;
}

// A single mesh without poly history is passed over silently, and the result is still success.
MStatus jagginessCmd::applyJaggyStrength(const MDagPath& path, bool isGroup)
{
    if (isGroup)
        applyJaggyStrengthGroup(path, m_strength, m_length);
    else if (hasPolyHistory(path.node()))
        applyJaggyStrengthToMesh(path, m_strength, m_length);
    return MS::kSuccess;
}

// Works on the group before its children, so the outermost length is settled before a nested group
// asks for it. The caller must have switched undo recording off.
MStatus jagginessCmd::applyToGroupTree(const MDagPath& group, bool compute, bool softNormal, bool strengthGiven)
{
    updateVoronoiJaggySettings(group, true, strengthGiven);
    if (compute) {
        // The progress window is reserved and ended within this call, before the recursion below
        // reserves it again for a nested group.
        const MStatus st = computeWithProgress(group, true, softNormal, jaggyline::kGroupTreeEndLine);
        if (!st)
            return st;
    } else if (strengthGiven) {
        applyJaggyStrength(group, true);
    } else if (softNormal) {
        softenCutFaceNormalsInGroup(group);
    }
    for (unsigned int c = 0; c < group.childCount(); ++c) {
        // Copied afresh for each child, because push extends the path in place. A child that is no
        // shatter group is skipped along with everything below it.
        MDagPath child = group;
        if (!child.push(group.child(c)) || !isShatterGroup(child))
            continue;
        // The first failure ends the walk; groups finished before it keep their changes.
        const MStatus st = applyToGroupTree(child, compute, softNormal, strengthGiven);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}
