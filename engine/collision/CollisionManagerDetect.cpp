// Detection: which bodies touch, in which order their contacts are handled,
// and the pairs of the cracker bodies.
//
// Bodies get contact stages as they are reached: resting bodies (static and
// sleeping) are stage 0, a body that touches a stage-k body from the active
// side gets stage k + 1, and groups that touch nothing resting are ordered by
// energy, the most energetic body first. The order of contactPairs follows
// the order in which the pairs were found, so that contacts are corrected and
// resolved from the ground up.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerNearTests.h"
#include "engine/collision/NodeListPool.h"
#include "engine/collision/PointerPlaces.h"
#include "engine/collision/RecordBuild.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/RangeFork.h"
#include "engine/threads/WorkerPool.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/math/TraceMessage.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;
using ConstraintNode = NodeList<ContactConstraint*>::Node;

FractureBody* asFractureBody(HardBody* body)
{
    if (body && body->getType() == eHBodyType::FractureBody)
        return static_cast<FractureBody*>(body);
    return nullptr;
}

// The body as a candidate of this detection: no contact yet, given stage.
void listCandidate(NodeList<HardBody*>& list, HardBody* body, int32_t stage)
{
    body->disableInContact();
    body->setContactStage(stage);
    list.push(body);
}

// A fracture body takes part through its fragments; any other body as itself.
void listCandidateOrFragments(NodeList<HardBody*>& list, HardBody* body, int32_t stage)
{
    if (FractureBody* fracture = asFractureBody(body)) {
        fracture->resetCrackCount();
        for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody())
            listCandidate(list, fragment, stage);
        return;
    }
    listCandidate(list, body, stage);
}

// The bodies a correction of the pair may have moved, told to the broad
// phase.
void tellMoved(BroadPhase* broad, const ContactPair* pair)
{
    if (broad && pair) {
        broad->moved(pair->bodyA);
        broad->moved(pair->bodyB);
    }
}

// tellMoved for a pair whose correction the loop of correctNewPairs has just
// written. A correction that moves no body (its reach below Moves) writes
// only the pair, and every body's box in the broad phase is that of its
// present pose (the build took them, each correction since has been told):
// the refits of its bodies would find their boxes in place and change
// nothing, so only the lists still pending are made, as moved would make
// them.
void tellCorrected(BroadPhase* broad, const ContactPair* pair, const CollisionManager::PairCorrection& correction)
{
    if (correction.reach == CollisionManager::PairCorrection::Moves)
        tellMoved(broad, pair);
    else if (broad)
        broad->finishPending();
}

// Moves every constraint record of `from` to the front of `to`, front first.
void moveConstraints(NodeList<ContactConstraint*>& from, NodeList<ContactConstraint*>& to)
{
    while (ConstraintNode* node = from.sentinel->next) {
        to.push(node->value);
        removeNode(from, node);
    }
}

// buildContactConstraints, then workOutCorrectionsAhead; the records are
// built on the calling thread while the workers work out the corrections
// when nothing can tell the two orders apart (below). Returns what
// workOutCorrectionsAhead returns.
int32_t buildConstraintsWorkingOutAhead(CollisionManager& m);

}  // namespace

// --- pair tests ---------------------------------------------------------------------

namespace {
// The state every pair test starts from.
void resetForTest(ContactPair* pair, HardBody* a, HardBody* b)
{
    pair->state = 0;
    pair->cachedDirection = Mgc::MgcVector3(0.0, 0.0, 0.0);
    pair->cachedVertexA = 0;
    pair->cachedVertexB = 0;
    pair->cachedNodeA = nullptr;
    pair->cachedNodeB = nullptr;
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = 0;
    pair->energy = 0.0;
    // A pooled record still lists the constraint records of its last use:
    // those records have gone back to the free list and may be rebuilt for
    // other bodies, so they must not ride into this pair's impact pass.
    pair->constraints.clear();
    pair->constraintCount = 0;
    pair->constraintContacts = 0;
}

// A pair test that the bounds decided leaves the pool's first record as if
// it had been taken, reset for a and b and given back to the front. A record
// already reset that way and not taken since differs from a fresh reset only
// in its bodies.
inline void leaveFirstRecordFor(NodeList<ContactPair*>& pool, HardBody* a, HardBody* b)
{
    ContactPair* first = pool.sentinel->next->value;
    if (first->blank) {
        first->bodyA = a;
        first->bodyB = b;
    } else {
        resetForTest(first, a, b);
        first->blank = true;
    }
}
}  // namespace

