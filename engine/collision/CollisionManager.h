#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/collision/ContactConstraint.h"
#include "engine/collision/ContactPair.h"
#include "engine/threads/CacheLinePadded.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"

class HardBody;
class JointWorkspace;
class ContactWorkspace;
class Pk_jump;
class ResolutionSchedule;

// The collision engine of one world: pair finding, contact response, sleeping
// and the crack driver. The world owns exactly one and calls it once per host
// substep (detection, reports, crack propagation, sleeping) and once per
// internal step (the resting pass).
//
// The manager owns every record collision work needs between and during
// frames: the pooled pair records, fifteen lists (fourteen in the older
// library, which has no cracker-pair list) through which a frame's
// pairs and bodies pass, 1024 embedded constraint records with a free list
// (more are made 10 at a time and kept), the impulse workspaces and the one
// convex query object. Nothing that a pool can keep is freed during a
// simulation: memory grows to the scene's high-water mark and goes back only
// with clear and destruction.
class CollisionManager {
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

    // Records made at once when a pair pool runs empty.
    static constexpr int PairBatch = 16;
    // Constraint records built with the manager, and made at once beyond them.
    static constexpr int EmbeddedConstraintCount = 1024;
    static constexpr int ConstraintBatch = 10;
    // Free nodes a list's pool is warmed up to.
    static constexpr int ListPoolSize = 1024;
    // Thread slots of the process-wide joint-workspace table (entry 0 is the
    // calling thread's).
    static constexpr int ThreadSlots = 32;

    // --- records, pools and lists --------------------------------------------
    // The world's rewind: every pair record (pooled, in contact, reported or
    // cracker) goes back and the pooled ones are deleted, the extra
    // constraint records are deleted and the embedded ones become the free
    // list again. Never throws: the world calls it from its out-of-memory
    // handler, so refilling the node pools is best-effort.
    void clear();
    // Returns the pairs in contact (when pairCount is not 0) and the cracker
    // pairs to pairPool, and the constraint records in use to the free list.
    void releasePairs();
    // Returns the constraint records in use to the free list and clears
    // InContact on their bodies.
    void releaseContactConstraints();
    // A free constraint record; 10 more are made when the free list is empty;
    // null when none can be made.
    ContactConstraint* allocContactConstraint();
    // Deletes the pooled pair records and the extra constraint records.
    void releasePairRecords();
    bool pushFoundPair(ContactPair* pair);
    // Pair record of thread index i (0: pairPool, k: workerPairPools[k - 1]);
    // an empty pool is refilled with 16 records. Null for an index above the
    // number of workers. May throw std::bad_alloc while refilling.
    ContactPair* allocPair(int threadIndex);
    // Gives a record back to the pool of thread index i; a record already in
    // a pool is left alone.
    void freePair(ContactPair* pair, int threadIndex);
    // For index 1 only: a reset record from pairPool; none otherwise.
    ContactPair* allocWorkerPair(int threadIndex);
    // Size hint for the convex query object; keeps nothing.
    void reserveConvexQuery(int32_t& count);

    // Process-wide joint workspace of thread index i, as the joint mechanics
    // see it (DynamicStress::getJointWorkspace): entry 0 is the newest
    // manager's while it lives; an entry nobody registered is served by the
    // fracture module's own workspace. Null outside 0..31.
    static JointWorkspace* threadJointWorkspace(int threadIndex);
    // Worker entries in use in that table.
    static int32_t workerJointWorkspaceCount();

    // --- detection (1 / true when at least one contact was found) -------------
    bool detectCollisions(BodyList& dynamicBodies, BodyList& staticBodies, BodyList& sleepingBodies);
#if !ZYK_OLDER_LINE
    int detectCrackerContacts(BodyList& crackerBodies, BodyList& dynamicBodies, BodyList& staticBodies);
#endif
    bool detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies, BodyList& sleepingBodies);
    // A plain detection without stages: every active body of the first list
    // against every body of the second that has moved. A hit takes a point
    // impulse (restitution 1) at its first contact on the state copies of
    // thread index 0 and, when the contact was approaching, its penetration
    // corrected. The pairs found replace contactPairs; true on any hit.
    bool detectCollisionsSimple(BodyList& activeBodies, BodyList& movingBodies);

    // --- resolution ------------------------------------------------------------
    // One resolution of every pair in contact; mode ImpactPass or RestingPass,
    // gravityDir a unit vector (or zero); result gathers result bits (the
    // older library keeps none).
#if ZYK_OLDER_LINE
    void collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir);
#else
    void collisionStep(BodyList& bodies, int* mode, const Mgc::MgcVector3& gravityDir, int* result);
#endif
#if !ZYK_OLDER_LINE
    // Whether a resting pass now would resolve its pairs on the workers, and
    // so start by clearing the processed marks of the bodies it is given.
    bool restingPassThreaded() const;
    // Set, just before a resting pass, by a caller that has already cleared
    // those marks on every body it passes (each body in its own per-body
    // work, while its state is at hand); the pass then does not walk the
    // bodies again. Every collisionStep takes it back to false.
    bool restingMarksCleared = false;
    // The same for the impact pass of the collision pass under way, set by
    // the world's reset of the contact flags when it has cleared the marks
    // of every dynamic body and nothing before the impact pass sets or reads
    // a mark (no fracture body listed). Every collisionStep takes it back to
    // false.
    bool impactMarksCleared = false;
