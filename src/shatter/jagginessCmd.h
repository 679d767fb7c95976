#pragma once
// The command "zykJagginess": roughens the cut faces of shards. It
// subdivides the faces a shatter marked 1 in "zykCutFace" and pushes their
// vertices in and out with a sine pattern over the distance from the world
// origin (JagginessGeometry.h); it also changes the strength of jagginess
// added before ("-strength"), softens the cut faces' normals
// ("-softnormal"), or takes the jagginess away again ("-delete"). One action
// runs per call, in this precedence: delete, compute, strength, soft normal.
//
// Scope ("-affect"): 0 the selected shard, 1 every shard of its group, 2
// every shard of the topmost shatter group above it and of every shatter
// group nested in that one. The length and strength live on the group's
// shatter history node ("jaggyLength", "jaggyStrenght"); the first run on a
// group fixes its length from the size of its shards (nested groups take
// the outermost group's length). Shards that carry simulated bodies lose
// them first: the command asks, and deletes them on consent.
//
// The command is not undoable: its edits stay out of the host's undo queue.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MSyntax.h"
#include "host/MTimer.h"

class jagginessCmd : public MPxCommand {
public:
    jagginessCmd();
    ~jagginessCmd() override;

    static void* creator();
    static MSyntax newSyntax();

    // Parses the arguments into the kept database and runs redoIt (the
    // shatter command's doIt).
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override { return MS::kSuccess; }
    MStatus redoIt() override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return true; }

    // Brings the member length in line with the group's history node: its
    // "jaggyLength", or on the first run a default length (the outermost
    // shatter group's for a nested group), stored there; small cut faces
    // are kept flat on that first run. With a strength given for a group
    // scope, stores the strength in "jaggyStrenght". kFailure, after the
    // error "voronoi node not found", when the group has no history node;
    // the length then stays as it was.
    MStatus updateVoronoiJaggySettings(const MDagPath& group, bool isGroup, bool strengthGiven);
    // Subdivides the cut faces of one mesh or of every mesh of a group and
    // collects the meshes to displace; kFailure, with an error, when the host
    // refuses the subdivision (the caller then displaces nothing).
    MStatus subdivideTargets(const MDagPath& path, bool isGroup, MObjectArray& meshes);
    // The widest scope: the settings and the action on the shatter group,
    // then on every shatter group nested in it, depth first. kFailure when
    // the progress window is in use or a subdivision is refused.
    MStatus applyToGroupTree(const MDagPath& group, bool compute, bool softNormal, bool strengthGiven);
    // Displaces the cut-face vertices of the meshes with the member strength
    // and length.
    MStatus displaceCutVertices(const MObjectArray& meshes, bool softNormal);
    // Re-places the displaced vertices of a mesh, or of every mesh of a
    // group, with the member strength and length.
    MStatus applyJaggyStrength(const MDagPath& path, bool isGroup);

    double length() const { return m_length; }
    double strength() const { return m_strength; }

    static const char* const commandName;  // "zykJagginess"

private:
    // The scope of a call, from the selected object.
    struct Scope {
        MDagPath shard;      // the mesh shape (S)
        MDagPath transform;  // its transform (T)
        MDagPath group;      // the group that holds it (G)
        MDagPath root;       // the group the widest scope works on (R)
    };
    MStatus resolveScope(unsigned int affect, Scope& scope);
    // Asks to delete the simulated bodies on the shard's transform and
    // deletes them on consent; kFailure when the user declines.
    MStatus removeSimulatedBodies(const Scope& scope);
    MStatus computeWithProgress(const MDagPath& path, bool isGroup, bool softNormal, int endLine);

    std::unique_ptr<MArgDatabase> m_database;
    MSelectionList m_objects;
    MTimer m_timer;
    double m_length = 1.0;
    double m_strength = 1.0;
    unsigned int m_resolution = 0;
};
