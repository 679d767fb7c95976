#pragma once
// "zykCluster": turns selected fragments of one fracture body into a cluster
// (-assign, with -name) or dissolves the selected clusters (-remove). Either
// way every solver of the scene is reset to its start state first.
//
// Assigning moves host connections only: the fragments from the fracture-body
// node to the new cluster node, the stress nodes of their joints to the
// cluster's `instresses` (both ends in the cluster) or `outstresses` (one end
// in the cluster); the engine joints stay where they are. Not undoable: the
// modifier only batches the connection edits.

#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MString.h"
#include "host/MSyntax.h"

#include <vector>

class DynamicStress;
class MArgDatabase;
class MDGModifier;
class MPlug;
class rigidBodyNode;

class zykClusterCmd : public MPxCommand {
public:
    ~zykClusterCmd() override;

    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return true; }

private:
    MStatus assignCluster(const MString& name);
    MStatus removeClusters();
    // Runs the queued edits; a failed edit is dropped with the modifier, so
    // that it never holds back the edits queued after it.
    void commitEdits();
    // Moves the stress node of each joint from the fracture node's `stresses`
    // to the cluster plug; joints without a stress node on the fracture node
    // (none, or one another cluster holds) are left alone.
    void moveStressNodes(const std::vector<DynamicStress*>& joints, const MObject& fractureNode, const MPlug& to);

    MArgDatabase* argData = nullptr;  // owned
    MDGModifier* modifier = nullptr;  // owned
    MSelectionList objects;
};