#endif
    // Set by the manager's world once it has given a fracture body to one
    // of its body lists (never cleared): until then the world holds no body
    // that a split could replace.
    bool worldListedFractureBody = false;
    // Before a resolution of every pair in contact: the resting pass empties
    // each pair's constraint records, the impact pass refreshes them.
    void prepareStepConstraints(const int* mode, const Mgc::MgcVector3& gravityDir);
    // Impacts on fracture bodies, crack propagation, splitting, then one
    // impact pass.
#if ZYK_OLDER_LINE
    void propagateCracks(int* mode, const Mgc::MgcVector3& gravityDir, BodyList& dynamicBodies, BodyList& staticBodies);
#else
    void propagateCracks(int* mode, const Mgc::MgcVector3& gravityDir, BodyList& dynamicBodies, BodyList& staticBodies,
                         int* result);
    // Sleep and wake decisions over the pairs in contact.
    void updateDeactivation();
    // Lays every cracker pair's body onto its cracker.
    void constrainToCrackers();
#endif
    // An outside object of the given mass moving with `velocity` strikes the
    // body at `point` along the unit `normal` (the direction in which the
    // object is pushed back). The impulse J solves K J = m M (-e h n - u) in
    // the least-squares sense, with u the relative velocity at the point,
    // h = u.n, e the smaller restitution and K the coupled inverse-mass
    // matrix; friction clamps J to the cone of the larger friction.
    // `velocity` receives the object's new velocity; the body receives -J.
    // Nothing happens for a null body, a separating object or a non-positive
    // object mass.
    void applyImpulseAtPoint(HardBody* body, double restitution, double friction, const Mgc::MgcVector3& point,
                             double mass, const Mgc::MgcVector3& normal, Mgc::MgcVector3& velocity);

    // --- pair tests and detection internals ----------------------------------------
    // One pair test with a record from pairPool; the pair's state when kept.
    int testBodyPair(HardBody* a, HardBody* b);
    // The calling thread's testBodyPair(x, y) for the bodies y that
    // forEachNearBody(searchGrid(), x, start, ...) visits, in its order, and
    // for which tests(y) is true; hit(y) follows each test that keeps a
    // pair, as it would follow testBodyPair. The same tests, counts, records
    // and pairs as those testBodyPair calls; the common one (two hulls whose
    // spheres are apart) is made in the walk (CollisionManagerNearTests.h).
    template <class Tests, class Hit>
    void testNearBodies(HardBody* x, const NodeList<HardBody*>::Node* start, Tests tests, Hit hit);
    // The walk of testNearBodies for one body x: what it holds of x, its
    // pending effects, and the test of x with each body y.
    template <class Tests, class Hit>
    class NearWalk;
    // testNearBodies(x, node->next, every body, ...) for the bodies x of
    // each node of `list` in order, with hit(x, y) after each kept pair:
    // the same tests. The loop goes by place when `list` is the one the broad
    // phase numbered last, its searches walking the kept lists in place
    // (BroadPhase::visitNear).
    template <class Hit>
    void testLaterBodies(const NodeList<HardBody*>& list, Hit hit);
    template <bool wide, class Hit>
    void testLaterBodiesAs(const NodeList<HardBody*>& list, Hit& hit);
#if defined(__x86_64__) || defined(__i386__)
    // testLaterBodiesAs<true> built for processors with AVX, with all it
    // calls inline where it can be.
    template <class Hit>
    [[gnu::target("avx"), gnu::flatten]] void testLaterBodiesWide(const NodeList<HardBody*>& list, Hit& hit);