int CollisionManager::testBodyPair(HardBody* a, HardBody* b)
{
    // testPooledPair(a, b, 0) (testCallingThreadPair, written out), and the
    // pair it keeps put among the found pairs. Most candidates are two hulls
    // of current world data whose spheres do not meet; their test counts them
    // and leaves the pool's first record for the pair, and returns before
    // anything is called. Every other candidate goes on out of line, called
    // last, so that the common case needs no frame.
    static constexpr auto keep = [](CollisionManager& self, ContactPair* pair) {
        if (!pair)
            return 0;
        self.foundPairs.push(pair);
        ++self.pairCount;
        return pair->state;
    };
    static constexpr auto testOnPoolAndKeep = [](CollisionManager& self, HardBody* a,
                                                 HardBody* b) __attribute__((noinline)) -> int {
        return keep(self, self.testOnPool(a, b, 0));
    };
    if (!a || !b)
        return 0;
    if (pairPool.count <= 0 || !plainHullPair(a, b) || (a->flags & b->flags & HardBody::WorldUpdate) == 0)
        return testOnPoolAndKeep(*this, a, b);
    ++pairTestCounts[0].value;
    if (spheresOverlap(a, b))
        return keepPastSpheres(a, b);
    leaveFirstRecordFor(pairPool, a, b);
    return 0;
}

[[gnu::noinline]] int CollisionManager::keepPastSpheres(HardBody* a, HardBody* b)
{
    ContactPair* pair = testPastSpheres(a, b, pairPool, 0);
    if (!pair)
        return 0;
    foundPairs.push(pair);
    ++pairCount;
    return pair->state;
}

[[gnu::noinline]] void CollisionManager::leaveFirstRecord(HardBody* a, HardBody* b)
{
    leaveFirstRecordFor(pairPool, a, b);
}

// The test on a record of thread index t's pool (hulls: two hulls whose
// spheres meet and that hullBoxesAndCentreLineMeet does not part, already
// counted).
[[gnu::noinline]] ContactPair* CollisionManager::takeRecordAndTest(HardBody* a, HardBody* b, bool hulls, int t)
{
    ContactPair* pair = allocPair(t);
    if (!pair)
        return nullptr;
    int state = 0;
    try {
        if (hulls) {
            resetForTest(pair, a, b);
            if (hullPairSearchMeets(*this, a, b, pair) && computeContacts(a, b, pair, t))
                prepareContacts(pair);
            state = pair->state;
        } else {
            state = testPair(a, b, pair, t);
        }
    } catch (...) {
        // The record goes back to the pool rather than be lost.
        freePair(pair, t);
        throw;
    }
    if (state != 0)
        return pair;
    pair->state = 0;
    freePair(pair, t);
    return nullptr;
}

// Any pair on any pool: the spheres, boxes and centre line of two hulls
// (with their world data brought to their poses), then the record.
[[gnu::noinline]] ContactPair* CollisionManager::testOnPool(HardBody* a, HardBody* b, int t)
{
    // Mostly the calling thread's (the walks' tests that are not of two
    // hulls with current world data): its pool without a call.
    NodeList<ContactPair*>* pool = t == 0 ? &pairPool : pairPoolOf(t);
    if (!pool)
        return nullptr;
    const bool hulls = pool->count > 0 && plainHullPair(a, b);
    if (hulls) {
        ++pairTestCounts[t].value;
        ensureCollisionData(a);
        ensureCollisionData(b);
        if (!spheresOverlap(a, b) || !hullBoxesAndCentreLineMeet(*this, a, b)) {
            leaveFirstRecordFor(*pool, a, b);
            return nullptr;
        }
    }
    return takeRecordAndTest(a, b, hulls, t);
}

// Two counted hulls with current world data whose bounding spheres meet,
// tested with the records of `pool` (thread index t's): their boxes and
// centre line, then the record. Out of line, so that the callers' common
// case (the spheres apart) needs no frame.
[[gnu::noinline]] ContactPair* CollisionManager::testPastSpheres(HardBody* a, HardBody* b,
                                                                 NodeList<ContactPair*>& pool, int t)
{
    if (!hullBoxesAndCentreLineMeet(*this, a, b)) {
        leaveFirstRecordFor(pool, a, b);
        return nullptr;
    }
    return takeRecordAndTest(a, b, true, t);
}

