#pragma once

#include <cstdint>

#include "engine/world/WorldCounters.h"
#include "geometry/math/MgcVector3.h"

class HardBody;
class FractureBody;
class DynamicStress;

// The abstract engine world: the one object through which the host layer runs
// a simulation. It holds the world-wide figures (gravity, feature word,
// momentum and energy totals, body counts) and declares the virtual
// operations, in a fixed order, that PrivateWorld implements: 42 in the newer
// library, 41 in the older one (built with ZYK_OLDER_LINE), which has no
// cracker bodies. The order of the virtual slots is part of the exported
// interface: do not reorder them.
//
// Energies use the engine's unit: twice the kinetic energy, m*|v|^2 + L.w.
class PublicWorld {
public:
    // Feature word bits.
    static constexpr uint32_t FeatureAirDamping = 0x1;
    static constexpr uint32_t FeatureFriction = 0x2;
    static constexpr uint32_t FeatureGravity = 0x4;
    static constexpr uint32_t FeatureDetectMode = 0x8;
    static constexpr uint32_t FeatureRepportCollisions = 0x10;
    static constexpr uint32_t FeatureBodyChangeState = 0x40;
    static constexpr uint32_t FeatureBodyDeactivation = 0x80;
    // Air damping, friction and gravity.
    static constexpr uint32_t DefaultFeatures = 0x7;

    PublicWorld();
    PublicWorld(const PublicWorld&) = default;
    PublicWorld& operator=(const PublicWorld&) = default;

    // --- counts and figures --------------------------------------------------
    int getNumberOfBodies() const { return bodyCount; }
    int getNumberOfStaticBodies() const { return staticCount; }
    // Dynamic bodies, the sleeping ones included.
    int getNumberOfDynamicBodies() const { return dynamicCount; }

    Mgc::MgcVector3 GetMomentumLineal() const { return momentumLineal; }
    Mgc::MgcVector3 GetMomentumAngular() const { return momentumAngular; }
    double GetEnergy() const { return energy; }
    double GetMinEnergy() const { return minEnergy; }
    void SetMinEnergy(double value) { minEnergy = value; }
    Mgc::MgcVector3 GetGravity() const { return gravity; }
    // Figures of the last collision pass (see WorldCounters.h).
    const WorldCounters& getCounters() const { return counters; }
    void SetGravity(const Mgc::MgcVector3& g) { gravity = g; }

    // --- feature word --------------------------------------------------------
    uint32_t getFeatures() const { return features; }

    void enableAirDamping() { features |= FeatureAirDamping; }
    void disableAirDamping() { features &= ~FeatureAirDamping; }
    bool isAirDampingActive() const { return (features & FeatureAirDamping) != 0; }

    void enableFriction() { features |= FeatureFriction; }
    void disableFriction() { features &= ~FeatureFriction; }
    bool isFrictionActive() const { return (features & FeatureFriction) != 0; }

    void enableGravity() { features |= FeatureGravity; }
    void disableGravity() { features &= ~FeatureGravity; }
    bool isGravityActive() const { return (features & FeatureGravity) != 0; }

    void enableDetectMode() { features |= FeatureDetectMode; }
    void disableDetectMode() { features &= ~FeatureDetectMode; }
    bool isDetectModeActive() const { return (features & FeatureDetectMode) != 0; }

    void enableRepportCollisions() { features |= FeatureRepportCollisions; }
    void disableRepportCollisions() { features &= ~FeatureRepportCollisions; }
    bool isRepportCollisionsActive() const { return (features & FeatureRepportCollisions) != 0; }

