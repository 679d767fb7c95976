#pragma once
// The rigid-body locator ("zykRigidBody"): one simulated body of the scene.
// It sits below the transform of the mesh it simulates; its
// `inCollisionShape` is fed by a collision-shape node, its `solver` plug is
// wired to the solver, its `fracture` plug to a fracture-body or cluster node
// when it is a fragment.
//
// The node owns one engine body, made lazily from the collision mesh when
// the trigger `ca_rigidBody` evaluates and given the node's parameters by the
// other triggers (rigidBodyNodeBody.cpp); every other part reaches the body
// through hardBody(). The body goes when the collision shape is rebuilt
// (releaseHardBody), when the node is removed, or in the destructor.
//
// Poses (rigidBodyNodePose.cpp). With host matrices and row vectors (p * M;
// A * B applies A first), the parent transform's world matrix W and the body's
// pose matrix B (rotation, then translation to its centre) are tied by
// `offsetMatrix` O: W = O * B, so B = O^-1 * W. Each simulated frame the body's
// pose is written back into the transform by moving the transform's rotate
// pivot to where the body carries it and giving it the body's world
// rotation; its scale, shear and pivots stay. A keyed passive body instead
// follows its transform: the engine body is placed from the transform and
// given the velocity and spin of the frame's motion. Simulated poses are kept
// in a per-body frame cache for replay.
//
// Poses kept on the host side are single precision (x, y, z and quaternions
// x, y, z, w); engine poses are double precision.

#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MPxLocatorNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"
#include "src/bodies/transformCache.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <unordered_set>

class HardBody;
class FractureBodyNode;
class MDagPath;
class ZYKmesh;
namespace Mgc {
class MgcVector3;
class Quaternion;
}  // namespace Mgc

class rigidBodyNode : public MPxLocatorNode {
public:
    // Bits of isAnimated.
    enum AnimationTest : unsigned {
        kTransformAnimated = 1,   // the parent transform has animation
        kShapeInputAnimated = 2,  // the collision shape's input mesh is animated
        kParamsAnimated = 4,      // mass, material or passive state are animated
        kMeshHistory = 8,         // the input mesh has history in front of it
    };