// A worker's pair (t != 0): the common case of two hulls with current world
// data on the worker's own pool, whose bounds are tested without the pool
// look-up and the world data checks of testOnPool; anything else takes
// testOnPool.
[[gnu::noinline]] ContactPair* CollisionManager::testOnWorkerPool(HardBody* a, HardBody* b, int t)
{
    // Index 0 is the calling thread's, whose pairs testPooledPair handles
    // itself: a worker's pool is workerPairPools[t - 1].
    assert(t != 0);
    if (t <= 0 || t > workers || t > ThreadSlots)
        return testOnPool(a, b, t);
    NodeList<ContactPair*>& pool = workerPairPools[t - 1];
    if (pool.count <= 0 || !plainHullPair(a, b) || (a->flags & b->flags & HardBody::WorldUpdate) == 0)
        return testOnPool(a, b, t);
    // Past the spheres (about a quarter of the candidates) out of line, so
    // that the common case needs no frame.
    ++pairTestCounts[t].value;
    if (spheresOverlap(a, b))
        return testPastSpheres(a, b, pool, t);
    leaveFirstRecordFor(pool, a, b);
    return nullptr;
}

inline ContactPair* CollisionManager::testCallingThreadPair(HardBody* a, HardBody* b)
{
    // Two hulls: the test of testPair, written out so that the bounds and
    // the centre line come first. Most such candidates fail them; their test
    // would take the pool's first record, reset it for a and b and give it
    // back to the front, which is done in place (leaveFirstRecordFor). The
    // record is taken only for the search. A freshly reset record caches no
    // direction, so hullPairMeets on it tests the centre line before its
    // search, and that test reads nothing of the record. The rare paths are
    // kept out of line (the functions above), so that the common one stays
    // small.
    if (pairPool.count <= 0 || !plainHullPair(a, b) || (a->flags & b->flags & HardBody::WorldUpdate) == 0)
        return testOnPool(a, b, 0);
    ++pairTestCounts[0].value;
    if (spheresOverlap(a, b))
        return testPastSpheres(a, b, pairPool, 0);
    leaveFirstRecordFor(pairPool, a, b);
    return nullptr;
}

ContactPair* CollisionManager::testPooledPair(HardBody* a, HardBody* b, int threadIndex)
{
    if (!a || !b)
        return nullptr;
    if (threadIndex != 0)
        return testOnWorkerPool(a, b, threadIndex);
    return testCallingThreadPair(a, b);
}

int64_t CollisionManager::getPairsTested() const
{
    int64_t tested = 0;
    for (const PerThreadCount& count : pairTestCounts)
        tested += count.value;
    return tested;
}

int64_t CollisionManager::getPairsTestedOnWorkers() const
{
    int64_t tested = 0;
    for (int i = 1; i <= ThreadSlots; ++i)
        tested += pairTestCounts[i].value;
    return tested;
}

int64_t CollisionManager::getPairAllocations() const
{
    int64_t made = 0;
    for (const PerThreadCount& count : pairAllocationCounts)
        made += count.value;
    return made;
}

void CollisionManager::resetPairsTested()
{
    for (PerThreadCount& count : pairTestCounts)
        count.value = 0;
}

int CollisionManager::testPair(HardBody* a, HardBody* b, ContactPair* pair, int threadIndex)
{
    if (!a || !b || !pair)
        return 0;
    if (threadIndex >= 0 && threadIndex <= ThreadSlots)
        ++pairTestCounts[threadIndex].value;
    resetForTest(pair, a, b);
    if (intersectBodies(a, b, pair, threadIndex) && computeContacts(a, b, pair, threadIndex))
        prepareContacts(pair);
    return pair->state;
}

// --- detection --------------------------------------------------------------------------

