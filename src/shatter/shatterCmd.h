#pragma once
// The command "zykShatter": shatters every selected polygon mesh into shards
// (shatterMesh), after preparing the cut material with its "cutmat" marker
// and the "zykCutFace" blind-data type; hides each source, groups its
// shards with their history node, and gives the names of all shards. Seeds
// come from a preview locator under the mesh's transform when there is one,
// which is also the only way to shatter again a mesh that has a history
// node; "-undoLast" instead shatters a mesh's source again from the seeds its
// history node recorded. Undo deletes the shards and groups, reverts the
// command's modifier and shows the sources again.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MDagModifier.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "src/shatter/ShatterCommandSteps.h"
#include "src/shatter/ShatterMesh.h"

class MDagPath;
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

    // "-undoLast": shatters the source of the mesh's history node again from
    // the seeds it recorded, replacing the group of the earlier shatter.
    MStatus shatterFromVoronoiNode(const MDagPath& meshPath);

    static const char* const commandName;  // "zykShatter"

private:
    // The values of this call, read from the flags.
    struct CallSettings : ShatterCallSettings {
        bool undoLast = false;
    };

    MStatus readFlags(CallSettings& call);
    // Why generated seeds cannot be made with these settings (empty when
    // they can).
    MString generatedSeedProblem(const CallSettings& call, unsigned int shardCount) const;
    void groupShards(const MDagPath& transform, const MStringArray& shardNames);
    // Deletes, through the modifier, the group of an earlier shatter (the
    // history node's path popped twice) with everything in it.
    // False when there is no such group.
    bool deleteGroupThrough(const MDagPath& historyPath);
    // One selected mesh; false when the walk over the selection must stop.
    bool shatterSelectedMesh(const MDagPath& meshPath, const CallSettings& call, const MFnNurbsCurve& curve);

    ShatterWalkOutcome m_walk;  // outcome of the walk over the selection

    std::unique_ptr<MDagModifier> m_modifier;
    std::unique_ptr<MArgDatabase> m_database;
    MSelectionList m_pathCurves;
    MStringArray m_sourceNames;            // nodes hidden by the shatter, shown again by undo
    ShatterContext m_context;              // settings of the seeds, shard objects, history transform
    std::int32_t m_deleteOriginalGeo = 0;  // kept; sources are hidden, never deleted
    MStringArray m_resultNames;
};
