#pragma once
// The cracker locator ("zykCracker"): an animated capsule body that strikes
// fracture bodies.
//
// This build registers the node type and declares the operations that the
// solver's frame driver and scene rebuild call on every cracker node. The
// cracker body is not built yet: a node is never enabled and these operations
// do nothing.

#include "host/MObject.h"
#include "host/MPxLocatorNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"

class zykCrackerNode : public MPxLocatorNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    bool isEnabled() { return false; }
    void storeStartState(const MTime&) {}
    void resetToStart() {}
    void updateBodyPose(const MTime&) {}
    void readAnimatedTransform(const MTime&) {}
    // Frame duration in seconds, from time, to time.
    void computeImpulse(double, const MTime&, const MTime&) {}
    // Fraction of the frame, from time, to time.
    void substepPose(double, const MTime&, const MTime&) {}
    void evaluateAll() {}
    // Releases the cracker body (its collision shape was rebuilt).
    void releaseCrackerBody() {}
};

// Node-removed message of "zykCracker": releases the node's cracker body.
void crackerRemovedCallback(MObject& node, void* clientData);