bool CollisionManager::detectCollisions(BodyList& dynamicBodies, BodyList& staticBodies, BodyList& sleepingBodies)
{
    traceMessage(this, "detection starts\n");
    // The calling thread's search scratch is made here, not by whichever
    // pair first needs the whole search.
    reserveSeparatingSearchScratch();
    resetPairsTested();
    bool anyHit = false;

    listDetectionCandidates(dynamicBodies, staticBodies, sleepingBodies);
    startBroadPhase();
    // The broad phase serves this detection only, however it ends.
    struct StopBroadPhase {
        CollisionManager* manager;
        ~StopBroadPhase() { manager->stopBroadPhase(); }
    } stop{this};

    // Active bodies and fragments resting on something resting.
    anyHit |= reachFromResting(activeCandidates);
    bool fragmentReached = reachFromResting(fragmentCandidates);
    anyHit |= fragmentReached;
    anyHit |= testRestingPairs();
    if (fragmentReached)
        reachWholeFractureBodies();

    // Propagation from the reached bodies outwards, one pass per stage.
    int32_t pass = 0;
    while (contactFront.count > 0) {
        ++pass;
        anyHit |= startPropagationPass();
        anyHit |= reachFromFront(activeCandidates);
        fragmentReached = reachFromFront(fragmentCandidates);
        anyHit |= fragmentReached;
        advanceContactFront(fragmentReached);
    }

    // Floating groups: bodies that touch nothing resting.
    const int32_t finalStage = pass + 1;
    anyHit |= findFloatingPairs(finalStage);
    orderFloatingPairs(finalStage);

    publishFoundPairs();
    traceMessage(this, "detection ends: %d pairs\n", contactPairs.count);
    return anyHit;
}

// --- steps shared with the threaded detection ---------------------------------------------

bool CollisionManager::sameFractureBody(const HardBody* x, const HardBody* y)
{
    return x->parent && x->parent == y->parent;
}

void CollisionManager::reachBodyFrom(HardBody* body, const HardBody* from)
{
    // Written only when they change: a body is reached by many pairs, and
    // the first line it shares with its flags is read by every test of it,
    // on any thread.
    const int32_t stage = std::max(body->getContactStage(), from->getContactStage() + 1);
    if (stage != body->getContactStage())
        body->setContactStage(stage);
    if (!body->isInContact())
        body->enableInContact();
}

void CollisionManager::startBroadPhase(uint32_t fitting, bool deferLists)
{
    broadPhaseInUse = false;
    if (allPairsSearch)
        return;
    if (!broadPhase)
        broadPhase = new BroadPhase();
    const NodeList<HardBody*>* lists[] = {&restingCandidates, &activeCandidates, &fragmentCandidates, &contactFront};
    broadPhase->build(lists, 4, fitting, deferLists);
    broadPhaseInUse = true;
}

void CollisionManager::stopBroadPhase()
{
    broadPhaseInUse = false;
}

void CollisionManager::numberForSearch(const NodeList<HardBody*>& list)
{
    BroadPhase* broad = searchGrid();
    if (!broad)
        return;
    // The resting candidates change only when the candidates are listed,
    // which a build follows: the passes that number them one after the other
    // find them numbered already unless another list came between.
    if (&list == &restingCandidates)
        broad->numberUnchangedList(list);
    else
        broad->numberList(list);
}

void CollisionManager::numberAgainForFloating()
{
    // The last pass numbered the actives for its reach from the front (or
    // another list came after) and moved none of them to the front: the
    // list is as numbered, unless the numbering was of another list.
    if (BroadPhase* broad = searchGrid())
        broad->numberUnchangedList(activeCandidates);
}

void CollisionManager::correctFoundPair(ContactPair* pair)
{
    if (!pair)
        return;
    PairCorrection correction;
    workOutCorrection(*pair, contactWorkspace, correction);
    writeCorrection(*pair, correction);
    tellCorrected(searchGrid(), pair, correction);
}

BodyNode* CollisionManager::moveToContactFront(NodeList<HardBody*>& from, BodyNode* node)
{
    HardBody* body = node->value;
    BodyNode* next = removeNode(from, node);
    contactFront.push(body);
    return next;
}

void CollisionManager::listDetectionCandidates(BodyList& dynamicBodies, BodyList& staticBodies,
                                               BodyList& sleepingBodies)
{
    foundPairs.clear();
    restingCandidates.clear();
    for (BodyList* list : {&staticBodies, &sleepingBodies}) {
        for (BodyNode* node = list->sentinel->next; node; node = node->next)
            listCandidateOrFragments(restingCandidates, node->value, 0);
    }
    activeCandidates.clear();
    fragmentCandidates.clear();
    for (BodyNode* node = dynamicBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        if (FractureBody* fracture = asFractureBody(body)) {
            listCandidateOrFragments(fragmentCandidates, fracture, -1);
            fracture->disableInContact();
            fracture->setContactStage(-1);
        } else {
            listCandidate(activeCandidates, body, -1);
        }
    }
    if (constraintCoupling) {
        moveConstraints(usedConstraints, freeConstraints);
        constraintsInUse = 0;
        pairStamp = 0;
    }
    contactFront.clear();
    newPairs.clear();
}

