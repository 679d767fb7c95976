#pragma once
// The solver node ("zykSolverNode"): the dependency node that owns the
// simulation. Its inputs are the scene time, the start frame, the substeps,
// gravity, the ground grid and the frame-cache settings; its message outputs
// `rigidBodies`, `fractureBodies` and `crackers` are connected to the body
// nodes that take part. Pulling `rigidBodies` runs the frame driver
// (zykSolverNodeFrame.cpp): rewind at the first frame of the playback range,
// one substepped step per frame forward, replay of cached frames.
//
// The engine world: one per process (`activeWorld`). The first solver of a
// scene creates it; a solver created while the world exists (a second solver,
// an import, a duplicate) shares it and leaves it untouched, because the
// bodies in it belong to other nodes. The world is destroyed with the last
// solver node of the scene; the bodies still in it are taken out first, not
// deleted: they belong to their body nodes, which release them. Each solver
// owns its own ground body, which is in the world only while its ground grid
// is in use.
//
// What differs between the plug-in lines is set in SolverLineTraits.h; the
// members that differ between the lines live in files of their own
// (zykSolverNodeCreate.cpp, zykSolverNodeThreads.cpp,
// zykSolverNodeCacheSize.cpp, zykSolverNodeReset.cpp,
// zykSolverNodeRewind.cpp, zykSolverNodeStep.cpp, zykSolverNodeFields.cpp),
// which the older line replaces with its own.

#include "host/MArrays.h"
#include "host/MObject.h"
#include "host/MPlugArray.h"
#include "host/MPxNode.h"
#include "host/MTime.h"
#include "host/MTimer.h"
#include "host/MTypeId.h"
#include "src/solver/SolverLineTraits.h"

class FractureBody;
class HardBody;
class rigidBodyNode;
namespace Mgc {
class MgcVector3;
}

// Viewport drawing shows only selected bodies (the solver's displaySelected);
// false at load.
extern bool displaySelectedOnly;

class zykSolverNode : public MPxNode {
public:
    zykSolverNode();
    ~zykSolverNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext& ctx) override;
    MStatus setDependentsDirty(const MPlug& plugBeingDirtied, MPlugArray& affected) override;

    // --- solver parameters and frame caches -------------------------------------
    // The ca_solverParams evaluation: gravity switch and value, ground grid.
    void applySolverParams(const MPlug& plug, MDataBlock& block);
    // Switches bake-cached mode off, with a warning when it was on.
    void deactivateCachedMode();
    void allocateCaches(MDataBlock& block, int size);
    void resizeCaches(MDataBlock& block, int size);
    void setReportCollisions(bool on);
    void clearCollisions();
    bool isFitUnitsToMayaScale() const;

    // --- bodies -------------------------------------------------------------------
    bool addRigidBody(const MObject& node);
    bool removeRigidBody(const MObject& node);
    // Bodies touching the body (at most 24, in a buffer the world keeps), and
    // the contact points of two bodies (in a buffer the collision manager
    // keeps); 0 without a world or a body.
    int collisionList(rigidBodyNode& body, HardBody*** touching);
    int collisionPoints(rigidBodyNode& a, rigidBodyNode& b, Mgc::MgcVector3** points);

    // --- frame driver (zykSolverNodeFrame.cpp) --------------------------------------
    // The most substeps one frame is divided into. Every substep costs a
    // collision pass and at least one internal step of the world, whatever
    // its length, so the cost of a frame grows with the count; a larger count
    // (a scene file may hold any `substeps`) is refused with a warning and the
    // frame is not simulated, as after a jump in time.
    static constexpr int kMaxSubsteps = 10000;
    void evaluateRigidBodies(const MPlug& plug, MDataBlock& block);
    // One simulated frame at time t: n substeps of dt seconds.
    void simulateFrame(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, const MTime& t, int n,
                       double dt);
    void initializeBodiesAtStart(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, const MTime& t0,
                                 int n);
    void applyInitialVelocities(const MObject& node);
    void resetSimulation(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb);
    // Dynamics-field forces on the bodies, once per substep (ForceFields.cpp).
    void applyForceFields(const MPlugArray& rb, const MPlugArray& fb, float dt);
    // Appends the field samples of a fracture body: its own when it is active
    // and not static, one for each of its loose (disconnected) bodies, then
    // those of each split-off fracture body, depth first.
    static void gatherFieldSamples(FractureBody& body, MVectorArray& positions, MVectorArray& velocities,
                                   MDoubleArray& masses);
    // Applies forces[index], forces[index + 1], ... to the bodies that
    // gatherFieldSamples sampled, in the same order, advancing `index`; a
    // body past the end of `forces` gets none.
    static void applyFieldForcesToParts(FractureBody& body, const MVectorArray& forces, unsigned& index);

    // --- after a scene is opened (zykSolverNodeLoad.cpp) -----------------------------
    // Rebuilds the engine objects of the crackers, rigid bodies and fracture
    // bodies from the restored nodes, then sizes the caches and pushes the
    // solver parameters.
    void rebuildAfterLoad();

    // --- scene ------------------------------------------------------------------------
    // Host exit: releases every solver's ground body and the world, leaving
    // the nodes to the host (which owns them and may free them itself).
    static void releaseEngineAtExit();
    // The first solver node met by a walk over the scene's plug-in nodes, or
    // a null object.
    static MObject findFirst();
    // The plugs at the other end of the connections of `rigidBodies`,
    // `crackers` and `fractureBodies` (as source and as destination), in
    // connection order.
    void gatherConnections(MPlugArray& rb, MPlugArray& cr, MPlugArray& fb) const;

    HardBody* getGroundBody() const { return groundBody; }
    int getCacheLength() const { return cacheLength; }
    MTime getPreviousTime() const { return previousTime; }
    MTime getLastSimulatedTime() const { return lastSimulatedTime; }
    const solverline::BodyTable& getRigidBodyTable() const { return rigidBodyTable; }

    // `crackers` is created only in a line that has crackers (a null object
    // otherwise).
    static MObject inTime, startTime, startFrame, rigidBodies, fractureBodies, crackers, gravity, substeps,
        fitUnitsToMayaScale, gravityEnabled, useGroundGrid, ca_solverParams, numThreads, ca_numThreads, ca_indexFbodies,
        displaySelected, ca_displaySelected, cacheSize, ca_cacheSize, cachedMode, cacheActive;

