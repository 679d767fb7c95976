#pragma once
// Steps that the shatter commands of both plug-in lines share (and, for the
// argument parsing, the jagginess and shatter-acquire commands): parsing
// into the kept argument database, the progress window, the cut material
// and the cut-face data type, the walk over the selected meshes, hiding and
// showing sources, the group command, and the object half of the undo.

#include <cstdint>
#include <functional>
#include <memory>

#include "host/MArgDatabase.h"
#include "host/MArrays.h"
#include "host/MDagModifier.h"
#include "host/MDagPath.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MString.h"
#include "host/MSyntax.h"
#include "src/shatter/ShatterContext.h"

// Parses the arguments against the command's syntax into `database` (kept
// by the command); kFailure when parsing fails, else the command's redoIt.
MStatus parseArgumentsAndRedo(MPxCommand& command, const MArgList& args, std::unique_ptr<MArgDatabase>& database);

// The values of one shatter call that both lines read alike.
struct ShatterCallSettings {
    unsigned int seed = 0;
    std::int16_t style = -1;  // "-shatterStyle" minus 1
    bool newCutMaterial = false;
    unsigned int shardCount = 0;
    unsigned int minShardCount = 0;
    unsigned int maxShardCount = 0;
    std::int16_t radialAxis = 0;
    bool verbose = false;
    std::int32_t deleteOriginalGeo = 0;
};

// The flags from "-numShards" to "-maxNumRings" (shard counts, seed, style,
// cut material, width, ring counts), in the order both lines declare them.
void addShatterSettingFlags(MSyntax& syntax);
// The flags from "-deleteOriginalGeo" to "-numCenters".
void addShatterPlacementFlags(MSyntax& syntax);

// Reads what both lines read alike into `call` and `context`: the seed, the
// style, the new-material switch and name (the name keeps its value when the
// flag is absent), the width, the ring counts (each as its value + 1; 0
// without "-numRings", the range's ends default to it), the noise from
// `noiseFlag` and its range from "-minNoiseRings" and "-maxNoiseRings" (as
// doubles; the ends default to the noise), "-deleteOriginalGeo",
// "-radialAxis", "-verbose", "-numCenters" (1 when absent) and the "-spline"
// list (cleared first). The shard counts are each line's own.
void readShatterSettings(const MArgDatabase& db, const char* noiseFlag, ShatterCallSettings& call,
                         ShatterContext& context, MSelectionList& pathCurves);

// The "-shatterStyle" value as the commands store it: the value - 1. A value
// past the last style (5, along a path) is stored all the same and spreads
// the seeds uniformly, like an absent one; a warning says so.
std::int16_t storedShatterStyle(unsigned int value);

// A ring-count flag's value as the commands store it: the value + 1. The
// flags are unsigned but read as signed integers, so the largest one the
// parser passes would overflow; it is held at the largest integer instead,
// which every later check treats as "more rings than shards".
std::int32_t storedRingCount(int value);

// Runs a composed command with display and undo recording off; its result
// is not looked at.
void runShatterCommand(const MString& command);

// Holds the progress window the command reserved until end() (or the
// return that destroys it), on every return path.
class ShatterProgressReservation {
public:
    ShatterProgressReservation() = default;
    ShatterProgressReservation(const ShatterProgressReservation&) = delete;
    ShatterProgressReservation& operator=(const ShatterProgressReservation&) = delete;
    ~ShatterProgressReservation();
    // Ends the progress window, reporting a failure as code line 1485.
    void end();

private:
    bool m_held = true;
};

// Range 0..range, title "Precutting..", interruptable, started at 0 (API
// errors reported as code lines 1245 to 1249).
void startShatterProgress(int range);

// A name the cut material may take: letters, digits and underscores, not
// starting with a digit. The name goes into composed commands, where a blank
// or a ";" would change what runs.
bool isPlainNodeName(const MString& name);

// Makes the cut material `material` (a lambert with the "cutmat" marker,
// its shading group, colour (0, 0.5, 0)) unless a lambert of that name with
// the marker exists. `material` becomes the name the host gave the lambert,
// `shadingGroup` the group made (empty when none was made). kFailure, with
// the error shown, for a name that is not a plain node name.
MStatus prepareCutMaterial(MString& material, MString& shadingGroup);

// Declares the "zykCutFace" blind-data type unless it exists.
void declareCutFaceType();

// Calls `perMesh` for each mesh shape of the selection that can be
// shattered, in selection order, until it returns false. On the way: the
// warning " invalid selection, not shapes" when nothing geometric is
// selected, the information " ZYK doesnt work on NURBS, convert it to poly."
// for a NURBS surface, the warning " animated object excluded from
// shattering." for an animated mesh, a warning naming a mesh deleted by the
// time its turn comes (with the shatter group that an earlier mesh's
// re-shatter replaced); intermediate meshes and other items are skipped
// silently.
void forEachShatterableMesh(const MSelectionList& objects, const std::function<bool(const MDagPath&)>& perMesh);

// The source of one mesh as the shatter hid it: the transform, or the mesh
// node when the transform or a parent is animated (the transform then stays
// visible). A source already hidden is not shown again by the shatter.
struct HiddenSource {
    MString name;
    bool wasShown = false;
};
// Hides the source of the mesh ("hide <name>") and appends its name to
// `sourceNames` when it was shown.
HiddenSource hideShatterSource(const MDagPath& meshPath, MStringArray& sourceNames);
// Shows it again after a failed shatter ("showHidden <name>") and takes it
// off `sourceNames` (it was the last entry).
void showShatterSourceAgain(const HiddenSource& source, MStringArray& sourceNames);

// The start of the group command of the shards of a mesh with transform T:
// " group -name P_s1 -parent P " for a parent transform P; else, when T or a
// parent is animated, " group -name T_s1 -parent T "; else
// " group -name zykShatterGroup ".
MString shatterGroupCommand(const MDagPath& transform);

// Outcome of a shatter command's walk over the selection. A mesh that is
// not shattered is told in a warning as it is met; a command that then ends
// in failure because of such meshes alone (nothing made, no error shown)
// says why in its error, instead of failing with no words of its own.
struct ShatterWalkOutcome {
    bool changed = false;         // something was made or deleted
    bool grouped = false;         // some mesh was shattered
    bool failed = false;          // some mesh could not be shattered, or the walk was stopped
    bool stoppedByError = false;  // the walk was stopped with an error shown
    unsigned int refusedCount = 0;
    MString lastRefusal;  // the warning of the last mesh not shattered

    // Shows `why` as a warning: the mesh is not shattered, the walk goes on.
    void refuse(const MString& why);
    // Stops the walk after the command has shown its error.
    void stop()
    {
        failed = true;
        stoppedByError = true;
    }
    // Success whenever the scene changed (so that the command can be undone)
    // or nothing failed. Otherwise kFailure; when only refused meshes made it
    // fail, the error shown first is the refusal (one mesh) or the count of
    // meshes with the last refusal.
    MStatus status() const;
};

// The object half of the undo: deletes the shard transforms, reverts the
// modifier (when there is one), then deletes the groups the shards sat in
// (each once); empties `shards`.
void undoShatterObjects(MObjectArray& shards, MDagModifier* modifier);
