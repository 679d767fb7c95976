#pragma once
// The fracture-body node ("fBodyNode"): one engine fracture body made of
// rigid-body fragments held together by breakable stress joints.
//
// The node is a web of message connections with back pointers: its
// `rigidBodies` plug feeds the `fracture` plug of every fragment
// (rigidBodyNode, which points back through `fractureNode`; the first
// fragment also carries `isLeadFragment`), its `stresses` plug feeds the
// `fracture` plug of one stress node (SceneStress) per engine joint, its
// `clusters` plug feeds its cluster nodes, and its `solver` plug is fed by the
// solver. The connections are saved with the scene; pointers and engine
// objects are rebuilt after opening.
//
// The node owns its engine FractureBody: made with the node, filled and put
// into the world by buildFractureBody or takeOverBodies, given up by
// releaseFractureBody. Every parameter input dirties a hidden `ca_` trigger
// whose compute row pushes the parameter into the engine body and the stress
// nodes.
//
// The members live in files named for their concern:
//   FractureBodyNode.cpp        attributes, construction and release hooks, compute
//   FractureBodyNodeParams.cpp  parameter pushes and the stress-strength passes
//   FractureBodyBuild.cpp       building the engine body and its stress nodes
//   FractureBodyDetach.cpp      detaching and taking over fragments, stress-node wiring
//   FractureBodyRelease.cpp     release, clusters dissolved, colour history removed
//   FractureBodyNodeLinks.cpp   queries and small wrappers the other fracture code uses
//   FractureBodyFrames.cpp      start state, rewind and the per-frame events
//   FractureBodyReload.cpp      the rebuild after a scene is opened
//   StressColouring.cpp         the stress colours on the fragment meshes

#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MPxNode.h"
#include "host/MString.h"
#include "host/MTime.h"
#include "host/MTypeId.h"

#include <vector>

class DynamicStress;
class FractureBody;
class MDGModifier;
class MDagPath;
class MSelectionList;
class SceneStress;
class rigidBodyNode;

class FractureBodyNode : public MPxNode {
public:
    FractureBodyNode();
    ~FractureBodyNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    void postConstructor() override {}
    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    // --- parameter pushes (FractureBodyNodeParams.cpp) --------------------------
    // Each acts only on the trigger plug it recognises (the plug decides the
    // branch) and does nothing for any other.
    // ca_stressThreshold, ca_mass, ca_friction, ca_bounciness, ca_airdamping,
    // ca_angdamping.
    void applyDoubleParam(const MPlug& plug, double value);
    // ca_initialVelocity, ca_initialSpin.
    void applyInitialMotion(const MPlug& plug, const float (&vector)[3]);
    // ca_randomThreshold (the random-threshold pass), ca_firstHit,
    // ca_propStyle, ca_secCracks.
    void applyIntParam(const MPlug& plug, int value);
    // ca_enabled, ca_passive, ca_torsion, ca_stress2mass, ca_unbreakable,
    // ca_secCracks, ca_selected. `value` is 1 for true and 0 for false; the
    // passive branch changes nothing for any other value.
    void applyBoolParam(const MPlug& plug, int value);
    // Scales every stress node's forceStrenght by the mean mass of its two
    // ends against the average over all stress nodes.
    void setStressToMass();
    // Ends the bake-cached replay of the solver wired to `solver`.
    void deactivateSolverCache();

    // --- building (FractureBodyBuild.cpp) ----------------------------------------
    // The engine fracture body from the fragments on `rigidBodies`, one stress
    // node per joint, in the world. False when there is no engine body or
    // fragment, when no joint was found (everything released) or when the
    // engine cannot make the compound.
    bool buildFractureBody(bool nearest);
    // A stress node wired to `stresses` and bound to the joint, or null.
    SceneStress* createStressNode(DynamicStress* joint, double forceStrenght);

