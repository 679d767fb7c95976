#pragma once

#include "engine/bodies/HardBody.h"
#include "engine/bodies/RBDynamics.h"

#include "geometry/convex/Pk_jump.h"
#include "geometry/math/NodeList.h"

#include <cstdint>

class BVmesh;

// The implementation of every body operation that does not depend on the
// collision shape: coefficients, activation, energy, motion tests, the world
// box, inertia updates, pose setters, the two-phase integrator, saving and
// restoring the state, and the pose corrections of contact response. The body
// kinds derive from it and add init, computeInertia, setMassCenter, modify
// and (capsule kinds) getCapsule. Kinds that keep further world-space
// collision data (the hull's world mesh, the triangle mesh's tree) override
// updateCollisionData and call this one first.
//
// Integration (one internal step of length dt, driven by the world):
//   integrateVelocities: v += dt/m F, L += dt T, optional damping,
//   w = I_world^-1 L;
//   integratePositions: trapezoidal position update against the velocity at
//   the start of the world step, and a rotation by the mean rotation vector
//   w + dt/2 a + dt^2/12 (a x w) with a = I_world^-1 (L x w + dL/dt).
class PrivateHardBody : public HardBody {
public:
    PrivateHardBody();
    ~PrivateHardBody() override;
    PrivateHardBody(const PrivateHardBody&) = delete;
    PrivateHardBody& operator=(const PrivateHardBody&) = delete;

    void setRestitutionCoeff(double c) override;
    void setFrictionCoeff(double c) override;
    void activate() override;
    ZYK_NEWER_ONLY(void deActivate() override;)
    bool isFirstHit(bool askParent) const override;
    void resetProcessed() override;
    void modify(ZYKmesh* m) override;
    void updateCollisionData() override;
    double computeEnergy() override;
    bool hasMoved() override;
    void ApplyBreakEnergy(DynamicStress* joint) override;
    void setScale(const Mgc::MgcVector3& s) override;
    void setMass(MassValue m) override;
    void updateWorldInertia() override;
    void setAngularVelocity(const Mgc::MgcVector3& w) override;
    void resetDynamics() override;
    void setOrientation(const Mgc::Quaternion& q) override;
    void setOrientation(const Mgc::MgcMatrix3& m) override;
    void setPosition(const Mgc::MgcVector3& p) override;
    void setVelocity(const Mgc::MgcVector3& v) override;
    const ZYKbox& computeBbox() override;
    const ZYKcapsule& getCapsule(bool world) override;
    ZYKmesh* getWorldMesh() override;
    void saveDynamics() override;
    void integrateVelocities(double dt, bool damping) override;
    void integratePositions(double dt) override;
    void restoreDynamics() override;
    void applyExtraction(const Mgc::MgcVector3& displacement, const Mgc::MgcVector3& rotation) override;
    void translate(const Mgc::MgcVector3& d) override;
    void rotate(const Mgc::MgcVector3& r) override;

    // True when some joint in `joints` holds (its active flag is set).
    bool hasActiveJoint() const;
    int countActiveJoints() const;
    // Adds a joint that holds this fragment (once): jointCount + 1, Joined set.
    // False, and nothing changed, when the list node cannot be allocated.
    bool addJoint(DynamicStress* joint);
    // Empties `joints`: jointCount 0, Joined cleared.
    void clearJoints();

    // The push of a broken joint: velocity += invMass * (e^2 * direction),
    // the direction negated for the joint's CNode body; nothing when e is not
    // above the tolerance. Wakes the body.
    void applyBreakPush(const Mgc::MgcVector3& direction, double breakEnergy, bool isCNode);

    // An impulse J at world point P on the state copy threadDyn[i] alone
    // (mass from dyn). Indices outside 0..31 are ignored.
    void applyImpulseThread(const Mgc::MgcVector3& J, const Mgc::MgcVector3& P, int i);
    // computeEnergy on threadDyn[i] (mass from dyn); the largest value for a
    // static body or an index outside 0..31.
    double computeEnergyThread(int i) const;
    // Squared change of both velocities since the last saveDynamics, over x.
    double velocityChange(double x) const;
    // Places the mesh at the current pose (meshTransformSRT), when there is
    // one, and describes the placed mesh for the centre-line test.
    void transformMesh();

