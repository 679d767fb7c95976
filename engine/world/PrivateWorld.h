#pragma once

#include <cstdint>

#include "engine/world/PublicWorld.h"
#include "geometry/math/NodeList.h"

class CollisionManager;

// The engine world: five body lists (four in the older library, which has no
// cracker bodies), the fixed-step integrator and the collision management
// that drives the CollisionManager it owns.
//
// List membership: every body the world holds (crackers aside) is in exactly
// one of dynamicBodies, staticBodies and inactiveBodies; crackers are only in
// crackerBodies; sleepingBodies is a sub-list of inactiveBodies (a sleeping
// body is listed in both). In the older library nothing ever sleeps: a
// dynamic body found inactive by the integrator leaves the world's lists, and
// sleepingBodies stays empty. The counts follow the lists:
//   staticCount  = |staticBodies|
//   dynamicCount = |dynamicBodies| + |sleepingBodies|   (sleepers stay counted)
//   bodyCount    = |dynamicBodies| + |staticBodies| + |inactiveBodies|
// dynamicBodies and staticBodies always run in ascending body index (bodies
// woken from sleep re-enter in index order).
//
// Split by concern: PrivateWorld.cpp (construction, queries, forwarding,
// timer, threads), PrivateWorldLists.cpp (adding, removing and moving single
// bodies and joints), PrivateWorldStep.cpp (step, collision management,
// reset, clear), PrivateWorldKinds.cpp (what the world needs of particular
// body kinds: fracture bodies, mesh bodies); what the two libraries do
// differently sits in PrivateWorldBodyRules.cpp and
// PrivateWorldCollisionPass.cpp, whose older forms are under older_line/.
class PrivateWorld : public PublicWorld {
public:
    using BodyList = NodeList<HardBody*>;
    using Node = BodyList::Node;

    // Internal step of the integrator, seconds.
    static constexpr double InternalStep = 1.0 / 300.0;

    PrivateWorld();
    PrivateWorld(const PrivateWorld&) = delete;
    PrivateWorld& operator=(const PrivateWorld&) = delete;
    ~PrivateWorld() override;

    // --- virtual operations (order of PublicWorld) -------------------------------
    bool testBodyBoxes(HardBody* a, HardBody* b) override;
    double getBodyDistance(HardBody* a, HardBody* b, unsigned* faceA, unsigned* faceB, unsigned* featureA,
                           unsigned* featureB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB) override;
    void resetBody(HardBody* body, FractureBody* owner) override;
    bool activateBody(HardBody* body) override;
    bool reset() override;
    void clear() override;
    bool step(double dt, int* result) override;
    bool advance(double dt, int* result) override;
    bool manageCollisions(double dt) override;
    void replaceSplitBodies() override;
    void applyImpulseAtPoint(HardBody* body, double restitution, double friction, Mgc::MgcVector3* point, double mass,
                             Mgc::MgcVector3* normal, Mgc::MgcVector3* velocity) override;
    bool containsBody(HardBody* body) override;
    bool addBody(HardBody* body, int layer) override;
    bool enableBody(HardBody* body) override;
    bool disableBody(HardBody* body) override;
    void setBodyDynamic(HardBody* body, FractureBody* owner) override;
    void setBodyStatic(HardBody* body, FractureBody* owner) override;
    bool removeJoint(DynamicStress* joint, FractureBody* owner) override;
    bool addJoint(DynamicStress* joint, FractureBody* owner) override;
    void checkWorld() override;
    int removeDynamicBodies() override;
    int deleteDynamicBodies() override;
    void removeAllBodies() override;
    void deleteAllBodies() override;
    int getNumberOfObjects() override;
    int getTouchingBodies(HardBody* body, HardBody*** list) override;
    int getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points) override;
    Mgc::MgcVector3* getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals, double** depths) override;
    void releaseReportedContacts() override;
    HardBody* findBody(const char* name) override;
    void moveBody(HardBody* body, bool dynamic) override;
    void startTimer() override;
    void stopTimer() override;
    double getElapsedTime() override;
    void useAllThreads() override;
    void useSingleThread() override;
    void setNumThreads(int count) override;
    int getNumThreads() override;
    int getNumProcessors() override;

    // --- further members ----------------------------------------------------------
    void enableConstraintCoupling();
    void disableConstraintCoupling();
    bool isConstraintCouplingEnabled() const;
    // Fills the momentum and energy figures from the dynamic bodies; returns
    // the total energy.
    double computeMomentum();
    void restoreAllDynamics();

    // Step phases, public for the host's substep driver and for tests.
    // The forces of one internal step of length h on the dynamic bodies;
    // with saveFirst, each body's state is saved just before its forces.
    void applyForces(double h, bool saveFirst);
    void integrateBodies(double h);
    void saveAllDynamics();
    void syncStaticFlags();
    void resetContactFlags();

    double getStepLength() const { return stepLength; }
    CollisionManager* getCollisionManager() const { return collisionManager; }
    // Bodies whose per-body step work (saving, forces, integration) ran on a
    // worker thread since the world was made.
    int64_t getStepBodiesOnWorkers() const;

    // Read-only views of the lists (tests, the host's listings).
    const BodyList& getDynamicBodies() const { return dynamicBodies; }
    const BodyList& getStaticBodies() const { return staticBodies; }
    const BodyList& getInactiveBodies() const { return inactiveBodies; }
    const BodyList& getSleepingBodies() const { return sleepingBodies; }

    // Collision passes run by any world of this process.
    static uint32_t getCollisionPassCount();

    // --- what the two libraries declare differently ----------------------------------
