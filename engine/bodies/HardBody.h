#pragma once

#include "engine/bodies/BodyArena.h"
#include "engine/bodies/HardBodyInfo.h"
#include "engine/bodies/LineLayout.h"
#include "engine/bodies/PlacementStamp.h"
#include "engine/bodies/RBDynamics.h"

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ZYKmesh;
class FractureBody;
class DynamicStress;

// Body kinds. Scoped, because the kind names are also the names of the body
// classes. The older line makes no body of kind 6 (it has no cracker body
// class); the name stays so that code testing a kind compiles in both lines.
enum class eHBodyType : int32_t {
    PhantomBody = 0,
    CapsuleBody = 1,
    HullBody = 2,
    TriMeshBody = 3,
    FractureBody = 5,
    ZykCrackerBody = 6,
};

// Contact state of a body within a frame.
enum class EMotionState : int32_t {
    None = 0,       // no contact
    InContact = 1,  // set on both bodies of a prepared contact pair
    Kept = 2,       // survives the per-frame reset (set only through setCollisionState)
};

// Largest single-precision value: the energy of a static body and the
// "no limit" value of every minimum search.
inline constexpr double kHardBodyMaxEnergy = zyk::kFloatMax;

// The abstract rigid body. The world, the collision manager and the host
// layer reach a body only through these members and the 42 virtual
// operations below, whose order is part of the interface.
//
// The older line's body (ZYK_OLDER_LINE, see LineLayout.h) has no sleep
// counter, takes its mass as a double and has 41 virtual operations: its
// deActivate is an ordinary member that clears the body's own active bit.
//
// Energies are twice the kinetic energy (m |v|^2 + L . w). The body owns its
// mesh. Fields are public: the fracture-body and collision code work on the
// records of other bodies directly.
class HardBody {
public:
    // Bits of `flags`.
    enum Flag : uint32_t {
        Active = 0x1,             // the body moves
        Static = 0x2,             // not integrated, infinite energy
        WorldUpdate = 0x4,        // world-space collision data match the pose
        Joined = 0x8,             // fragment held by joints of a fracture body
        InContact = 0x10,         // touched something this frame
        FirstHit = 0x20,          // stays static until first hit
        Processed = 0x40,         // visited mark of the collision step
        SecondaryImpacts = 0x80,  // fracture body: secondary impacts enabled
        Jagginess = 0x100,        // the mesh was roughened
        Unbreakable = 0x200,      // fracture body: unbreakable
    };

    // Masks of storeInitialState; only the first set bit in the order
    // All, InvMass, Velocity, Spin is honoured.
    enum InitialStatePart : unsigned {
        StoreAll = 1,
        StoreVelocity = 2,
        StoreSpin = 4,
        StoreInvMass = 8,
    };

    static constexpr int kThreadSlots = 32;  // index 0 = calling thread, 1..31 workers
    // The precision setMass takes the mass in.
    using MassValue = ZYK_LINE_PICK(double, float);

