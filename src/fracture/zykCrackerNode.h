#pragma once
// The cracker locator ("zykCracker"): an animated impactor. It sits below the
// transform of an animated mesh, takes that mesh through a collision-shape
// node on `inCollisionShape` and is wired to the solver's `crackers` output.
// It owns one engine cracker body (kind 6: a capsule fitted around the mesh)
// that the world keeps in its cracker list. The body is static and moved
// kinematically: at every substep it is placed on the locator's animated
// world transform, and once per frame it is given the velocity and spin of
// that motion, scaled by `multiplier` and a random factor, so that the
// engine's collisions strike fracture bodies with that momentum.
//
// The body is made lazily when `ca_cracker` evaluates and the body is
// missing (after the cracker command, after a scene is opened, after the
// collision shape was rebuilt); a cracker without a usable collision shape
// then deletes itself on idle. The body goes with the node (removal message
// or destructor) and when the collision shape is rebuilt.
//
// Poses. With host matrices and row vectors (p * M; A * B applies A first),
// W the parent transform's world matrix and B the body's matrix when the
// relation was fixed, `offsetMatrix` = W * inverse(B); the body's pose for a
// later parent matrix W' is inverse(offsetMatrix) * W'. Host-side poses are
// single precision, quaternions in the order x, y, z, w.
//
// The impulse direction by `type`: "align to path" along the frame's motion;
// "align to surface" across the plane of the motion path that drives the
// transform (perpendicular to the motion and to the path ahead, turned away
// from the viewer), (0, 0, 1) without such a path; "align custom" along
// `impulseDir`. The speed is |motion| / frame time * multiplier, times 1.5
// for a random draw above 1 - multrand, else times 0.75 for one below
// multrand.

#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MPxLocatorNode.h"
#include "host/MTime.h"
#include "host/MTypeId.h"
#include "host/MVector.h"

class HardBody;
class MDagPath;
class MDataBlock;

class zykCrackerNode : public MPxLocatorNode {
public:
    // Values of `type`.
    enum ImpulseType { kAlignToPath = 0, kAlignToSurface = 1, kAlignCustom = 2 };

    zykCrackerNode() = default;
    ~zykCrackerNode() override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    // --- host overrides ----------------------------------------------------------
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    // The body's capsule as a wireframe: cyan when selected, else blue.
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    bool isBounded() const override { return false; }
    MBoundingBox boundingBox() const override;
    bool excludeAsLocator() const override { return false; }
    bool isTransparent() const override { return false; }
    bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext& ctx) override;

    // --- the frame driver's operations ---------------------------------------------
    // The time arguments are not consulted: the parent transform is read as
    // the host evaluates it now, which is the frame being processed.
    // The node has a body and `enabled` is on.
    bool isEnabled();
    // The value of `enabled`.
    bool getEnabled() const;
    // Places the body from the transform, keeps the body's whole state as
    // its start state and the transform's pose as its rest position.
    void storeStartState(const MTime& time);
    // Back to the start state: body, pose members and transform.
    void resetToStart();
    // Places the body from the transform's current world pose (the pose of
    // the frame's start for the next frame).
    void updateBodyPose(const MTime& time);
    // The transform's current world pose as the frame's end (the kinematic target).
    void readAnimatedTransform(const MTime& time);
    // Velocity and spin that carry the body from the frame's start pose to
    // its end pose in `frameSeconds`, as the impulse type directs.
    void computeImpulse(double frameSeconds, const MTime& from, const MTime& to);
    // Places the body the fraction (0..1) of the way through the frame.
    void substepPose(double fraction, const MTime& from, const MTime& to);

    // --- operations of other parts ---------------------------------------------------
    // Evaluates the collision input and every trigger, then the solver plug:
    // a missing body is made and every parameter pushed (the cracker command,
    // the rebuild after a scene is opened).
    void evaluateAll();
    // Releases the body (the collision shape was rebuilt); the next
    // evaluation of `ca_cracker` makes a new one.
    void releaseCrackerBody();
    // The engine body as it is, evaluating nothing; null when none.
    HardBody* engineBody() const { return body; }
    // This locator, or the transform above it, is selected (as for rigid bodies).
    bool isSelectedInScene() const;
    // The unit direction across the motion path driving the parent
    // transform for a motion from `start` to `end` (world), turned away from
    // the active view; (0, 0, 1) when there is no path or none can be found.
    MVector alignDirection(const MVector& start, const MVector& end) const;
    // The curve of the motion path that drives the parent transform, or a
    // null object.
    MObject pathDirection() const;

    static MObject type, inCollisionShape, solver, selected, enabled, size, multiplier, multrand, impulseDir,
        massCenter, ca_cracker, ca_crackerParam, ca_size, ca_enabled, animatedTRS, ca_centerMass, ca_selected,
        usercommand, index, ca_index;

    // --- bookkeeping -----------------------------------------------------------------
    int serialNumber = 0;                  // 1, 3, 5, ... in build order; the body's tree group
    float translation[3] = {0, 0, 0};      // transform's world translation at the frame's start
    float keyTranslation[3] = {0, 0, 0};   // ... at the frame's end
    float rotation[4] = {0, 0, 0, 1};      // x, y, z, w at the frame's start
    float keyRotation[4] = {0, 0, 0, 1};   // ... at the frame's end
    MMatrix offsetMatrix;                  // W * inverse(B)
    float restTranslation[3] = {0, 0, 0};  // pose saved at the start frame
    float restRotation[4] = {0, 0, 0, 1};
    MVector impulseDirection;  // unit direction of "align to surface" and "align custom"

private:
    friend void crackerRemovedCallback(MObject& node, void* clientData);

    // The trigger branches of compute.
    void buildCrackerBody(MDataBlock& block);
    void applyEnabled(MDataBlock& block);
    void applyCrackerParams(MDataBlock& block);
    void applySize();
    void applyCenterMass(MDataBlock& block);
    // The collision mesh evaluated at `time`, points refreshed, into the body.
    void updateBodyMesh(const MTime& time);
    // Into the world's cracker list (writes `index` and `enabled`) / out of it
    // (writes `enabled`); the plugs are written also without a world.
    void addToWorld();
    void removeFromWorld();
    // Switches the connected solver's bake-cached mode off.
    void deactivateSolverCache();
    // The node's DAG path; false after printing the failure line.
    bool dagPath(MDagPath& path) const;

    HardBody* body = nullptr;  // owned

    // Serial numbers given since the node type was registered.
    static int serialCounter;
};

// Node-removed message of "zykCracker": releases the node's cracker body.
void crackerRemovedCallback(MObject& node, void* clientData);