    rigidBodyNode();
    ~rigidBodyNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    // --- host overrides ----------------------------------------------------------
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    bool isBounded() const override { return false; }
    MBoundingBox boundingBox() const override;
    bool excludeAsLocator() const override { return false; }
    bool isTransparent() const override { return false; }
    bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext& ctx) override;
    MStatus setDependentsDirty(const MPlug& plugBeingDirtied, MPlugArray& affected) override;
    // The body's collision shape as a wireframe coloured by its state and
    // selection (rigidBodyNodeDraw.cpp, rigidBodyNodeWireframe.cpp).
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;

    // --- the engine body (rigidBodyNodeBody.cpp) -----------------------------------
    // The engine body after evaluating `ca_rigidBody` (made when missing) and
    // `ca_rigidBodyParam` (parameters pushed); null when none could be made.
    HardBody* hardBody();
    // The engine body as it is, evaluating nothing: for paths that must not
    // touch the node's triggers (releasing, detaching from a fracture body).
    HardBody* engineBody() const { return body; }
    // The `ca_rigidBody` branch: makes, places and adds the body.
    void createHardBody(const MPlug& plug, MDataBlock& block);
    // Re-reads the collision mesh into the existing body: mass, shape and
    // pose bookkeeping anew.
    void updateHardBodyShape();
    // The `ca_rigidBodyParam` branch: mass, restitution, friction, damping
    // and penetration correction into the body.
    void applyBodyParams(const MPlug& plug, MDataBlock& block);
    // The `ca_activeState` branch: motion type, world membership, first hit.
    void computeActiveState(const MPlug& plug, MDataBlock& block);
    // The `ca_centerMass` branch: the body's reference point to `massCenter`.
    void computeCenterOfMass(const MPlug& plug, MDataBlock& block);
    // Puts the body into the world (it gets an index) / takes it out, and
    // writes `index` and `enabled`. Need a body.
    void enable();
    void disable();
    // Detaches the node from its fracture body and releases the engine body;
    // the next hardBody() makes a new one.
    void releaseHardBody();

    // --- state queries (rigidBodyNode.cpp) ------------------------------------------
    bool isEnabled() const;
    // 0 dynamic, 1 passive (static), 2 passive and driven by its keys.
    int passiveState() const;
    bool isFirstHitActive() const;
    bool isJaggy() const;
    // The `animated` attribute: the collision mesh deforms over time.
    bool isAnimatedFlag() const;
    // Takes part in the simulation: has a body and is enabled (or its
    // fracture body is).
    bool isActive() const;
    // The body's world mesh encloses no volume; false without a body.
    bool isMassNegative() const;
    // The node at the far end of `inCollisionShape`, or a null object.
    MObject collisionShapeObject() const;
    // The cluster node feeding `fracture`, or a null object.
    MObject connectedCluster() const;
    // This node, or the transform above it, is selected.
    bool isSelected() const;
    // A node above the parent transform is animated.
    bool isTransformAnimated() const;
    // The OR of the animation tests selected by AnimationTest bits (the
    // shape input's test in rigidBodyNodeShapeAnimation.cpp).
    bool isAnimated(unsigned flags) const;

    // --- settings --------------------------------------------------------------------
    // Locks or unlocks the eighteen user parameters (while the body is a fragment).
    void setParamsLocked(bool locked);
    // Makes the body static (type 1 or 2) or dynamic (with its initial
    // velocity and spin); without keepAttribute `passive` := type (and, in the
    // newer line, the active state is evaluated again). Needs a body
    // (rigidBodyNodeMotion.cpp).
    void setMotionType(int type, bool keepAttribute);
    // Switches the connected solver's bake-cached mode off.
    void deactivateSolverCache();
    // Evaluates every trigger (after a scene is opened or the node rewired):
    // a missing body is made and every parameter pushed, in the line's order
    // (rigidBodyNodeRefresh.cpp).
    void refresh();

    // --- frame cache (rigidBodyNodePose.cpp) ------------------------------------------
    void allocateCache(int n);
    void resizeCache(int n);
    // Appends the body's current pose; dropped when the cache is full.
    void cacheCurrentFrame();
    // Writes the pose of entry i into the parent transform (the engine body
    // stays); nothing for an index outside the stored entries.
    void applyCachedFrame(int i);

    // --- poses of the frame driver -----------------------------------------------------
    // The body's engine pose into the parent transform (the older line also
    // writes the body's velocities into `velocity` and `welocity`;
    // rigidBodyNodeWriteBack.cpp, as resetTransformToRest).
    void applySimulatedPose();
    // Places the body from the transform's current world pose; refreshes the
    // body's shape when forced or when the mesh deforms.
    void applyKeyedPose(const MTime& time, bool forceShapeUpdate);
    // The transform's current world pose as the keyed target.
    void recordKeyedPose(const MTime& time);
    // Velocity and spin carrying the body from the last pose to the keyed
    // one in `frameSeconds`; a deforming triangle-mesh body also gets
    // per-vertex velocities.
    void computeKinematicVelocity(double frameSeconds, const MTime& time);
    // Places the body the fraction f (0..1) of the way to the keyed pose.
    void interpolateKeyedPose(double f);
    // Rest pose: saved at the start frame, restored at a rewind.
    void storeRestPosition(const MTime& time);
    void resetTransformToRest();
    // The collision mesh evaluated at `time` (points refreshed first by
    // shapeMeshUpdated, which then rebuilds the body's shape from it).
    ZYKmesh* shapeMesh(const MTime& time);
    void shapeMeshUpdated(const MTime& time);

    static MObject inCollisionShape, solver, fracture, transFbody, fieldList, selected, enabled, passive,
        firstHitActive, isJaggyAttr, mass, massCenter, bounciness, friction, linearDamping, angularDamping, gapfactor,
        initialVelocity, velocity, welocity, randomVX, randomVY, randomVZ, initialSpin, randomWX, randomWY, randomWZ,
        ca_rigidBody, ca_rigidBodyParam, ca_activeState, ca_rigidBodyDeform, animatedTRS, hasZykKeys, animated,
        affectForceFields, ca_forceFields, ca_centerMass, ca_selected, usercommand, lastPosition, lastRotation, index,
        ca_index, keysTX, keysTY, keysTZ, keysRX, keysRY, keysRZ, transFrame;

    // Every rigid-body node alive in the process: a fracture-body node that
    // goes away looks here for the fragments that still point at it.
    static const std::unordered_set<rigidBodyNode*>& liveNodes();

    // --- bookkeeping other parts read and write ------------------------------------------
    transformCache cache;
    int serialNumber = 0;                      // 1, 3, 5, ... in creation order; the body's tree group
    FractureBodyNode* fractureNode = nullptr;  // the fracture body this body is a fragment of
    float translation[3] = {0, 0, 0};          // transform's world pose as last read or written
    float keyTranslation[3] = {0, 0, 0};       // ... at the keyed target time
    float rotation[4] = {0, 0, 0, 1};          // x, y, z, w
    float keyRotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};  // kept, not applied to the transform
    float keyScale[3] = {1, 1, 1};
    float pivotInBody[3] = {0, 0, 0};        // transform's rotate pivot in the body's frame
    float centerInTransform[3] = {0, 0, 0};  // body's position in the transform's local space
    MMatrix offsetMatrix;                    // O: W = O * B
    bool affectsForceFields = false;         // copy of `affectForceFields`
    bool isLeadFragment = false;             // lead fragment of its fracture body
    float restTranslation[3] = {0, 0, 0};    // pose saved at the start frame
    float restRotation[4] = {0, 0, 0, 1};