#if ZYK_OLDER_LINE
    bool removeBody(HardBody* body) override;
    using PublicWorld::removeBody;
#else
    bool removeBody(HardBody* body, FractureBody* owner) override;
    bool constrainToCrackers() override;
    const BodyList& getCrackerBodies() const
    {
        return crackerBodies;
    }
#endif

private:
    // Inserts the body into dynamicBodies or staticBodies with a fresh or
    // given index; false when no list node could be had.
    bool insertNewBody(BodyList& list, HardBody* body);
    // Takes the body out of whichever lists hold it (not crackers).
    void unlinkEverywhere(HardBody* body);
    // Notes a body about to be listed: a fracture body sets the collision
    // manager's worldListedFractureBody, without which no listed body can
    // be a split fracture body (replaceSplitBodies).
    void noteListed(const HardBody* body);
    void syncCounts();
    // The collision pass of manageCollisions, and the counters it leaves.
    bool runCollisionPass(double dt);
    void updateCounters();
    void deleteListed(BodyList& list);

    // Particular body kinds (PrivateWorldKinds.cpp).
    static bool isSplitFractureBody(HardBody* body);
    void addFractureParts(HardBody* body);
    void removeFractureParts(HardBody* body);
    void activateFractureParts(HardBody* body);
    static int extraFragmentCount(HardBody* body);
    static void updateJointBreakability(HardBody* body, bool makeStatic);
    static void reinitialiseOwner(FractureBody* owner);
    bool addJointToOwner(DynamicStress* joint, FractureBody* owner);
    void removeJointFromOwner(DynamicStress* joint, FractureBody* owner);
    void traceFractureBody(HardBody* body, bool withJoints);
    // What the two libraries do differently (PrivateWorldBodyRules.cpp):
    // takes a body out of play when it leaves for the inactive list;
    static void takeOutOfPlay(HardBody* body);
    // a body was just taken out of the dynamic list by removeBody;
    static void leftDynamicList(HardBody* body);
    // the body's static bit changed (setBodyStatic / setBodyDynamic with an
    // owner);
    static void updateJointsOnStaticChange(HardBody* body, bool makeStatic);
    // an inactive body met by integrateBodies in the dynamic list;
    void retireInactiveBody(Node* node);
    // the static bodies' part of saveAllDynamics;
    void saveStaticDynamics();
    // the resting pass of one internal step.
    void resolveRestingContacts(const Mgc::MgcVector3& gravityDir);
    // Shared steps of the collision pass (PrivateWorldStep.cpp).
    bool runDetectOnlyPass(double dt);
    void countCollisionPass();
    static Mgc::MgcVector3 unitGravity(const Mgc::MgcVector3& gravity);
    // Moves the sleepers that woke to the dynamic list; each(body) for
    // every one of them, in waking order, once it is there.
    template <class Each>
    void reactivateSleepers(Each each);
    // Moves the inactive bodies of the dynamic list to the sleeping list.
    void retireInactiveBodies();
    // Calls each(body) for every body of the dynamic list, split over the
    // collision manager's workers when the thread setting allows it: `each`
    // must touch nothing but the body (and its fragments), so that any split
    // gives the serial result.
    template <class Each>
    void forEachDynamicBody(Each each);
    // When the thread setting and the length of the dynamic list allow a
    // split over the collision manager's workers: calls each(body) for every
    // body of the list as it stands now (a snapshot) on the workers and the
    // calling thread, with first() run once on the calling thread meanwhile,
    // before it takes any body, and returns true. Otherwise does nothing and
    // returns false: the caller then walks the list itself. `each` is bound
    // as in forEachDynamicBody; `first` must write nothing that `each` reads
    // or writes, and read nothing it writes. The bodies walked count as
    // per-body work of a step (stepBodyCounts) unless `counted` is false.
    // The snapshot is the one the last split took when the pool's
    // reuseStepBodies is set (the flag is taken back by every call).
    template <class First, class Each>
    bool splitDynamicBodiesAfter(First first, Each each, bool counted = true);
    // Lets the next split reuse the last snapshot when one was taken since
    // step() last noted a change of the dynamic list (noteListChange).
    void reuseStepSnapshot();
    void noteListChange();
    // False when the workers looked through the dynamic list and found no
    // body for which test(body) is true; true otherwise (without a split,
    // nothing is looked at). `test` must only read its body.
    template <class Test>
    bool mayHoldDynamicBody(Test test);
    // The two halves of syncStaticFlags: the static bodies that go to the
    // dynamic list, and the dynamic ones that go back.
    void releaseHitFirstHitBodies();
    void restoreStaticFirstHitBodies();
    // Whether a split of the step's per-body work over the workers would be
    // made now (the thread setting and the length of the dynamic list).
    bool stepWorkSplits() const;
    // The forces of the first internal pass (each body saved first) split
    // over the workers together with the search of
    // restoreStaticFirstHitBodies, when stepWorkSplits(); see step().
    void applyFirstForcesRestoringStatic(double h);
    // What the forces of one internal pass of length h do to each body.
    struct PassForces;
    PassForces passForces(double h) const;

    static double meshDistance(HardBody* a, HardBody* b, unsigned* faceA, unsigned* faceB, unsigned* featureA,
                               unsigned* featureB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB);

    CollisionManager* collisionManager = nullptr;
    double stepLength = 0.0;
    double elapsedTime = 0.0;
    BodyList dynamicBodies;
    BodyList staticBodies;
    BodyList inactiveBodies;
    BodyList sleepingBodies;
#if !ZYK_OLDER_LINE
    BodyList crackerBodies;
#endif
};