    // ---- the 42 virtual operations, in their fixed order ----------------
    virtual void setRestitutionCoeff(double c) = 0;
    virtual void setFrictionCoeff(double c) = 0;
    virtual void setAirDampingCoeff(double c);
    virtual void setAirDampingCoeff2(double c);
    virtual void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale) = 0;
    virtual void activate() = 0;
    ZYK_NEWER_ONLY(virtual void deActivate() = 0;)
    virtual bool isFirstHit(bool askParent) const = 0;
    virtual void resetProcessed() = 0;
    virtual void computeInertia() = 0;
    virtual void setMassCenter(const Mgc::MgcVector3& point) = 0;
    virtual void modify(ZYKmesh* m) = 0;
    virtual void updateCollisionData() = 0;
    virtual double computeEnergy() = 0;
    // What computeEnergy returns (every body forms it from the same two terms
    // of its motion), without storing the linear and angular parts in the
    // body: for a thread that reads the body while other threads read it too
    // (the threaded detection stores both terms afterwards, on one thread).
    double kineticEnergy() const;
    virtual bool hasMoved() = 0;
    virtual void ApplyBreakEnergy(DynamicStress* joint) = 0;
    virtual void setScale(const Mgc::MgcVector3& s) = 0;
    virtual void setMass(MassValue m) = 0;
    virtual void updateWorldInertia() = 0;
    virtual void setAngularVelocity(const Mgc::MgcVector3& w) = 0;
    virtual void resetDynamics();
    virtual void setOrientation(const Mgc::Quaternion& q) = 0;
    virtual void setOrientation(const Mgc::MgcMatrix3& m) = 0;
    virtual void setPosition(const Mgc::MgcVector3& p) = 0;
    virtual void setVelocity(const Mgc::MgcVector3& v) = 0;
    virtual const ZYKbox& computeBbox() = 0;
    virtual const ZYKcapsule& getCapsule(bool world) = 0;
    virtual ZYKmesh* getWorldMesh() = 0;
    virtual void storeInitialState(unsigned mask);
    virtual void applyInitialState();
    virtual void saveDynamics() = 0;
    virtual void integrateVelocities(double dt, bool damping) = 0;
    virtual void integratePositions(double dt) = 0;
    virtual void restoreDynamics() = 0;
    virtual void clearExternalForces();
    virtual void applyExternalForce(Mgc::MgcVector3 force, Mgc::MgcVector3 point);
    virtual void applyExternalForce(Mgc::MgcVector3 force);
    virtual void applyExternalTorque(Mgc::MgcVector3 torque);
    virtual void applyExtraction(const Mgc::MgcVector3& displacement, const Mgc::MgcVector3& rotation) = 0;
    virtual void translate(const Mgc::MgcVector3& d) = 0;
    virtual void rotate(const Mgc::MgcVector3& r) = 0;
    virtual ~HardBody();

    // Body records of every kind come from the body arena (BodyArena.h),
    // which keeps them on shared large pages.
    static void* operator new(std::size_t bytes) { return BodyArena::take(bytes); }
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* record) noexcept { BodyArena::give(record); }
    static void operator delete(void* record, const std::nothrow_t&) noexcept { BodyArena::give(record); }

    // ---- members implemented here ---------------------------------------
    ZYK_OLDER_ONLY(void deActivate() { flags &= ~uint32_t(Active); })
    // worldCentre := R (scale o localCentre) + position; returned.
    Mgc::MgcVector3 computeWCenter();
    void getBSphere(Mgc::MgcVector3& centre, double& radius);
    // Linear impulse through the centre of mass; wakes the body.
    void applyImpulse(const Mgc::MgcVector3& J);
    // Impulse at world point p; wakes the body.
    void applyImpulse(const Mgc::MgcVector3& J, const Mgc::MgcVector3& p);
    // Angular impulse; wakes the body.
    void applyTorque(const Mgc::MgcVector3& T);
    Mgc::MgcVector3 getPointVelocity(const Mgc::MgcVector3& p) const;
    bool isExternalForces() const;
    // Lowest thread index whose processed mark is set, or -1.
    int getProcessedThreadID() const;
    double getMass() const { return 1.0 / dyn.invMass; }
    // Penetration correction: applyExtraction with the swept region widened
    // by `reach` (m) on every side, so that a correction can always remove a
    // penetration of that depth, however little the body moved in the step.
    void applyCorrection(const Mgc::MgcVector3& displacement, const Mgc::MgcVector3& rotation, double reach);
    // The box a correction may move the position in: the corners of the
    // start-of-step and current positions, widened by the correction's reach.
    void correctionBounds(Mgc::MgcVector3& low, Mgc::MgcVector3& high) const;

    // ---- accessors -------------------------------------------------------
    double getRestitutionCoeff() const { return restitutionCoeff; }
    double getFrictionCoeff() const { return frictionCoeff; }
    void setExtractionCoeff(double c) { extractionCoeff = c; }
    double getExtractionCoeff() const { return extractionCoeff; }
    double getAirDampingCoeff() const { return airDampingCoeff; }
    double getAirDampingCoeff2() const { return airDampingCoeff2; }
    ZYK_NEWER_ONLY(void countSleeping() { ++sleepCount; })
    ZYK_NEWER_ONLY(void resetCountSleeping() { sleepCount = 0; })
    ZYK_NEWER_ONLY(int32_t getsleepCount() const { return sleepCount; })
    bool hasParent() const { return parent != nullptr; }
    FractureBody* getParent() const { return parent; }
    void setParent(FractureBody* p) { parent = p; }

    void enableJoined() { flags |= Joined; }
    void disableJoined() { flags &= ~uint32_t(Joined); }
    bool isJoined() const { return (flags & Joined) != 0; }
    void enableStatic() { flags |= Static; }
    void disableStatic() { flags &= ~uint32_t(Static); }
    bool isStatic() const { return (flags & Static) != 0; }
    void enableFirstHit() { flags |= FirstHit; }
    void disableFirstHit() { flags &= ~uint32_t(FirstHit); }
    void enableInContact() { flags |= InContact; }
    void disableInContact() { flags &= ~uint32_t(InContact); }
    bool isInContact() const { return (flags & InContact) != 0; }
    void enableWorldUpdate() { flags |= WorldUpdate; }
    void disableWorldUpdate() { flags &= ~uint32_t(WorldUpdate); }
    bool isWorldModified() const { return (flags & WorldUpdate) != 0; }
    void enableJagginess() { flags |= Jagginess; }
    void disableJagginess() { flags &= ~uint32_t(Jagginess); }
    bool hasJagginess() const { return (flags & Jagginess) != 0; }
    void enableProcessed() { flags |= Processed; }
    void disableProcessed() { flags &= ~uint32_t(Processed); }
    bool isProcessed() const { return (flags & Processed) != 0; }
    bool isActive() const { return (flags & Active) != 0; }
    uint32_t getFlags() const { return flags; }

    // Thread indices outside 0..31 are ignored (false for the query).
    void enableProcessedThread(int i);
    void disableProcessedThread(int i);
    bool isProcessedThread(int i) const;

    int32_t getContactStage() const { return contactStage; }
    void setContactStage(int32_t s) { contactStage = s; }
    int32_t getLayer() const { return layer; }
    void setLayer(int32_t l) { layer = l; }
    int32_t getGroupID() const { return groupID; }
    void setGroupID(int32_t g) { groupID = g; }
    void setMinEnergy(double e) { minEnergy = e; }
    double getMinEnergy() const { return minEnergy; }
    double getInvMass() const { return dyn.invMass; }
    eHBodyType getType() const { return type; }

    void clearDynForces() { dyn.forces = Mgc::MgcVector3(0.0, 0.0, 0.0); }
    void clearDynTorques() { dyn.torques = Mgc::MgcVector3(0.0, 0.0, 0.0); }
    void addDynForces(const Mgc::MgcVector3& F) { dyn.forces += F; }
    void addDynTorques(const Mgc::MgcVector3& T) { dyn.torques += T; }
    Mgc::MgcVector3 getExternalForces() const { return dyn.externalForces; }
    Mgc::MgcVector3 getExternalTorques() const { return dyn.externalTorques; }

    EMotionState getCollisionState() const { return collisionState; }
    void setCollisionState(EMotionState s) { collisionState = s; }
    // Replaces the mesh pointer without freeing the old mesh.
    void setMesh(ZYKmesh* m)
    {
        mesh = m;
        forgetPlacement();
    }
    // Forgets the body's last placement of its mesh, so that the next one
    // works every world value out afresh. Every change of the mesh, of its
    // local vertices, centre or normals, other than by that placement, calls
    // it. The body takes a stamp from a fresh block.
    void forgetPlacement()
    {
        placedMesh = PlacedMesh{};
        placementStamp = freshPlacementStamp();
    }
    // The stamp of the body's world mesh (PlacementStamp.h): fresh whenever
    // the mesh is placed anew or the placement is forgotten; 0 before either.
    // An answer worked out from the world mesh holds while the stamp does.
    uint64_t getPlacementStamp() const { return placementStamp; }
    ZYKmesh* getMesh() const { return mesh; }
    const ZYKbox& getBbox() const { return bbox; }

    const RBDynamics& getDyn() const { return dyn; }
    const RBDynamics& getLastDyn() const { return lastDyn; }
    const RBDynamics& getDynInit() const { return dynInit; }
    Mgc::MgcMatrix3 getLocalInertiaTensor() const { return localInertia; }
    Mgc::MgcMatrix3 getMatrixPivotCm() const { return matrixPivotCm; }
    void setMatrixPivotCm(const Mgc::MgcMatrix3& m) { matrixPivotCm = m; }
    Mgc::MgcVector3 getTransPivotCm() const { return transPivotCm; }
    void setTransPivotCm(const Mgc::MgcVector3& t) { transPivotCm = t; }
    HardBodyInfo& getInfo() { return info; }
    const HardBodyInfo& getInfo() const { return info; }

    // ---- fields ----------------------------------------------------------
    // Ordered by use, so that a pass over many bodies reads few cache lines
    // of each (records start on a line, BodyArena.h). The first line, with
    // the virtual table pointer, holds what every candidate pair test and
    // every per-step body pass reads: the flags and kind, the contact state
    // and, at the front of `info`, the bounding sphere. Then the world box
    // and capsule on whole lines, the per-step coefficients, the states in
    // the order their copies are made (the last and current ones on whole
    // lines), the fields that setup, fracture bodies and the host read, and
    // last what a placement of the mesh reads (the mesh and the record of
    // the last placement, on one line), the local tensors of the inertia
    // update and the placement's stamp.
    uint32_t flags = 0;
    eHBodyType type = eHBodyType::PhantomBody;
    int32_t contactStage = 0;
    EMotionState collisionState = EMotionState::None;
    HardBodyInfo info;
    FractureBody* parent = nullptr;
    ZYKbox bbox;
    ZYKcapsule capsule;
    // The collision manager's rest test of this body in its sleeping pass
    // numbered restPass (one test per body and pass).
    uint32_t restPass = 0;
    uint8_t restState = 0;
    // Scratch of the collision manager's threaded resolution schedule: the
    // last pair so far that may change the body. A threaded detection keeps
    // its own note there while it runs (CollisionManagerEarlyRefreshes.h).
    int32_t dealNode = -1;
    int32_t layer = 0;
    int32_t groupID = 0;
    ZYK_NEWER_ONLY(int32_t sleepCount = 0;)
    uint8_t processedThread[kThreadSlots] = {};
    double restitutionCoeff = 0.0;
    double initialRestitutionCoeff = 0.0;
    double frictionCoeff = 0.0;
    double initialFrictionCoeff = 0.0;
    double extractionCoeff = 0.0;   // limit of penetration correction; >= 1: none
    double airDampingCoeff = 0.0;   // linear damping per 0.01 s
    double airDampingCoeff2 = 0.0;  // angular damping per 0.01 s
    double linearEnergy = 0.0;
    double angularEnergy = 0.0;
    double minEnergy = 0.0;
    RBDynamics lastDyn;       // state at the start of the current world step
    RBDynamics dyn;           // current state
    RBDynamics savedLastDyn;  // copies taken by saveDynamics
    RBDynamics savedDyn;
    RBDynamics dynInit;       // initial state
    Mgc::MgcMatrix3 matrixPivotCm;  // host pivot to centre of mass (rotation)
    Mgc::MgcVector3 transPivotCm;   // host pivot to centre of mass (translation)
    ZYKmesh* mesh = nullptr;  // owned; local coordinates