#endif
    ContactPair* testPooledPair(HardBody* a, HardBody* b, int threadIndex);  // thread index's pool; kept record or null
    // Candidate pairs handed to the narrow phase (testPair calls, on every
    // thread index) since the last reset: detectCollisions and releasePairs
    // (the start of every collision pass) reset the count. Each thread index
    // counts in its own slot, so worker threads never share a counter.
    int64_t getPairsTested() const;
    // How many of the getPairsTested tests worker threads made (thread index 1 and above).
    int64_t getPairsTestedOnWorkers() const;
    // Contact-pair records the pools have allocated since the manager was made.
    int64_t getPairAllocations() const;
    // Of those, the records thread index i made.
    int64_t pairAllocationsBy(int threadIndex) const
    {
        return threadIndex >= 0 && threadIndex <= ThreadSlots ? pairAllocationCounts[threadIndex].value : 0;
    }
    void resetPairsTested();
    // Tests counted so far by thread index i, and tests taken back from
    // its count (tests made ahead on a thread that the serial order did not
    // use).
    int64_t pairsTestedBy(int threadIndex) const;
    void uncountPairTests(int threadIndex, int64_t count);
    // The same test on a record the caller owns (testPooledPair's step for
    // the pairs it does not settle itself).
    int testPair(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    // Empties `pairs` into `ordered` in energy order and restages the bodies.
    void orderPairsByEnergy(NodeList<ContactPair*>& pairs, NodeList<ContactPair*>& ordered, int32_t& stage);
    // Attaches constraint records to newPairs, corrects and stamps them and
    // moves them to foundPairs; returns the stamp used.
    int correctNewPairs();
    // Gives each pair of newPairs the constraint records of usedConstraints
    // that concern its bodies (every record of a fracture body the pair
    // touches; the first record of an ordinary body).
    void attachConstraints();
    // Builds a constraint record for every body of newPairs above the lowest
    // stage of the first pair, merging the records of one body; returns how
    // many records it kept.
    int buildContactConstraints();
    // Steps shared by detectCollisions and detectCollisionsThreaded: each is
    // the serial loop, so that both detections test the same pairs in the
    // same order (CollisionManagerDetect.cpp).
    //
    // Lists the candidates of a detection, emptying the working lists:
    // static and sleeping bodies at stage 0 in restingCandidates, moving
    // bodies at stage -1 in activeCandidates, except that fracture bodies
    // take part through their fragments (moving ones in fragmentCandidates).
    void listDetectionCandidates(BodyList& dynamicBodies, BodyList& staticBodies, BodyList& sleepingBodies);
    // Tests every body of `candidates` (activeCandidates or
    // fragmentCandidates) against the resting bodies; a body that touches
    // one moves to contactFront. True when any pair was kept.
    bool reachFromResting(NodeList<HardBody*>& candidates);
    // Resting bodies against each other, where one of them moved; the hits
    // are corrected at once. True when any pair was kept.
    bool testRestingPairs();
    // Starts a propagation pass: queued pairs get their constraint records
    // (coupling on), then the front is tested against itself. True when any
    // pair was kept.
    bool startPropagationPass();
    // Its two steps: the queued pairs get their constraint records and are
    // corrected (coupling on); the front is tested against itself, each hit
    // corrected at once (CollisionManagerFrontPairs.cpp).
    void correctQueuedPairs();
    bool testFrontPairs();
    // The front against `candidates`: a body a front body touches gets the
    // next stage. True when any pair was kept.
    bool reachFromFront(NodeList<HardBody*>& candidates);
    // Ends a propagation pass: the candidates now in contact form the next
    // front (with the rest of their fracture bodies when a fragment was
    // reached).
    void advanceContactFront(bool fragmentReached);
    // Fragments still in fragmentCandidates join contactFront with a
    // fragment of theirs that got there: a fracture body is reached whole.
    void reachWholeFractureBodies();
    // The pair a test left at the front of foundPairs waits in newPairs
    // (coupling on) or is corrected at once.
    void queueFoundPair();
    // The floating groups (CollisionManagerFloatingGroups.cpp): the pairs
    // among the candidates no pass reached, active against active, fragment
    // against fragment, then active against fragment, each pair in the
    // serial loop's order; both bodies of a pair get finalStage. Nothing is
    // corrected. True when any pair was kept.
    bool findFloatingPairs(int32_t finalStage);
    // The floating pairs (both bodies at finalStage) at the front of
    // foundPairs are corrected, or queued and put in energy order.
    void orderFloatingPairs(int32_t finalStage);
    // A fragment candidate that the broad phase cannot rule out for the
    // active candidate at place `active` of activeCandidates; `next` is the
    // next link of the same active (-1: none).
    struct FloatingLink {
        int32_t active;
        int32_t next;
        HardBody* fragment;
    };
    // The resting pass holds the lower body of a pair still when the two
    // bodies lie on different levels of a stack that rests on something
    // (stages below the floating stage of the last detection).
    int32_t heldSide(const ContactPair* pair) const;
    // The detection's result: foundPairs become contactPairs (earlier
    // pairs go back to the pool) and the constraint records are freed.
    void publishFoundPairs();
    // Moves the node's body from `from` to the front of contactFront;
    // returns the node that followed.
    NodeList<HardBody*>::Node* moveToContactFront(NodeList<HardBody*>& from, NodeList<HardBody*>::Node* node);
    // Fragments of one fracture body, which are never tested together.
    static bool sameFractureBody(const HardBody* x, const HardBody* y);
    // `body` touches `from` from the active side: it is in contact, at a
    // stage above from's.
    static void reachBodyFrom(HardBody* body, const HardBody* from);
    // The broad phase (BroadPhase.h) leaves out the tests of a detection's
    // loops that cannot succeed; the pairs, their order and every pose stay
    // those of testing every pair. Owned, made by the first detection;
    // allPairsSearch := true tests every pair (comparisons, measurements).
    class BroadPhase* broadPhase = nullptr;
    bool allPairsSearch = false;
    bool broadPhaseInUse = false;
    // The broad phase of the detection in progress; null while every pair
    // is tested.
    class BroadPhase* searchGrid() const
    {
        return broadPhaseInUse ? broadPhase : nullptr;
    }
    // Starts the broad phase over the candidate lists (nothing with
    // allPairsSearch), with the boxes taken for `fitting`
    // (BroadPhase::beginFitting) when not 0, and the new lists of bodies
    // that left their grid boxes left pending with `deferLists`;
    // stopBroadPhase ends its use.
    void startBroadPhase(uint32_t fitting = 0, bool deferLists = false);
    void stopBroadPhase();
    // Numbers `list` for the broad phase's searches of the loop that follows.
    void numberForSearch(const NodeList<HardBody*>& list);
    // numberForSearch(activeCandidates) for the floating groups, after the
    // last propagation pass (which moved no candidate to the front).
    void numberAgainForFloating();
    // correctPenetration, with the bodies it may move told to the broad
    // phase.
    void correctFoundPair(ContactPair* pair);

#if !ZYK_OLDER_LINE
    // --- sleeping --------------------------------------------------------------------
    // One rest test of a body against a squared-speed threshold: true from
    // the 5th consecutive call in which both squared speeds stay below it.
    // A body whose speeds grew since the start of the world's step neither
    // advances nor loses its count.
    bool isResting(HardBody* body, float threshold);
    // One rest test (it updates the body's count as isResting does): the
    // body moves (its speed grew since the start of the world's step, or a
    // squared speed reaches the threshold), settles (slow, but not yet for
    // long enough) or rests.
    enum class RestState { Moving, Settling, Resting };
    RestState testRest(HardBody* body, float threshold);
    // The rest state of an active body in the current sleeping pass: tested
    // once per pass, however many pairs the body belongs to.
    RestState restStateOf(HardBody* body);

#endif

    // --- narrow phase ----------------------------------------------------------------
    // Overlap of two bodies, fracture bodies expanded into their fragments.
    bool intersectBodies(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    // Contacts of two bodies into the pair, fracture bodies expanded.
    bool computeContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    // Overlap of two bodies that are not fracture bodies, by pair code.
    bool testPairCollision(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    // Contacts of two bodies that are not fracture bodies, by pair code
    // (world points in localPointA, the pair's convention).
    bool generatePairContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    // Contacts of the scratch pair's two bodies appended to the target.
    bool appendFragmentContacts(ContactPair* target, ContactPair* scratch, HardBody* other, int threadIndex);
    // Narrow-phase pair code of two body kinds (eHBodyType values): 1
    // capsule-capsule, 2 capsule-hull, 3 hull-capsule, 4 capsule-mesh, 5
    // mesh-capsule, 6 hull-hull, 7 hull-mesh, 8 mesh-hull, 9 mesh-mesh, 0 any
    // other; crackers count as capsules.
    static int pairKindCode(int kindA, int kindB);
    // The pair codes of triangle meshes (4, 5, 7, 8, 9): box-tree overlap
    // and box-tree contacts.
    bool testTreePair(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);
    bool treePairContacts(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex);

    // --- contact preparation, correction and reduction --------------------------------
    // Working form of freshly generated contacts; state becomes 1.
    void prepareContacts(ContactPair* pair);
    // Position correction of one pair (once per new pair and host substep).
    void correctPenetration(ContactPair* pair);
    // The correction of one pair in two halves: workOutCorrection reads the
    // pair and its bodies and writes only `out` and the workspace's
    // system; writeCorrection then makes every write of the correction (the
    // pair's depths and weights, the forces and moves of the moved bodies).
    // correctPenetration is the one followed by the other.
    struct PairCorrection {
        // How far the correction went, which says what it writes: nothing
        // (no contact, a pair never corrected), the depths (no penetration),
        // the depths and the weights (no weight, or no system to solve), or
        // everything (the pair solved).
        enum Reach : uint8_t { Nothing, Depths, Weights, Moves };
        Reach reach = Nothing;
        double depth[ContactPair::MaxContacts];
        double linearWeightA, angularWeightA, linearWeightB, angularWeightB;
        HardBody* movedA;
        HardBody* movedB;
        Mgc::MgcVector3 displacementA, rotationA, displacementB, rotationB;
        double deepest;
    };
    // Any body field workOutCorrection reads, itself or through the rules it
    // calls, must be part of CorrectionAhead::BodyReading (and of readBody in
    // CollisionManagerDetect.cpp): a correction worked out ahead is written
    // only when its bodies still hold the bits of their readings.
    static void workOutCorrection(const ContactPair& pair, ContactWorkspace* workspace, PairCorrection& out);
    void writeCorrection(ContactPair& pair, const PairCorrection& correction);
    // Corrections of newPairs worked out on the workers before correctNewPairs
    // corrects the pairs in order (CollisionManagerDetect.cpp): a pair's, with
    // what its bodies held when it was worked out. Kept from one call to the
    // next (storage only).
    struct CorrectionAhead {
        ContactPair* pair = nullptr;
        // Beside pair, so that the loop finds both on the entry's first line.
        bool workedOut = false;
        PairCorrection correction;
        // The parts of the two bodies' states that the correction reads.
        struct BodyReading {
            Mgc::MgcVector3 position;
            Mgc::MgcMatrix3 rotation;
            Mgc::MgcMatrix3 invWorldInertia;
            double invMass;
            int32_t contactStage;
            uint32_t flags;
        } readings[2];
    };
    std::vector<CorrectionAhead> correctionsAhead;
    // Whenever the thread setting is above 1, there is a worker pool and
    // newPairs holds enough pairs (in any detection, the serial one the
    // detect-only pass calls included): fills one entry of correctionsAhead
    // per pair of newPairs, in order, and works out their corrections on the
    // workers. Returns how many leading entries it filled, counting fragment
    // pairs left to the loop and corrections that failed (neither marked
    // worked out); 0 when it does not fork or finds no room. The loop's
    // results are the same either way.
    int32_t workOutCorrectionsAhead();
    // Reads into the record both bodies of its pair, as its correction is
    // worked out.
    static void takeReadings(CorrectionAhead& worked);
    // Whether both bodies of the pair worked out ahead still hold the bits
    // its correction read.
    static bool readingsHold(const CorrectionAhead& worked);
    // Gives back the storage of correctionsAhead.
    void releaseCorrectionsAhead();
    // Since the manager was made: corrections worked out ahead and written as
    // they were, and those done again in the loop because a body had moved.
    int64_t correctionsWrittenAhead = 0;
    int64_t correctionsRedone = 0;
#if !ZYK_OLDER_LINE
    // Appends the source's contacts to the destination (at most 24 in all).
    void mergePairContacts(ContactPair* destination, ContactPair* source, float sign);
#endif
    // Keeps at most 6 contacts.
    void reduceContacts(ContactPair* pair);
    // Removes contacts whose depth lies outside mean +- 1.1 standard deviations.
    void dropOutlierContacts(ContactPair* pair);
    // staticVelocity of every contact when bodyB is static (zero otherwise).
    void computeStaticContactVelocities(ContactPair* pair);
    // 3n x 3n displacement matrix of the correction: block (i, j) is
    // linearFactor (wA + wB) I - [rA_i]x wA IA^-1 [rA_j]x - [rB_i]x wB IB^-1 [rB_j]x,
    // without the B terms when b is static. Reads no state of the manager.
    static void buildCorrectionMatrix(HardBody* a, HardBody* b, double weightA, double weightB, double linearFactor,
                                      const Mgc::MgcVector3* leverA, const Mgc::MgcVector3* leverB, int32_t n,
                                      DenseMatrix* K);
    // Of two contacts with opposed normals, the shallower one loses the
    // component along the other's normal (no caller in the engine).
    void separateOpposedNormals(ContactPair* pair);

    // --- impulse resolution ------------------------------------------------------------
    // The whole resolution of one pair; mode 1 impact pass, 2 resting pass.
    // Result bit 0x40: a static body was released by its first hit (never
    // set by the older library, which resolves a fragment's pair on the
    // fracture bodies through a pair record of its own).
    unsigned resolvePairContact(ContactPair* pair, const int* mode, int threadIndex);
    // The resolution of a pair whose bodies passed the activity and
    // first-hit tests: impulses and the state update by mode.
    void resolveCheckedPair(ContactPair* pair, const int* mode, int threadIndex);
    // Single-point impulse on the per-thread state copies of a and b.
    bool applyPointImpulse(HardBody* a, HardBody* b, const Mgc::MgcVector3& point, const Mgc::MgcVector3& normal,
                           double restitution, int threadIndex, bool force);
    // Twice the kinetic energy of the pair's two current states; -1 for null.
    double pairKineticEnergy(ContactPair* pair);
    // Refreshes the pair's constraint records before an impact pass.
    void updateContactConstraints(ContactPair* pair, const Mgc::MgcVector3& gravityDir);
#if !ZYK_OLDER_LINE
    // Resolves the cracker pairs once.
    void resolveCrackerPairs(BodyList& dynamicBodies, BodyList& staticBodies);
#endif
    // Relative velocities, friction directions and the pair's state.
    void computeContactVelocities(ContactPair* pair, const int* mode);
    // Drops the contacts that separate faster than 1e-5.
    void computeNormalVelocities(ContactPair* pair);
    // Full impulse solve with friction, applied to the bodies; K receives
    // the impulse matrix (null when no system was prepared).
    void solvePairContacts(ContactPair* pair, const int* mode, DenseMatrix*& K, int threadIndex, double h);
    // The pair's contacts in one-sided groups (no two contacts of a group
    // face each other), each group solved as solveContactSet does; the
    // constraint records join the first group's solve only.
    void solveFacingGroups(ContactPair* pair, const int* mode, int threadIndex, double h, double ratio);
    // The full solve, then (impact pass, coupling on, withRecords) the solve
    // of the constraint records, then the refinement when the masses allow.
    void solveContactSet(ContactPair* pair, const int* mode, int threadIndex, double h, double ratio, bool withRecords);
    // What the coupled solve leaves for the refinement after it: nothing,
    // the records placed (ContactConstraint::placeContacts), or (a value
    // k >= 0) the records placed and their system, which the solve dropped
    // nothing from, kept where the refinement of k pair contacts reads it
    // (rows and columns k on of the thread's normal system).
    static constexpr int32_t RecordsNotPlaced = -2;
    static constexpr int32_t RecordsPlaced = -1;
    // Normal impulses of the pair's constraint records alone.
    int32_t solveCoupledContacts(ContactPair* pair, double h, int threadIndex);
    // Velocities again, then the normal refinement with the records, taking
    // what the coupled solve before it left (nothing has moved since).
    void prepareAndSolvePair(ContactPair* pair, const int* mode, DenseMatrix* K, double h, int threadIndex,
                             int32_t records = RecordsNotPlaced);
    void solvePairImpulses(ContactPair* pair, const int* mode, DenseMatrix* K, int32_t constraintCount, double h,
                           int threadIndex, int32_t records = RecordsNotPlaced);
    // Block (i, j) of K maps an impulse at contact j to the change of
    // relative velocity at contact i (times the pair's weights).
    void buildImpulseMatrix(ContactPair* pair, DenseMatrix* K);
    void buildSlidingSystem(ContactPair* pair, DenseMatrix* K, DenseMatrix* M, double frictionScale);
    void buildNormalSystem(ContactPair* pair, DenseMatrix* K, DenseMatrix* M);
    void projectRhsOnNormals(ContactPair* pair, DenseVector* b, DenseVector* c);
    // Removes the contacts marked in `dropped`, keeping the others' order.
    void compactContacts(ContactPair* pair);
    // constraintContacts := the records' contacts; marks the records in use.
    void sumConstraintContacts(ContactPair* pair);
    // Resolution without the activity and first-hit checks (no caller in the engine).
    void resolvePairWithoutCheck(ContactPair* pair, const int* mode, int threadIndex, bool coupled);
    // Contact workspace of a thread index; null above the number of workers.
    ContactWorkspace* workspaceOfThread(int threadIndex);
    // The pair's impulse matrix again, in a freshly prepared full system.
    DenseMatrix* rebuildImpulseMatrix(ContactPair* pair, int threadIndex);
#if !ZYK_OLDER_LINE
    // Puts active bodies at rest beside static or resting inactive bodies to
    // sleep and wakes inactive partners that move (no caller in the engine).
    void settleRestingPairs();
#endif
    // Couplings between each of the pair's records and every later one, the
    // first record starting at row firstRow.
    void writeRecordCouplings(ContactPair* pair, DenseMatrix* M, int32_t firstRow, double h);

    // --- impacts on fracture bodies ---------------------------------------------------
    // Who an impact strikes: the fracture body found first (of bodyA, else of
    // bodyB) with its struck fragment, the body on the other side, and, when
    // both bodies are fragments, the other side's fracture body (whose
    // fragment is then `other`).
    struct FractureImpact {
        class FractureBody* first = nullptr;
        HardBody* firstFragment = nullptr;
        class FractureBody* second = nullptr;
        HardBody* other = nullptr;
        bool propagateFirst = false;
        bool propagateSecond = false;
    };
    // Impact test and crack propagation of one pair: a single elastic
    // impulse at the first contact, on the trial states of thread index i
    // only, when the pair's energy exceeds the struck body's limit (always
    // when forced), then crack propagation from the struck fragment(s).
    void impactFractureBody(ContactPair* pair, int threadIndex, bool force);
    // Crack propagation of one impact on thread index i, from the struck
    // fragment's trial state (which carries the impulse).
    void propagatePairCracks(const FractureImpact& impact, int threadIndex);
#if !ZYK_OLDER_LINE
    // Lays the pair's body (bodyA) onto its cracker (bodyB).
    void constrainPairToCracker(ContactPair* pair);
    // The crack driver's rebuild of the fracture pairs after impacts: the
    // pairs of fragments are re-expressed on the bodies that now hold the
    // fragments (a fracture body, or the fragment itself once cut loose) and
    // pairs that then join the same two bodies are merged into one.
    void reexpressFracturePairs();
#endif
    // Steps of the crack driver: a pair with a fragment on either side; the
    // energy (twice the kinetic energy) a pair brings into an impact, the
    // largest float for a pair with an animated static body; fracturePairs
    // into `ordered` by falling energy, equal energies keeping their order.
    static bool touchesFragment(const ContactPair* pair);
    static double impactEnergy(ContactPair* pair);
    void orderByImpactEnergy(NodeList<ContactPair*>& ordered);
    // Splits every fracture body of the lists that has pending broken
    // joints; true when a static one fell apart.
    bool splitCrackedBodies(BodyList& dynamicBodies, BodyList& staticBodies);

    // --- worker threads ------------------------------------------------------------------
    // Threaded detection, resolution and impacts over the manager's worker
    // pool (CollisionManagerThreads.cpp; the pool itself is
    // engine/threads/WorkerPool.h). Worker k (0-based) uses thread index
    // k + 1, workerWorkLists[k], workerPairPools[k],
    // workerContactWorkspaces[k] and joint-workspace entry k + 1; the calling
    // thread uses index 0. Nothing here runs while threadSetting is 1.
    //
    // Threaded resolution of `pairs` (the collision step's pairs in contact)
    // over `bodies` (the world's dynamic bodies) with mode ImpactPass or
    // RestingPass; returns the OR of every resolution's result bits. Every
    // thread takes pairs in the order of resolutionSchedule, each pair once
    // the earlier pairs that share a body with it are resolved, so each pair
    // meets the states of the serial loop and the result is that loop's.
#if ZYK_OLDER_LINE
    unsigned resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode);
#else
    // With marksCleared, the caller has already cleared the processed marks
    // of every body of `bodies`.
    unsigned resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode,
                                  bool marksCleared = false);
#endif
    // The same, dealing the pairs in turn without looking at their bodies
    // (only for pairs known to share no non-static body).
    unsigned resolvePairsThreadedInline(NodeList<ContactPair*>& pairs, const int* mode);
    // impactFractureBody of every pair, dealt in turn over the workers.
    void impactFractureBodiesThreaded(NodeList<ContactPair*>& pairs);
    // Before the fork that refreshes the candidates of a threaded
    // detection, over `threads` threads: the records that pairPool lacks
    // for the busiest detection's kept pairs plus a share per thread, to be
    // made by the threads of the fork, each its part (makePlannedPairRecords).
    void planPairRecords(int threads);
    // In the fork, once per thread (later calls do nothing): the thread of
    // index `threadIndex` makes its part of the planned records into a list
    // of its own. A new record's memory is mostly pages the process has not
    // touched yet, each first written at a cost of microseconds: the
    // threads take them at once rather than the calling thread one after
    // the other.
    void makePlannedPairRecords(int threadIndex);
    // After that fork: the records made go to the reserve.
    void takeMadePairRecords();
    // On the calling thread of a threaded detection, while the workers
    // refresh the candidates (before the forks that test pairs): gives each
    // worker in use its share of pairPool and opens the reserve with the
    // rest (without a plan, pairPool is first topped up as
    // planPairRecords plans).
    void distributePairRecords();
    // Closes the reserve and returns its records and every worker's pooled
    // records to pairPool.
    void collectPairRecords();
    // Joint workspace of worker thread index i (1..W) of this manager; null
    // otherwise.
    JointWorkspace* workerJointWorkspace(int threadIndex) const;
    // Deals `pairs` over the first `workers` work lists so that no two lists
    // share a non-static body (fragments count as their outermost fracture
    // body); a pair that would join two lists, or whose resolution may
    // change a static body, goes to `deferred` for the calling thread.
    void dealPairsToWorkers(NodeList<ContactPair*>& pairs, int workers, NodeList<ContactPair*>& deferred);
    // The order of the threaded resolution (which pairs wait for which),
    // made by the first one and kept from one resolution to the next; it
    // also counts the pairs each thread resolved. Null before.
    std::unique_ptr<ResolutionSchedule> resolutionSchedule;
    // Storage the threaded detections keep between detections (owned; made
    // by the first one).
    struct ThreadedDetectionScratch* detectionScratch = nullptr;
    void releaseDetectionScratch();
    // Workers the last threaded operation used (0 when none).
    int32_t workersInUse() const;
    struct WorkerPool* workerPool = nullptr;  // owned; initWorkerPool / releaseWorkerPool

    // --- reported contacts -------------------------------------------------------
    // Copies the pairs in contact into reportedPairs (one copy per pair of
    // bodies, refreshed by every later report until released).
    void reportCollisions();
    // The bodies sharing a reported pair with the body, at most 24, in a
    // buffer shared by every caller and overwritten by the next call.
    int getTouchingBodies(HardBody* body, HardBody*** list);
    // World points of the reported pair of a and b, carried along with the
    // pair's first body; their number (0 and nothing written when none).
    int getContactPoints(HardBody* a, HardBody* b, Mgc::MgcVector3** points);
    // Normals (pointing from b towards a) and depths of this frame's pairs of
    // a and b; always 0: countContactNormals tells how many were written.
    int getContactNormals(HardBody* a, HardBody* b, Mgc::MgcVector3** normals, double** depths);
    // Number of entries getContactNormals writes for a and b.
    int countContactNormals(HardBody* a, HardBody* b);
    // Gives every reported copy back to the pool.
    void releaseReportedContacts();

    // --- settings ------------------------------------------------------------------
    bool constraintCoupling = false;
    // First stage of the floating groups in the last detection: bodies on
    // lower stages are connected to something resting.
    int32_t floatingStage = 0;
#if !ZYK_OLDER_LINE
    // Sleeping passes run so far (numbers the bodies' rest tests).
    uint32_t sleepingPass = 0;
#endif
    // Threads sharing the collision work; 1 = serial on the calling thread.
    int32_t threadSetting = 1;
    // Worker threads available besides the calling thread.
    int32_t workerCount() const
    {
        return workers;
    }

    // --- records (in the order of the manager's data) ------------------------
    int32_t constraintsInUse = 0;  // records in usedConstraints
    int32_t pairCount = 0;         // pairs kept by the pair tests since the last releasePairs
    int32_t pairStamp = 0;         // running stamp of queued pairs and their records
    ContactConstraint embeddedConstraints[EmbeddedConstraintCount];
    NodeList<ContactPair*> foundPairs;     // kept by the pair tests, newest first
    NodeList<ContactPair*> newPairs;       // waiting for correction or ordering
    NodeList<ContactPair*> contactPairs;   // the pairs in contact
    NodeList<ContactPair*> fracturePairs;  // crack propagation: pairs touching a fragment
    NodeList<ContactPair*> spareList;      // warmed and cleared with the others; holds nothing
    NodeList<ContactPair*> pairPool;       // free pair records of the calling thread
    NodeList<ContactPair*> reportedPairs;  // copies for the body queries (own records)
#if !ZYK_OLDER_LINE
    NodeList<ContactPair*> crackerPairs;  // a cracker body and another body
#endif
    NodeList<ContactConstraint*> usedConstraints;
    NodeList<ContactConstraint*> freeConstraints;
    NodeList<ContactConstraint*> extraConstraints;  // every record made beyond the embedded ones
    NodeList<HardBody*> contactFront;
    NodeList<HardBody*> activeCandidates;
    NodeList<HardBody*> restingCandidates;
    NodeList<HardBody*> fragmentCandidates;
    Mgc::MgcVector3 energyScratchA;
    Mgc::MgcVector3 energyScratchB;
    double energyScratch[3] = {};
    ContactWorkspace* contactWorkspace = nullptr;  // owned; calling thread
    // Joint workspace of the calling thread (small least-squares problems); owned.
    JointWorkspace* jointWorkspace = nullptr;
    Pk_jump* convexQuery = nullptr;  // owned; also pkJumpInstance
    Mgc::MgcVector3* contactPointBuffer = nullptr;
    Mgc::MgcVector3* contactNormalBuffer = nullptr;
    double* contactDepthBuffer = nullptr;
    CacheLinePadded<ContactWorkspace>* workerContactWorkspaces = nullptr;  // one per worker, owned
    // The workers' pair pools and work lists, each on cache lines of its own.
    CacheLinePadded<NodeList<ContactPair*>> workerPairPools[ThreadSlots];
    CacheLinePadded<NodeList<ContactPair*>> workerWorkLists[ThreadSlots];

private:
    // Pool of thread index i, or null above the number of workers.
    NodeList<ContactPair*>* pairPoolOf(int threadIndex);
    // One floating-group test; a hit puts both bodies in contact at
    // finalStage. True on a hit.
    bool floatingHit(HardBody* x, HardBody* y, int32_t finalStage);
    // A floating group's kept pair of x and y: both in contact at
    // finalStage. True.
    static bool joinFloating(HardBody* x, HardBody* y, int32_t finalStage);
    // The floating groups' last loop: each active candidate against each
    // fragment candidate, in that order. With the actives numbered for the
    // broad phase, linkFragmentsToActives searches for each fragment among
    // them when they are many: true when it listed the links that the loop
    // then follows (`linked`), false when the loop is to walk the
    // fragments, numbered by then. True when any pair was kept.
    bool linkFragmentsToActives();
    bool testActivesAgainstFragments(int32_t finalStage, bool linked);
    // Scratch of testActivesAgainstFragments, kept for the next detection:
    // the links, and by place of activeCandidates the first link of each
    // active (-1: none).
    std::vector<FloatingLink> floatingLinks;
    std::vector<int32_t> floatingChains;
    // The rare steps of testPooledPair, kept out of line so that its
    // common case stays small (t: thread index of the pool).
    ContactPair* takeRecordAndTest(HardBody* a, HardBody* b, bool hulls, int t);
    ContactPair* testOnPool(HardBody* a, HardBody* b, int t);
    ContactPair* testPastSpheres(HardBody* a, HardBody* b, NodeList<ContactPair*>& pool, int t);
    ContactPair* testOnWorkerPool(HardBody* a, HardBody* b, int t);
    // testBodyPair's steps for two counted hulls of the calling thread's
    // pool whose spheres meet; and its step for two whose spheres are
    // apart: the pool's first record left for a and b.
    int keepPastSpheres(HardBody* a, HardBody* b);
    void leaveFirstRecord(HardBody* a, HardBody* b);
    // Moves every record of `list` into pairPool (the list is emptied).
    void returnPairsToPool(NodeList<ContactPair*>& list);
    // Deletes the records held by `pool` and empties it.
    static void deletePooledPairs(NodeList<ContactPair*>& pool);

    int32_t workers = 0;
    // Pair tests of each thread index since the last resetPairsTested.
    PerThreadCount pairTestCounts[ThreadSlots + 1];
    // Records allocated by each thread index's pool.
    PerThreadCount pairAllocationCounts[ThreadSlots + 1];
    // Pairs the busiest threaded detection so far kept on all its threads
    // together: the reserve holds room for as many when the records are
    // handed out.
    int64_t pairRecordsKept = 0;
    // The records planned for each thread index of the refresh fork, and
    // those it made (planned: a plan stands until takeMadePairRecords).
    int64_t pairRecordsToMake[ThreadSlots + 1] = {};
    CacheLinePadded<NodeList<ContactPair*>> madePairRecords[ThreadSlots + 1];
    int pairRecordThreads = 0;
    bool pairRecordsPlanned = false;
    // Records pairPool lacks for the busiest detection's kept pairs and a
    // share for each thread in use.
    int64_t pairRecordsLacking() const;
    // When the records were last handed out: the records at hand, the kept
    // pairs and the records made so far (records at hand -1: not handed out).
    int64_t pairRecordsAtHandOut = -1;
    int64_t pairCountAtHandOut = 0;
    int64_t pairAllocationsAtHandOut = 0;
    // Records of a threaded detection beyond the threads' own shares: a
    // thread whose pool runs dry takes a batch from here before it makes
    // new ones. Open, and guarded by pairReserveGuard, only between
    // distributePairRecords and collectPairRecords; empty otherwise.
    NodeList<ContactPair*> pairReserve;
    std::mutex pairReserveGuard;
    bool pairReserveOpen = false;
    // Moves up to a batch of records from the open reserve into `pool`;
    // false when none came.
    bool takeReservedPairs(NodeList<ContactPair*>& pool);
    // Makes a record, counted as made by `threadIndex`, into `pool`; false
    // when the pool has no node for it (the record is not kept). Throws
    // std::bad_alloc when the record cannot be made.
    bool addPooledPair(NodeList<ContactPair*>& pool, int threadIndex);
    // Joint workspaces this manager made for its workers (entries 1..workers;
    // entry 0 unused), registered in the process-wide table. Owned.
    JointWorkspace* workerJointWorkspaces[ThreadSlots] = {};
    // Room for 24 body pointers of the touching-bodies query, shared by every
    // manager; made by the first query, freed by the destructor.
    static HardBody** touchingBodiesBuffer;

    // --- The calling thread's pair test -------------------------------------------
    // testPooledPair's test on the calling thread's pool, for two bodies that
    // are not null; defined inline where testBodyPair and testPooledPair use
    // it, so that testBodyPair's common case makes no call.
    inline ContactPair* testCallingThreadPair(HardBody* a, HardBody* b);
};