    // --- fragments and stress nodes (FractureBodyDetach.cpp) ----------------------
    // Takes one fragment out: its engine body and joints leave the engine body,
    // the stress nodes of those joints are disconnected, the fragment is
    // disconnected and unlocked and no longer owned. The fragment's engine body
    // is reached through rigidBodyNode::engineBody: nothing of the fragment
    // is evaluated.
    void detachRigidBody(rigidBodyNode* fragment, bool removeColours);
    // Makes this (new, empty) node's fracture body out of the selected
    // fragments of `source`, with the joints among them and their stress nodes.
    bool takeOverBodies(const MSelectionList& selection, FractureBodyNode* source, bool detach);
    // Puts every stress node back to the node's parameters.
    void resetAllStresses();
    // Binds a stress node to this node: its joint into the engine body, the
    // node onto `stresses`.
    void connectStressNode(SceneStress* stress);
    // Unbinds a stress node (its joint leaves the engine body, it stays bound
    // to the joint) and renumbers the joints by their place on `stresses`.
    void disconnectStressNode(SceneStress* stress);
    // Disconnects the stress node at that place on `stresses`; its joint
    // leaves the engine body and the node keeps none. The node is not deleted.
    void deleteStressNode(int index);

    // --- release (FractureBodyRelease.cpp) -----------------------------------------
    // Gives back clusters, stress nodes, colour history and the engine body.
    // Fragments stay connected but are no longer owned (and are unlocked).
    void releaseFractureBody();
    // Deletes every stress node on `stresses`.
    void deleteStressNodes();
    // Dissolves every cluster: its fragments and stress nodes come back to
    // this node's plugs and the cluster node is deleted.
    void disconnectAll();

    // --- queries and wrappers (FractureBodyNodeLinks.cpp) ----------------------------
    // Puts the engine body into the world; writes `index` and `enabled`.
    void addToWorld();
    void activateJoint(SceneStress* stress);
    void deActivateJoint(SceneStress* stress);
    // The break-by-frame list (`frameBreakStresses`): entering sets the
    // node's state and its joint's bit, once per node.
    void addFrameBreakStress(SceneStress* stress);
    void removeFrameBreakStress(SceneStress* stress);
    // Takes a stress node off the list without touching it or its joint (a
    // stress node that is going away).
    void forgetFrameBreakStress(const SceneStress* stress);
    double getStressThreshold() const;
    bool isEnabled() const;
    bool hasRigidBodies() const;
    unsigned clusterCount() const;
    // The first stress node on `stresses` bound to the joint, or null.
    SceneStress* findStressNode(const DynamicStress* joint) const;
    // The fragments named by the stress node's body1Name and body2Name.
    void findStressBodies(const SceneStress* stress, MObject& body1, MObject& body2) const;
    // The tree group numbers of the joint's ends into the stress node.
    void recordStressGroups(SceneStress* stress) const;
    // Renames the node (and the engine body).
    void setName(const MString& name);
    // Whether the fragments' group transform (or its parent) is animated;
    // the group, or a null object.
    void updateAnimatedFlag();
    MObject findAnimatedGroup() const;
    // The node is selected and so is one of its fragments' locators.
    bool isSelectedInScene() const;
    // Mode 4: propStyle, randomThreshold or stressThreshold is animated; any
    // other mode: false.
    bool isAnimated(int mode) const;
    // firstHitActive is 2: the body is released at actFrame.
    bool activatesAtFrame() const;
    int getActFrame() const;
    int getBreakFrame() const;

    // --- start state and frame events (FractureBodyFrames.cpp) --------------------
    // Records what a rewind returns to: enabled and passive, the fragments'
    // and their group's rest positions, the stress nodes' and clusters'
    // snapshots, the engine body's initial state.
    void storeStartState(const MTime& t);
    // Puts the recorded start state back (engine body reset in the world).
    void resetToStartState();
    // An active engine body splits into its still-joined groups.
    void splitIfActive();
    // Breaks the listed joints whose frame has come; splits when one broke.
    void splitBrokenParts(long long frame);
    // Moves every stress node of an active joint to the joint.
    void updateStressPositions();
    // Drives the engine body with the keyed motion of the animated group
    // over [t0, t1], dt seconds long.
    void applyKeyedMotion(double dt, const MTime& t0, const MTime& t1);
    // Releases a static engine body (and its child bodies) into the simulation.
    void disableStaticParts();
    // The engine body takes the animated group's rigid body as parent; false
    // without an engine body or such a rigid body.
    bool setAnimSource();

    // --- reload (FractureBodyReload.cpp) -------------------------------------------
    // Rebuilds the engine body, its joints (one per stress node, bound by the
    // fragment names the node stores) and its clusters' joints after a scene
    // was opened, and puts it into the world.
    void rebuildAfterLoad();

