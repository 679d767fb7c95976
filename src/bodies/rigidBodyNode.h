#pragma once
// The rigid-body locator ("zykRigidBody"): one engine body of the simulation,
// its parameters, its frame cache and the write-back of its pose into the
// parent transform.
//
// This build registers the node type and declares the operations that the
// solver's frame driver, cache sizing and scene rebuild call on every body
// node. The engine body is not built yet: a node has no body, is never
// active, and these operations do nothing.

#include "host/MObject.h"
#include "host/MPxLocatorNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"
#include "src/bodies/transformCache.h"

class HardBody;
class FractureBodyNode;

class rigidBodyNode : public MPxLocatorNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    // --- state queries -----------------------------------------------------
    // The engine body, made and given its parameters when missing; null when
    // none can be made.
    HardBody* hardBody() { return body; }
    // Whether the body takes part in the world.
    bool isActive() { return false; }
    // 0 dynamic, 1 passive, 2 passive and driven by its keys.
    int passiveState() { return 0; }
    bool isFirstHitActive() { return false; }
    // Animation tests selected by flag bits (1 transform, 2 collision input
    // mesh, 4 parameters, 8 mesh history).
    bool isAnimated(unsigned) { return false; }

    // --- world membership and scene rebuild ----------------------------------
    void refresh() {}
    void enable() {}
    void disable() {}

    // --- frame cache ---------------------------------------------------------
    void allocateCache(int) {}
    void resizeCache(int) {}
    void cacheCurrentFrame() {}
    void applyCachedFrame(int) {}

    // --- poses of the frame driver -------------------------------------------
    void applySimulatedPose() {}
    void applyKeyedPose(const MTime&, bool) {}
    void recordKeyedPose(const MTime&) {}
    void computeKinematicVelocity(double, const MTime&) {}
    void interpolateKeyedPose(double) {}
    void storeRestPosition(const MTime&) {}
    void resetTransformToRest() {}

    transformCache cache;
    HardBody* body = nullptr;                 // owned
    FractureBodyNode* fractureNode = nullptr; // the fracture body this body is a fragment of
};

// Node-removed message of "zykRigidBody": releases the node's engine body.
void rigidBodyRemovedCallback(MObject& node, void* clientData);