protected:
    // The mesh and arrays the body's last placement of its mesh at its pose
    // (PrivateHardBody::transformMesh) read and wrote, and whether it kept
    // the rotated points of the vertices and centre; all null when no such
    // placement stands.
    struct PlacedMesh {
        const ZYKmesh* mesh = nullptr;
        const Mgc::MgcVector3* vertices = nullptr;
        const Mgc::MgcVector3* worldVertices = nullptr;
        const Mgc::MgcVector3* normals = nullptr;
        const Mgc::MgcVector3* worldNormals = nullptr;
        uint32_t vertexCount = 0;
        uint32_t faceCount = 0;
        bool rotatedKept = false;
    };
    PlacedMesh placedMesh;
    // Reach of the correction under way (see applyCorrection); 0 otherwise.
    double correctionReach = 0.0;

public:
    Mgc::MgcMatrix3 localInvInertia;
    Mgc::MgcMatrix3 localInertia;

protected:
    // Last, so that it shares a line with the mesh wrapper and the placed
    // mesh's description that follow in the body kinds, which a pair test
    // of two hulls reads with it.
    uint64_t placementStamp = 0;

protected:
    HardBody();
    // The box of the body's local frame and extents at its current pose.
    void fitBoxAtPose();
    // The capsule along the box's longest unscaled axis (z first, then y,
    // else x), centred on the world centre, with twice the wider of the other
    // two half extents as its radius. Reads bbox: fit the box first.
    void fitCapsuleToBox();
    // Copies every field; the copy gets its own deep copy of the mesh.
    HardBody(const HardBody& other);
    HardBody& operator=(const HardBody& other);
};
