#pragma once
// The cluster node ("ClusterZykNode"): a named sub-group of the fragments of
// one fracture body whose joints carry settings of their own.
//
// The node owns no engine object and keeps all of its state in attributes
// and connections: its fracture-body node's `clusters` feeds its `fracture`,
// its `rigidBodies` feeds the `fracture` plug of each member fragment, its
// `instresses` the stress nodes of the joints between two members (inner
// joints) and its `outstresses` those of the joints with one member end
// (boundary joints). The command "zykCluster" makes and dissolves it.
//
// Its inputs reach the stress nodes (and through their setters the engine
// joints) when the hidden ca_ triggers are pulled: the threshold and break
// energy go to inner joints only, the break frame and the break-by-frame
// switch to inner and boundary joints. While a scene is open the engine keeps
// the cluster's joints in the fracture body; after opening, the node rebuilds
// them (buildClusterJoints), since its fragments and stress nodes no longer
// hang on the fracture-body node's own plugs.
//
// The members live in files named for their concern:
//   clusterFractureNode.cpp        attributes, compute, pushes, colours
//   clusterFractureNodeState.cpp   start state, rewind, joints rebuilt after opening

#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"

#include <vector>

class FractureBodyNode;
class SceneStress;
class rigidBodyNode;

class clusterFractureNode : public MPxNode {
public:
    ~clusterFractureNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    void postConstructor() override {}
    // Success for every plug, also for the plugs it does not handle.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    // The value of the node's own `selected` plug.
    bool isSelected() const;
    // Recolours the member fragments by stress when the fracture-body node
    // displays stresses.
    void refreshStressColors();

    // Compute steps: the plug tells which input is pushed. Each answers
    // whether it walked a list with at least one connection.
    // ca_breakFrame: "frameToBreak" of the inner, then the boundary stress nodes.
    bool applyBreakFrame(const MPlug& plug, int frame);
    // ca_stressThreshold ("forceStrenght") or ca_breakEnergy ("breakEnergy")
    // of the inner stress nodes only.
    bool applyStressThreshold(const MPlug& plug, double value);
    // ca_breakByFrame: "breakByFrame" of the inner, then the boundary stress nodes.
    bool applyBreakByFrame(const MPlug& plug, bool flag);

    // First values of a new cluster's stress nodes: boundary joints strength
    // 0, inner joints the cluster's threshold; no break energy, no break by
    // frame.
    void initClusterStresses();
    // The fracture body's values back into every stress node of the cluster.
    void resetClusterStresses();

    // Start state and rewind of the member fragments and stress nodes.
    void storeStartState(const MTime& time);
    void resetToStartState();
    // After a scene is opened: the member fragments back into the fracture
    // body's engine body and a new engine joint for every stress node whose
    // two ends are found (see clusterFractureNodeState.cpp).
    void buildClusterJoints();

    // --- nodes on the cluster's plugs ---------------------------------------------------
    // The node feeding (or fed by) `fracture`: the first connection either
    // way; a null object when there is none.
    MObject fractureNodeObject() const;
    // Its fracture-body node, or null.
    FractureBodyNode* fractureBodyNode() const;
    // The nodes fed by `rigidBodies`, `instresses` and `outstresses`, in
    // connection order; nodes of another kind are skipped.
    std::vector<rigidBodyNode*> memberFragments() const;
    std::vector<SceneStress*> innerStresses() const;
    std::vector<SceneStress*> boundaryStresses() const;

    static MObject rigidBodies, outstresses, instresses, fracture, stressThreshold, breakByFrame, breakFrame,
        breakEnergy, selected, ca_selected, ca_stressThreshold, ca_breakFrame, ca_breakByFrame, ca_breakEnergy;
};

// Switches the bake-cached mode of the scene's first solver off; a scene
// without a solver is left alone.
void deactivateSolverBakeCache();