    // Steps of the operations whose forms differ between the two lines
    // (PrivateHardBodyActivity.cpp, PrivateHardBodyMass.cpp and
    // PrivateHardBodyPoseLimits.cpp, each with its older twin).
    //
    // The pose tests of hasMoved, whatever the active bit: the world mesh is
    // marked as keyed, the position moved more than 1e-5 (squared) since the
    // last state, or last rotation times the transposed current one differs
    // from the identity by more than 1e-5 in an entry.
    bool poseChangedSinceLastState();
    // The mass at scale s at the density of the current scale (box volume at
    // each scale); `follows` is false, and the mass not to be changed, when
    // either volume is zero or not finite.
    double massAtScale(const Mgc::MgcVector3& s, bool& follows) const;
    // The bounding radius of the scaled box by kind (a phantom keeps its own;
    // capsule kinds over two extents, a hull also re-placing its mesh).
    void fitRadiusToScale();
    // Inverse mass := 1 / mass, then computeInertia. A mass that is not
    // positive and finite would make the inverse infinite or negative: it is
    // refused and the body keeps its mass.
    void applyMass(double mass);
    // The orientation turned by the rotation vector w = I_world^-1 r: the
    // quaternion of axis w / |w| and angle |w| times the orientation; false
    // (nothing turned) when |w|^2 is 1e-5 or less.
    bool turnedOrientation(const Mgc::MgcVector3& r, Mgc::Quaternion& turned) const;
    // The orientation := n normalised (unchanged for a zero n), the rotation
    // matrix and world inertia rebuilt.
    void storeTurnedOrientation(const Mgc::Quaternion& n);

    // The mesh wrapper of the kinds that collide through one (the hull and
    // the triangle mesh; null for the others). Those kinds own it: each
    // makes and deletes its own. It is kept here rather than in those
    // kinds, whose members come after the per-thread copies, so that a pair
    // test reads it on the line that opens the placed mesh's description
    // below rather than some 16 KB further on.
    BVmesh* bvMesh = nullptr;
    // The placed mesh as the centre-line test of two hulls reads it, made by
    // transformMesh. It lies before the per-thread copies, which only
    // fragments use, so that the pair tests find it near the body's other
    // world data rather than some 16 KB further on.
    CentreLineHull centreLine;

private:
    // Room for the rotated points (each R (S o v), before the translation)
    // of the vertices and then the centre that transformMesh keeps: meshes of
    // fewer vertices than this keep them.
    static constexpr uint32_t kRotatedPointRoom = 17;
    Mgc::MgcVector3 rotatedPoints[kRotatedPointRoom];

    // What the last rebuildWorldInertia read (the rotation and both local
    // tensors) and wrote (both world tensors), bit for bit; set only by the
    // rebuild. Before any rebuild it holds zeros throughout, which is as
    // true a record: a rebuild from zero inputs writes zeros (every product
    // and sum of +0 is +0).
    struct InertiaRebuild {
        Mgc::MgcMatrix3 rotation;
        Mgc::MgcMatrix3 localInertia;
        Mgc::MgcMatrix3 localInvInertia;
        Mgc::MgcMatrix3 worldInertia;
        Mgc::MgcMatrix3 invWorldInertia;
    };
    InertiaRebuild lastRebuild;

public:
    int32_t jointCount = 0;
    NodeList<DynamicStress*> joints;
    NodeList<DynamicStress*>::Node* jointCursor = nullptr;
    uint8_t jointIterating = 0;

    RBDynamics threadDyn[kThreadSlots];

private:
    // R L R^T for the local inertia L and its inverse into dyn. A rebuild
    // from the bits of the last one's inputs, with the world tensors still
    // holding the bits it wrote, would write those bits again: it is
    // skipped.
    void rebuildWorldInertia();
};
