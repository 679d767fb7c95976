#pragma once
// The fracture-body node ("fBodyNode"): one engine fracture body made of
// rigid-body fragments held by stress joints.
//
// This build registers the node type and declares the operations that the
// solver's frame driver, the scene callbacks and the scene rebuild call on
// every fracture-body node. The engine fracture body is not built yet: a node
// has none and these operations do nothing.

#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"

class FractureBody;
class rigidBodyNode;

class FractureBodyNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    // --- start state -----------------------------------------------------------
    void storeStartState(const MTime&) {}
    void splitIfActive() {}
    void resetToStartState() {}

    // --- per simulated frame ---------------------------------------------------
    void splitBrokenParts(int) {}
    void updateStressPositions() {}
    void applyKeyedMotion(double, const MTime&, const MTime&) {}
    bool activatesAtFrame() { return false; }
    int getActFrame() { return 0; }
    int getBreakFrame() { return 0; }
    void disableStaticParts() {}
    // Mode 4: the thresholds or the propagation style are animated.
    bool isAnimated(int) { return false; }

    // --- fragments ---------------------------------------------------------------
    // Whether the fracture body takes part in the simulation.
    bool isEnabled() { return false; }
    // Takes the fragment out of the fracture body (its engine body, joints
    // and stress nodes) and unlocks it. Reaches the fragment's engine body
    // through rigidBodyNode::engineBody, never by evaluating its plugs.
    void detachRigidBody(rigidBodyNode*, bool /*removeColours*/) {}
    // Shows or hides the stress colouring of the fragment's joints.
    void showStressColors(const MObject&, bool) {}

    // --- scene changes ---------------------------------------------------------
    void rebuildAfterLoad() {}
    void releaseFractureBody() {}

    FractureBody* fractureBody = nullptr;  // owned
    bool animatedGroup = false;            // the fragments' group transform is animated
};

// Node-removed message of "fBodyNode": releases the node's fracture body.
void fractureBodyRemovedCallback(MObject& node, void* clientData);