bool CollisionManager::reachFromResting(NodeList<HardBody*>& candidates)
{
    bool anyHit = false;
    numberForSearch(restingCandidates);
    // Every walk starts at the first resting body: its place asked once.
    BroadPhase* broad = searchGrid();
    const BodyNode* first = restingCandidates.sentinel->next;
    const EveryRestingBody every{broad, broad ? broad->numberingStamp() : 0,
                                 broad && first ? broad->loopOrderOf(first->value) : -1};
    for (BodyNode* node = candidates.sentinel->next; node;) {
        HardBody* a = node->value;
        bool hit = false;
        testNearBodies(
            a, restingCandidates.sentinel->next, every,
            [&](HardBody* b) {
                hit = true;
                reachBodyFrom(a, b);
                b->activate();
                queueFoundPair();
            });
        if (hit) {
            anyHit = true;
            node = moveToContactFront(candidates, node);
        } else {
            node = node->next;
        }
    }
    return anyHit;
}

bool CollisionManager::startPropagationPass()
{
    correctQueuedPairs();
    return testFrontPairs();
}

void CollisionManager::correctQueuedPairs()
{
    if (constraintCoupling) {
        correctNewPairs();
        newPairs.clear();
    }
}

bool CollisionManager::reachFromFront(NodeList<HardBody*>& candidates)
{
    // No candidate, no test: the numbering of an empty list would only be
    // read by searches that every later loop numbers its own list for, and
    // leaving the last one standing lets the floating groups find the
    // actives still numbered after the last pass (numberAgainForFloating).
    if (candidates.count == 0)
        return false;
    bool anyHit = false;
    numberForSearch(candidates);
    for (BodyNode* xn = contactFront.sentinel->next; xn; xn = xn->next) {
        HardBody* x = xn->value;
        testNearBodies(
            x, candidates.sentinel->next, [](HardBody*) { return true; },
            [&](HardBody* y) {
                anyHit = true;
                reachBodyFrom(y, x);
                queueFoundPair();
            });
    }
    return anyHit;
}

void CollisionManager::advanceContactFront(bool fragmentReached)
{
    contactFront.clear();
    for (NodeList<HardBody*>* candidates : {&activeCandidates, &fragmentCandidates}) {
        for (BodyNode* node = candidates->sentinel->next; node;) {
            if (node->value->isInContact())
                node = moveToContactFront(*candidates, node);
            else
                node = node->next;
        }
    }
    if (fragmentReached)
        reachWholeFractureBodies();
}

void CollisionManager::reachWholeFractureBodies()
{
    for (BodyNode* x = contactFront.sentinel->next; x; x = x->next) {
        HardBody* reached = x->value;
        if (!reached->parent)
            continue;
        for (BodyNode* f = fragmentCandidates.sentinel->next; f;) {
            if (f->value->parent == reached->parent) {
                f->value->setContactStage(reached->getContactStage());
                f = moveToContactFront(fragmentCandidates, f);
            } else {
                f = f->next;
            }
        }
    }
}

void CollisionManager::queueFoundPair()
{
    PairNode* node = foundPairs.sentinel->next;
    ContactPair* pair = node->value;
    if (constraintCoupling) {
        removeNode(foundPairs, node);
        newPairs.push(pair);
    } else {
        correctFoundPair(pair);
    }
}

bool CollisionManager::detectCollisionsSimple(BodyList& activeBodies, BodyList& movingBodies)
{
    foundPairs.clear();
    bool hit = false;
    for (BodyNode* a = activeBodies.sentinel->next; a; a = a->next) {
        HardBody* first = a->value;
        if (!first || !first->isActive())
            continue;
        for (BodyNode* b = movingBodies.sentinel->next; b; b = b->next) {
            HardBody* second = b->value;
            if (!second || second == first || !second->hasMoved() || testBodyPair(first, second) == 0)
                continue;
            hit = true;
            ContactPair* pair = foundPairs.sentinel->next->value;
            // Prepared contacts hold their points in the frame of bodyA; the
            // normal points from bodyB towards bodyA.
            const RBDynamics& at = pair->bodyA->getDyn();
            const Mgc::MgcVector3 point = at.rotation * pair->localPointA[0] + at.position;
            if (applyPointImpulse(pair->bodyA, pair->bodyB, point, pair->normal[0], 1.0, 0, false))
                correctPenetration(pair);
        }
    }
    publishFoundPairs();
    return hit;
}