private:
    friend void rigidBodyRemovedCallback(MObject& node, void* clientData);

    // Printed when the collision input is wired to another node type.
    static constexpr const char* kNotAShapeNodeText = "rigidBodyNode connected to a non-collision shape node!";

    // The node's DAG path; false after printing the failure line.
    bool dagPath(MDagPath& path) const;
    MString nodeName() const;
    bool solverFitsUnits() const;
    // Whether the body may be dynamic: not animated, or keyed by the plug-in.
    bool mayBecomeActive() const;
    // Static or dynamic through the world when it holds the body, else by
    // the body's flag.
    void setStaticState(bool makeStatic);
    // The collision mesh of the connected collision-shape node after
    // refreshing its points, or null (the node deletes itself on idle).
    ZYKmesh* refreshedCollisionMesh();
    // Poses the body at `centre` with the transform's world rotation and
    // unit scale; W is the transform's world matrix, `transform` its path.
    // False when the node's path fails.
    bool placeBodyFromTransform(const Mgc::MgcVector3& centre, MMatrix& W, MDagPath& transform);
    // offsetMatrix and pivotInBody for the body's current pose, the rest
    // pose at the playback range's start, then centerInTransform.
    void setUpOffset(const MMatrix& W, const MDagPath& transform);
    // offsetMatrix := W * bodyInverse and the transform's rotate pivot in
    // the body's frame.
    void setOffset(const MMatrix& W, const MMatrix& bodyInverse, const MDagPath& transform);
    // The body's reference point was moved to the `massCenter` the block
    // holds now, and has not been placed anew since.
    bool isMassCenterApplied(MDataBlock& block) const;
    // Makes the body when missing and pushes `mass` into it, inverse mass
    // kept in its start state; false without a body.
    bool pushMassIntoStartState(MDataBlock& block);
    // Ends a command's parameter change: bake-cached mode off, `usercommand` off.
    void endUserCommand(MDataBlock& block);
    // Static or dynamic (with the initial velocity and spin) by the motion type.
    void applyMotionType(int type);
    // Reads the plugs, in order, at the normal context (dirty triggers run).
    void pullPlugs(std::initializer_list<const MObject*> plugs);
    // A lead fragment re-evaluates its fracture body's triggers.
    void refreshFractureTriggers();
    // Whether the collision shape's input mesh is animated (bit 2 of isAnimated).
    bool shapeInputAnimated(const MObject& shape) const;
    // The rest pose members back as the current and keyed pose.
    void restoreRestPoseMembers();
    // The body's linear and angular velocity into `velocity` and `welocity`.
    void writeBodyVelocities();

    // --- steps each plug-in line takes its own way (rigidBodyNodeBodyRules.cpp) ---
    // The time whose transform pose a made, reshaped or re-centred body takes
    // as its rest pose.
    static MTime restPoseTime();
    // The mass into the engine body, at the line's precision. Needs a body.
    void setBodyMass(double value);
    // `massCenter` as held in the data block, widened to doubles.
    void massCenterValue(MDataBlock& block, double (&centre)[3]) const;
    // `massCenter` := centre, through the data block / through its plug.
    static void storeMassCenter(MDataBlock& block, const Mgc::MgcVector3& centre);
    void setMassCenterPlug(const Mgc::MgcVector3& centre);

    // --- drawing ---------------------------------------------------------------------------
    // Every step of the draw after the line's own first steps.
    void drawBody(M3dView& view, M3dView::DisplayStyle style);
    // Wireframe colour of a fragment (selected: the fragment or its fracture body).
    const float* fragmentWireColour(bool selected, bool isStatic) const;
    // The value of the node's boolean attribute `name`; false when the node
    // has no such attribute.
    static bool boolAttribute(const MObject& node, const char* name);
    // Writes the body pose (P, q) into the parent transform.
    void writePoseToTransform(const Mgc::MgcVector3& P, const Mgc::Quaternion& q);
    // The per-vertex velocities of a deforming triangle-mesh body; may
    // replace the body's velocity and spin when the transform hardly moves.
    void addDeformingMeshVelocities(double frameSeconds, const MTime& time, const Mgc::MgcVector3& velocity,
                                    const Mgc::MgcVector3& spin);

    HardBody* body = nullptr;  // owned
    // The `massCenter` the body's reference point was last moved to
    // (computeCenterOfMass); empty from the body's placing until then.
    std::optional<std::array<double, 3>> appliedMassCenter;

    // Serial numbers given so far since the node type was registered.
    static int serialCounter;
};

// Node-removed message of "zykRigidBody": releases the node's engine body.
void rigidBodyRemovedCallback(MObject& node, void* clientData);