private:
    // The ca_numThreads evaluation (zykSolverNodeThreads.cpp).
    void applyThreadSetting(MDataBlock& block);
    // The ca_cacheSize evaluation (zykSolverNodeCacheSize.cpp).
    void sizeCaches(MDataBlock& block);
    // Creates the world when there is none: reset, gravity (0, -40, 0),
    // constraint coupling and the gravity feature on; false when a world
    // existed or none could be made.
    static bool createWorldIfNone();
    // Makes this node's ground body outside the world: a slab of half
    // thickness 0.5 along the scene's up axis, its top face through the
    // origin, where the host's grid lies.
    void makeGroundBody();
    // The rewind at the start of the playback range (zykSolverNodeRewind.cpp).
    void rewindToStart(MDataBlock& block, const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, int n);
    // Before a rewind: false when the world holds no body (nothing to do);
    // else stops playback, pulls the solver parameters and thread setting,
    // and switches `cachedMode` off where the cache cannot be trusted;
    // `cached` is what stays of it.
    bool prepareRewind(MDataBlock& block, const MPlugArray& rb, const MPlugArray& fb, bool& cached);
    // Poses the active bodies that the simulation moves from cache entry 0.
    static void applyStartCachedFrame(const MPlugArray& rb);
    // Reset, set-up at the start time and a fresh run from `t0`.
    void startRun(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, const MTime& t0, int n);
    // Clears the world, puts every active free rigid body back at its rest
    // transform (a keyed passive one at its keyed pose at the range start)
    // and every fracture body at its start state. True when a static body
    // that follows no keys was among the free bodies.
    static bool resetBodiesToStart(const MPlugArray& rb, const MPlugArray& fb);
    // Steps of a simulated frame that both lines take.
    static void setKeyedTargets(const MPlugArray& rb, const MTime& t, double frameDuration);
    static void interpolateKeyedPoses(const MPlugArray& rb, double fraction);
    void advanceSubstep(const MPlugArray& rb, const MPlugArray& fb, double dt);
    static void writeBackPose(rigidBodyNode& body, const MTime& t, bool cacheOn);
    // Puts the node's body into the world or takes it out; false without a
    // world or a body.
    bool switchRigidBody(const MObject& node, bool enable);
    // Takes every body out of the world without deleting it and destroys the
    // world.
    static void releaseWorld();
    static bool otherSolverInScene(const zykSolverNode* self);

    HardBody* groundBody = nullptr;  // owned
    [[no_unique_address]] solverline::BodyTable rigidBodyTable;
    MTime previousTime;
    MTime lastSimulatedTime;
    MTimer simulationTimer;
    int cacheLength = 0;
};