    // --- stress colours (StressColouring.cpp) -----------------------------------------
    // Gives every fragment mesh the colour set "colorStresses".
    void createStressColorSets();
    // Paints every fragment (no highlight), then every cluster's fragments.
    void refreshStressColors();
    // Paints one fragment (a rigid-body node) from its joints; highlight > 0
    // tints it green.
    void showStressColors(const MObject& fragment, short highlight);

    // --- attributes -----------------------------------------------------------------
    // A line without clusters, the unbreakable switch or the break frame
    // (FractureLineTraits.h) leaves `clusters`, `unbreakable`,
    // `ca_unbreakable` and `breakFrame` null: their plugs are null plugs.
    static MObject usercommand, rigidBodies, clusters, animBody, stresses, solver, initialVelocity, initialSpin,
        distThreshold, passive, firstHitActive, actFrame, breakFrame, stressThreshold, randomThreshold, stress2mass,
        propStyle, enabled, torsion, unbreakable, secCracks, percentSecCracks, doTrans, mass, friction, bounciness,
        linearDamping, angularDamping, selected, displayStressses, index, ca_index, keysTX, keysTY, keysTZ, keysRX,
        keysRY, keysRZ, transFrame, ca_initialVelocity, ca_initialSpin, ca_stressThreshold, ca_randomThreshold,
        ca_propStyle, ca_enabled, ca_firstHit, ca_stress2mass, ca_unbreakable, ca_secCracks, ca_torsion, ca_mass,
        ca_friction, ca_bounciness, ca_airdamping, ca_angdamping, affectForceFields, fieldList, ca_forceFields,
        ca_selected, ca_disStresses, ca_passive;

    // --- state ------------------------------------------------------------------------
    FractureBody* fractureBody = nullptr;  // owned
    unsigned stressCounter = 0;            // stress nodes made so far; the next one's id
    std::vector<SceneStress*> frameBreakStresses;
    bool startEnabled = false;  // enabled and passive as captured at the start frame
    bool startPassive = false;
    bool startStateStored = false;    // a start state was recorded since the node was made or read
    bool affectForceFieldsOn = true;  // copy of `affectForceFields`
    bool animatedGroup = false;       // the fragments' group transform is animated
    int randomPercent = 0;            // randomThreshold in tens, 0 .. 100
    MDGModifier* modifier = nullptr;  // owned; every graph edit of the node

private:
    // The plug of one of this node's attributes.
    MPlug plugOf(const MObject& attribute) const { return MPlug(thisMObject(), attribute); }
    // The node's modifier, made when missing.
    MDGModifier& edits();
    // Runs the queued edits. A failed edit is dropped with the modifier, so
    // that it never holds back the edits queued after it.
    void commitEdits();
    // The stress nodes on `stresses` (as a source only, or either way; by
    // default as the line gathers them), in connection order; a node that is no stress node gives a null entry.
    std::vector<SceneStress*> stressNodes(bool eitherDirection) const;
    std::vector<SceneStress*> stressNodes() const;
    // The fragments fed by `rigidBodies`, in connection order (non-fragments skipped).
    std::vector<rigidBodyNode*> fragments() const;
    // The nodes fed by `clusters`, in connection order.
    std::vector<MObject> clusterNodes() const;
    // The transform holding the first fragment's transform (two levels
    // above its rigid-body node); false when no fragment has one.
    bool groupTransform(MDagPath& group) const;
    // Fragments and stress nodes that point at this node stop doing so
    // (found by pointer, connected or not): fragments are unlocked and lose
    // the lead flag; stress nodes bound to joints of the engine body, which
    // is about to free them, lose those too.
    void forgetFragments();
    void forgetStressNodes();
    // Removes the stress colouring of the fragment's mesh, queueing history
    // deletions on the modifier (run by the caller).
    void removeStressColouring(rigidBodyNode* fragment);
    // Rule A: strengths after a new stress threshold.
    void applyThresholdToStresses(double threshold);
    // Rule B: strengths after a random-threshold pass.
    void applyTreeGroupsToStresses(double threshold);
    // The usercommand step of compute.
    void endUserCommand(MDataBlock& block);
};

// Node-removed message of "fBodyNode": releases the node's fracture body.
void fractureBodyRemovedCallback(MObject& node, void* clientData);

// The host name of a plug-in node.
MString dependNodeName(const MPxNode* node);

// Reads a hidden trigger plug, which makes its node evaluate it.
void pullTrigger(const MPlug& trigger);
