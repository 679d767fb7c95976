#pragma once

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"

class HardBody;
class JointWorkspace;

// The collision engine of one world: pair finding, contact response, sleeping
// and the crack driver. The world owns exactly one and calls it once per host
// substep (detection, reports, crack propagation, sleeping) and once per
// internal step (the resting pass).
//
// This is the interface the world relies on, with a manager that finds no
// contacts: every detection reports nothing, so the collision step, crack
// propagation and sleeping have nothing to work on and bodies move under
// forces alone. Contact pairs, pools and the narrow phase come with the full
// manager.
class CollisionManager
{
public:
    using BodyList = NodeList<HardBody*>;

    // Modes of collisionStep and propagateCracks.
    static constexpr int ImpactPass = 1;
    static constexpr int RestingPass = 2;
    // Result-word bit: a static body changed (released by a first hit, or a
    // static fracture body split).
    static constexpr int StaticBodyChanged = 0x40;

    CollisionManager();
    CollisionManager(const CollisionManager&) = delete;
    CollisionManager& operator=(const CollisionManager&) = delete;
    virtual ~CollisionManager();

    // --- records, pools and lists --------------------------------------------
    // Returns all pairs and constraint records to the pools (the world's
    // rewind). Never throws: the world calls it from its out-of-memory
    // handler, so refilling the pools is best-effort.
    void clear();
    // Returns the pairs in contact and the cracker pairs of the last pass.
    void releasePairs();
    void releaseContactConstraints();
    // Size hint for the convex query object; keeps nothing.
    void reserveConvexQuery(int32_t& count);

    // --- detection (1 / true when at least one contact was found) -------------
    bool detectCollisions(BodyList& dynamicBodies, BodyList& staticBodies, BodyList& sleepingBodies);
    int detectCrackerContacts(BodyList& crackerBodies, BodyList& dynamicBodies, BodyList& staticBodies);
    bool detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies,
                                  BodyList& sleepingBodies);

    // --- resolution ------------------------------------------------------------
    // One resolution of every pair in contact; mode ImpactPass or RestingPass,
    // gravityDir a unit vector (or zero); result gathers result bits.
    void collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir, int* result);
    // Impacts on fracture bodies, crack propagation, splitting, then one
    // impact pass.
    void propagateCracks(int* mode, const Mgc::MgcVector3& gravityDir, BodyList& dynamicBodies,
                         BodyList& staticBodies, int* result);
    // Sleep and wake decisions over the pairs in contact.
    void updateDeactivation();
    // Lays every cracker pair's body onto its cracker.
    void constrainToCrackers();
    // An outside object of the given mass moving with `velocity` strikes the
    // body at `point` along the unit `normal` (the direction in which the
    // object is pushed back). The impulse J solves K J = m M (-e h n - u) in
    // the least-squares sense, with u the relative velocity at the point,
    // h = u.n, e the smaller restitution and K the coupled inverse-mass
    // matrix; friction clamps J to the cone of the larger friction.
    // `velocity` receives the object's new velocity; the body receives -J.
    // Nothing happens for a null body, a separating object or a non-positive
    // object mass.
    void applyImpulseAtPoint(HardBody* body, double restitution, double friction,
                             const Mgc::MgcVector3& point, double mass,
                             const Mgc::MgcVector3& normal, Mgc::MgcVector3& velocity);

    // --- reported contacts -------------------------------------------------------
    void reportCollisions();
    int getTouchingBodies(HardBody* body, HardBody*** list);
    int getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points);
    int getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals, double** depths);
    void releaseReportedContacts();

    // --- settings ------------------------------------------------------------------
    bool constraintCoupling = false;
    // Threads sharing the collision work; 1 = serial on the calling thread.
    int32_t threadSetting = 1;
    // Worker threads available besides the calling thread.
    int32_t workerCount() const { return workers; }

    // Joint workspace of the calling thread (small least-squares problems).
    JointWorkspace* jointWorkspace = nullptr;

private:
    int32_t workers = 0;
};