void CollisionManager::publishFoundPairs()
{
    // Pairs still listed from an earlier detection (releasePairs not called
    // in between) go back to the pool rather than being dropped.
    returnPairsToPool(contactPairs);
    for (PairNode* node = foundPairs.sentinel->next; node; node = node->next)
        contactPairs.push(node->value);
    foundPairs.clear();
    if (constraintCoupling)
        moveConstraints(usedConstraints, freeConstraints);
    usedConstraints.clear();
    constraintsInUse = 0;
}

// --- constraint records of the queued pairs ----------------------------------------------

namespace {
// Bodies moved by the corrections of one loop of correctNewPairs (the
// places are unused), kept from loop to loop on the thread that runs it.
using MovedBodies = PointerPlaces<HardBody>;

MovedBodies& movedBodiesOfThread()
{
    thread_local MovedBodies moved;
    return moved;
}
}  // namespace

int CollisionManager::correctNewPairs()
{
    attachConstraints();
    const int32_t ahead = buildConstraintsWorkingOutAhead(*this);
    // The bodies the loop has moved so far. Between the workers' readings
    // and the loop nothing writes a read field of a body (the records' build
    // beside them writes only flags and world data outside the readings),
    // and in the loop only the corrections do, moving the bodies they name:
    // the readings of a body the loop has not moved hold without being
    // compared, which spares the calling thread the lines the workers wrote
    // them in. Each correction moves at most two bodies.
    MovedBodies& moved = movedBodiesOfThread();
    const bool tracked = ahead > 0 && moved.reset(2 * size_t(newPairs.count));
    auto unmoved = [&](const ContactPair* pair) {
        return tracked && moved.find(pair->bodyA) == MovedBodies::kNone &&
               moved.find(pair->bodyB) == MovedBodies::kNone;
    };
    auto noteMoved = [&](const PairCorrection& correction) {
        if (tracked && correction.reach == PairCorrection::Moves) {
            moved.insert(correction.movedA, 0);
            moved.insert(correction.movedB, 0);
        }
    };
    int32_t i = 0;
    for (PairNode* node = newPairs.sentinel->next; node; node = node->next, ++i) {
        ContactPair* pair = node->value;
        const CorrectionAhead* worked = i < ahead ? &correctionsAhead[size_t(i)] : nullptr;
        if (worked && worked->workedOut && (unmoved(pair) || readingsHold(*worked))) {
            assert(worked->pair == pair);
            writeCorrection(*pair, worked->correction);
            noteMoved(worked->correction);
            tellCorrected(searchGrid(), pair, worked->correction);
            ++correctionsWrittenAhead;
        } else {
            // correctFoundPair, with the correction at hand to note the
            // bodies it moves.
            PairCorrection correction;
            workOutCorrection(*pair, contactWorkspace, correction);
            writeCorrection(*pair, correction);
            noteMoved(correction);
            tellCorrected(searchGrid(), pair, correction);
            if (worked && worked->workedOut)
                ++correctionsRedone;
        }
        pair->stamp = pairStamp;
        foundPairs.push(pair);
    }
    return pairStamp++;
}

// --- corrections worked out ahead -------------------------------------------------------
//
// The corrections of newPairs are made one after the other, and each may
// move the bodies of the later ones. What a correction writes is a function
// of its pair and of the parts of its two bodies' states it reads (their
// poses, inverse masses and inertias, stages and the static and active
// bits), computed the same way on any thread and in any workspace. So every
// correction is worked out on the workers from the states before the loop,
// together with those parts of the states; the serial loop then writes a
// correction worked out ahead only when its bodies still hold exactly those
// bits, which is when the serial correction would read the same inputs and
// work out the same values. Any other pair (its body moved by an earlier
// correction of the loop, or not worked out) is corrected in the loop as
// before. The writes, and the broad phase's refits, stay in list order.
//
// Fragments are left to the loop: their correction moves the fracture body,
// whose state is not read from the pair's bodies.

