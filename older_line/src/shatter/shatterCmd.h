#pragma once
// The command "zykShatter" of the older line: shatters every selected
// polygon mesh into shards around seeds of the style asked for (the older
// generators; centres from a preview locator's "shatter_pos" when there is
// one), hides the source, records the shatter in a new history node, groups
// the shards with it, and gives the names of all shards. Shard counts can
// follow the meshes' areas ("-useVolume"), and the sources can be deleted
// instead of hidden ("-deleteOriginalGeo"). Undo deletes the shards and
// groups, reverts the command's modifier (bringing deleted sources back) and
// shows and selects the sources again.

#include <memory>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "host/MArgDatabase.h"
#include "host/MDagModifier.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "src/shatter/ShatterCommandSteps.h"
#include "src/shatter/ShatterContext.h"
#include "src/shatter/ShatterMesh.h"

class MFnNurbsCurve;

class shatterCmd : public MPxCommand {
public:
    shatterCmd();
    ~shatterCmd() override;

    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override { return true; }
    bool hasSyntax() const override { return true; }

    static const char* const commandName;  // "zykShatter"

private:
    // The values of this call, read from the flags.
    struct CallSettings : ShatterCallSettings {
        bool useVolume = false;
    };
    // The smallest and largest world area of the selected objects, when the
    // shard counts follow the areas.
    struct AreaRange {
        bool used = false;
        double lowest = 0.0;
        double highest = 0.0;
    };

    void readFlags(CallSettings& call);
    // Why the flags cannot make seeds (empty when they can).
    MString seedSettingsProblem(const CallSettings& call) const;
    AreaRange areaRange(const MSelectionList& objects, bool useVolume) const;
    unsigned int shardCountFor(const MDagPath& meshPath, const CallSettings& call, const AreaRange& areas) const;
    // One selected mesh; always goes on with the next.
    void shatterSelectedMesh(const MDagPath& meshPath, const CallSettings& call, const AreaRange& areas,
                             bool severalObjects, const MFnNurbsCurve& curve);
    // The history node of a shattered mesh, placed as the mesh's transform;
    // its transform (null when none was made).
    MObject makeHistoryNode(const MDagPath& transform, std::int16_t style, unsigned int seedCount);

    ShatterWalkOutcome m_walk;  // outcome of the walk over the selection

    std::unique_ptr<MDagModifier> m_modifier;
    std::unique_ptr<MArgDatabase> m_database;
    MSelectionList m_pathCurves;
    MStringArray m_sourceNames;  // sources hidden by the shatter, shown and selected again by undo
    ShatterContext m_context;    // seed settings ("-onCorners" included), cut material, shard objects
    std::int32_t m_deleteOriginalGeo = 0;
    std::vector<Mgc::MgcVector3> m_seeds;  // seed table of one run
    MStringArray m_resultNames;
};