    // --- the virtual operations, in interface order ---------------------------
    virtual bool testBodyBoxes(HardBody* a, HardBody* b) = 0;
    virtual double getBodyDistance(HardBody* a, HardBody* b, unsigned* faceA, unsigned* faceB, unsigned* featureA,
                                   unsigned* featureB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB) = 0;
    virtual void resetBody(HardBody* body, FractureBody* owner) = 0;
    virtual bool activateBody(HardBody* body) = 0;
    virtual bool reset() = 0;
    virtual void clear() = 0;
    // result (may be null) receives 0.
    virtual bool step(double dt, int* result) = 0;
#if !ZYK_OLDER_LINE
    virtual bool constrainToCrackers() = 0;
#endif
    virtual bool advance(double dt, int* result) = 0;
    virtual bool manageCollisions(double dt) = 0;
    virtual void replaceSplitBodies() = 0;
    virtual void applyImpulseAtPoint(HardBody* body, double restitution, double friction, Mgc::MgcVector3* point,
                                     double mass, Mgc::MgcVector3* normal, Mgc::MgcVector3* velocity) = 0;
    virtual bool containsBody(HardBody* body) = 0;
    virtual bool addBody(HardBody* body, int layer) = 0;
#if ZYK_OLDER_LINE
    virtual bool removeBody(HardBody* body) = 0;
#else
    virtual bool removeBody(HardBody* body, FractureBody* owner) = 0;
#endif
    virtual bool enableBody(HardBody* body) = 0;
    virtual bool disableBody(HardBody* body) = 0;
    virtual void setBodyDynamic(HardBody* body, FractureBody* owner) = 0;
    virtual void setBodyStatic(HardBody* body, FractureBody* owner) = 0;
    virtual bool removeJoint(DynamicStress* joint, FractureBody* owner) = 0;
    virtual bool addJoint(DynamicStress* joint, FractureBody* owner) = 0;
    virtual void checkWorld() = 0;
    virtual int removeDynamicBodies() = 0;
    virtual int deleteDynamicBodies() = 0;
    virtual void removeAllBodies() = 0;
    virtual void deleteAllBodies() = 0;
    virtual int getNumberOfObjects() = 0;
    virtual int getTouchingBodies(HardBody* body, HardBody*** list) = 0;
    virtual int getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points) = 0;
    // Fills the outputs; the returned pointer is always null.
    virtual Mgc::MgcVector3* getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals,
                                               double** depths) = 0;
    virtual void releaseReportedContacts() = 0;
    virtual HardBody* findBody(const char* name) = 0;
    virtual void moveBody(HardBody* body, bool dynamic) = 0;
    virtual void startTimer() = 0;
    virtual void stopTimer() = 0;
    virtual double getElapsedTime() = 0;
    virtual void useAllThreads() = 0;
    virtual void useSingleThread() = 0;
    virtual void setNumThreads(int count) = 0;
    virtual int getNumThreads() = 0;
    virtual int getNumProcessors() = 0;
    virtual ~PublicWorld();

#if ZYK_OLDER_LINE
    // Callers shared with the newer library name an owner, which removal
    // never uses.
    bool removeBody(HardBody* body, FractureBody* /*owner*/)
    {
        return removeBody(body);
    }
#else
    // Body change state and body deactivation (the older library has
    // neither: its bodies never sleep and it reports no change of a static
    // body).
    void enableBodyChangeState()
    {
        features |= FeatureBodyChangeState;
    }
    void disableBodyChangeState()
    {
        features &= ~FeatureBodyChangeState;
    }
    bool isBodyChangeState() const
    {
        return (features & FeatureBodyChangeState) != 0;
    }

    void enableBodyDeactivation()
    {
        features |= FeatureBodyDeactivation;
    }
    void disableBodyDeactivation()
    {
        features &= ~FeatureBodyDeactivation;
    }
    bool isBodyDeactivationEnabled() const
    {
        return (features & FeatureBodyDeactivation) != 0;
    }
#endif

protected:
    Mgc::MgcVector3 momentumLineal;   // sum of m*v over the dynamic bodies
    Mgc::MgcVector3 momentumAngular;  // sum of L + m*(x cross v)
    double energy = 0.0;              // linearEnergy + angularEnergy
    double linearEnergy = 0.0;        // sum of m*(v.v)
    double angularEnergy = 0.0;       // sum of L.w
    double minEnergy = 0.0;
    Mgc::MgcVector3 gravity;  // m/s^2
    uint32_t features = DefaultFeatures;
    int32_t dynamicCount = 0;
    int32_t staticCount = 0;
    int32_t bodyCount = 0;
    WorldCounters counters;
};