namespace {
// Fewest queued pairs worth forking for, and fewest pairs per thread (a
// correction is a small least-squares solve, a few microseconds).
constexpr int32_t kCorrectionsAheadMinimum = 8;
constexpr int32_t kCorrectionsPerThread = 4;
constexpr uint32_t kReadFlags = HardBody::Static | HardBody::Active;

template <class T>
bool sameBits(const T& x, const T& y)
{
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

void readBody(const HardBody* body, CollisionManager::CorrectionAhead::BodyReading& reading)
{
    reading.position = body->dyn.position;
    reading.rotation = body->dyn.rotation;
    reading.invWorldInertia = body->dyn.invWorldInertia;
    reading.invMass = body->dyn.invMass;
    reading.contactStage = body->contactStage;
    reading.flags = body->flags & kReadFlags;
}

// A reading is compared as a whole: it must hold no padding, whose bits
// are not the fields'.
using BodyReading = CollisionManager::CorrectionAhead::BodyReading;
static_assert(sizeof(BodyReading) == sizeof(BodyReading::position) + sizeof(BodyReading::rotation) +
                                         sizeof(BodyReading::invWorldInertia) + sizeof(BodyReading::invMass) +
                                         sizeof(BodyReading::contactStage) + sizeof(BodyReading::flags),
              "a body reading holds padding");

bool stillReads(const HardBody* body, const BodyReading& reading)
{
    BodyReading now;
    readBody(body, now);
    return sameBits(now, reading);
}
}  // namespace

void CollisionManager::takeReadings(CorrectionAhead& worked)
{
    readBody(worked.pair->bodyA, worked.readings[0]);
    readBody(worked.pair->bodyB, worked.readings[1]);
}

void CollisionManager::releaseCorrectionsAhead()
{
    correctionsAhead.clear();
    correctionsAhead.shrink_to_fit();
}

bool CollisionManager::readingsHold(const CorrectionAhead& worked)
{
    const ContactPair* pair = worked.pair;
    return stillReads(pair->bodyA, worked.readings[0]) && stillReads(pair->bodyB, worked.readings[1]);
}

namespace {
// workOutCorrectionsAhead with `first` run once on the calling thread: beside
// the workers' ranges when it forks (runRangesAfter: `first` must then write
// nothing the corrections read), before returning otherwise.
template <class First>
int32_t workOutAheadAfter(CollisionManager& m, First first)
{
    const int inUse = threadedResolution::workersForSetting(m);
    if (inUse < 1 || m.newPairs.count < kCorrectionsAheadMinimum) {
        first();
        return 0;
    }
    std::vector<CollisionManager::CorrectionAhead>& correctionsAhead = m.correctionsAhead;
    const int32_t count = m.newPairs.count;
    try {
        if (correctionsAhead.size() < size_t(count))
            correctionsAhead.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        // The loop corrects every pair itself.
        first();
        return 0;
    }
    int32_t i = 0;
    for (PairNode* node = m.newPairs.sentinel->next; node && i < count; node = node->next, ++i) {
        correctionsAhead[size_t(i)].pair = node->value;
        correctionsAhead[size_t(i)].workedOut = false;
    }
    auto workOut = [&m, &correctionsAhead](int32_t begin, int32_t end, int threadIndex) {
        ContactWorkspace* workspace = m.workspaceOfThread(threadIndex);
        if (!workspace)
            return;
        for (int32_t k = begin; k < end; ++k) {
            CollisionManager::CorrectionAhead& worked = correctionsAhead[size_t(k)];
            const ContactPair* pair = worked.pair;
            if (!pair->bodyA || !pair->bodyB || pair->bodyA->parent || pair->bodyB->parent)
                continue;
            CollisionManager::takeReadings(worked);
            try {
                CollisionManager::workOutCorrection(*pair, workspace, worked.correction);
                worked.workedOut = true;
            } catch (...) {
                // Left to the loop, which meets the failure in its place.
            }
        }
    };
    try {
        runRangesAfter(m.workerPool, inUse, i, kCorrectionsPerThread, first, workOut);
    } catch (...) {
        // Whatever the fork failed at, the loop corrects every pair itself
        // (`first` has run: nothing it calls throws).
        for (int32_t k = 0; k < i; ++k)
            correctionsAhead[size_t(k)].workedOut = false;
    }
    return i;
}

// How much of buildContactConstraints can run beside the workers that work
// out the corrections, and what it would write there that they read, done
// first. The build reads the pairs and the states of their bodies, as the
// corrections do, and writes constraint records, their lists and two things
// of the bodies: the InContact flag of every body it gives a record (a bit of
// the flags word the corrections read, though not of their readings) and,
// through the support's world mesh, the world data of a support whose data
// are stale. Both depend only on what the build reads, so they are written
// here first, in the build's order, and the build then finds them written.
// That order is the build's only where it does not stop, and it stops at
// the first record it cannot have: beside the workers go only the first
// records of the build that the free list holds, each with its points (a
// record the build takes there is one of as many first ones of the list, or
// one it gave back after a merge, which it built). Returns how many of the
// build's visits (RecordBuild) may run beside the workers: 0 for none.
int32_t prepareBuildBesideWorkers(CollisionManager& m)
{
    if (m.newPairs.count < kCorrectionsAheadMinimum || threadedResolution::workersForSetting(m) < 1)
        return 0;
    // The free records in order beside the build's visits, as far as they
    // have their points.
    const ConstraintNode* freeNode = m.freeConstraints.sentinel->next;
    int32_t prepared = 0;
    forEachRecordBody(m.newPairs, [&prepared, &freeNode](ContactPair* pair, HardBody* body) {
        if (!freeNode || !freeNode->value->supportLocalPoints || !freeNode->value->ownLocalPoints)
            return false;
        freeNode = freeNode->next;
        ++prepared;
        body->enableInContact();
        if (pair->count > 0)
            (body == pair->bodyA ? pair->bodyB : pair->bodyA)->getWorldMesh();
        return true;
    });
    return prepared;
}

int32_t buildConstraintsWorkingOutAhead(CollisionManager& m)
{
    const int32_t beside = prepareBuildBesideWorkers(m);
    if (beside == 0) {
        m.buildContactConstraints();
        return m.workOutCorrectionsAhead();
    }
    // The rest of the build after the join, where the serial build would
    // have gone on: the workers' readings do not read what it writes.
    RecordBuild build(m);
    const int32_t ahead = workOutAheadAfter(m, [&build, beside] { build.run(beside); });
    build.run(INT32_MAX);
    return ahead;
}
}  // namespace

int32_t CollisionManager::workOutCorrectionsAhead()
{
    return workOutAheadAfter(*this, [] {});
}

// --- cracker bodies ---------------------------------------------------------------------------

#if !ZYK_OLDER_LINE
int CollisionManager::detectCrackerContacts(BodyList& crackerBodies, BodyList& dynamicBodies, BodyList& staticBodies)
{
    if (crackerBodies.count == 0)
        return 0;
    crackerPairs.clear();
    activeCandidates.clear();
    fragmentCandidates.clear();

    // Every moving body (fracture bodies by their fragments), and the
    // fragments of static fracture bodies; other static bodies cannot be
    // struck.
    auto listStrikable = [this](HardBody* body) {
        if (FractureBody* fracture = asFractureBody(body)) {
            for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody())
                activeCandidates.push(fragment);
        } else {
            activeCandidates.push(body);
        }
    };
    for (BodyNode* node = dynamicBodies.sentinel->next; node; node = node->next)
        listStrikable(node->value);
    for (BodyNode* node = staticBodies.sentinel->next; node; node = node->next) {
        if (asFractureBody(node->value))
            listStrikable(node->value);
    }

    int found = 0;
    for (BodyNode* kn = crackerBodies.sentinel->next; kn; kn = kn->next) {
        HardBody* cracker = kn->value;
        for (BodyNode* xn = activeCandidates.sentinel->next; xn; xn = xn->next) {
            HardBody* struck = xn->value;
            ContactPair* pair = allocPair(0);
            if (!pair)
                break;
            resetForTest(pair, struck, cracker);
            if (!intersectBodies(struck, cracker, pair, 0) || !computeContacts(struck, cracker, pair, 0)) {
                freePair(pair, 0);
                continue;
            }
            prepareContacts(pair);
            if (crackerPairs.push(pair))
                found = 1;
            else
                freePair(pair, 0);
        }
    }
    return found;
}
#endif
