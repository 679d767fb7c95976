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

    // --- scene changes ---------------------------------------------------------
    void rebuildAfterLoad() {}
    void releaseFractureBody() {}

    FractureBody* fractureBody = nullptr; // owned
    bool animatedGroup = false;           // the fragments' group transform is animated
};

// Node-removed message of "fBodyNode": releases the node's fracture body.
void fractureBodyRemovedCallback(MObject& node, void* clientData);
