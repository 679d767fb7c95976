// Threaded pair detection: the passes of the serial detection
// (CollisionManagerDetect.cpp) with the pair tests of their large loops
// shared among the calling thread and the workers, so that the threaded
// detection keeps exactly the pairs, contacts and list order of the serial
// one.
//
// Two facts make that need care. The narrow phase is not symmetric in its
// two bodies (a barely touching pair may overlap as (a, b) and not as
// (b, a)), and a correction moves a body between two of its tests, so which
// pairs touch depends on the argument order of every test and on the
// corrections made before it. Hence:
// - every test is the serial one, with the serial argument order;
// - a shared loop is split by the body whose state its tests may change
//   (the mover of the first pass, the reached body of a propagation pass,
//   the second body of the floating groups), so that each such body is
//   tested by one thread only, in the serial order, on the poses the serial
//   run would see;
// - the movers are tested against resting bodies that are not static on
//   every thread with the energy stores held (HeldEnergyStores), and the
//   calling thread makes the stores at the merge: nothing moves a body
//   during the loop, so every store of the serial run wrote the value
//   stored there;
// - the hits are merged after the join in the serial loop order, and every
//   list and body flag is written only then, on the calling thread.
// The resting bodies against each other make their tests ahead on every
// thread and take them in the serial order up to the loop's first
// correction (CollisionManagerRestingPairs.cpp). The smaller loops (the
// front against itself, and every loop whose second body is a fragment of a
// moving fracture body, since a correction there moves the whole fracture
// body) run on the calling thread as in the serial detection.
//
// Without constraint coupling the first pass and the front against the
// active candidates run on the calling thread too. There each hit is
// corrected as soon as it is found, before the next test: the correction
// moves the front body of a propagation pass, which the later tests of every
// candidate read, and marks the collision data of both bodies stale, so
// that whether a resting body or a front body ends the pass with fresh data
// depends on which comes last of the corrections and the tests of every
// thread; the resting body is also activated (its data refreshed) before its
// correction. Only the serial order gives the serial poses and flags. The
// floating groups correct nothing until all their pairs are found, and stay
// shared.
//
// Before each fork the collision data of every body that several threads
// of the loop may read are brought up to date, so that the workers only read
// the bodies they do not own.
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <new>
#include <tuple>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerEarlyRefreshes.h"
#include "engine/collision/HeldEnergyStores.h"
#include "engine/collision/NodeListPool.h"
#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/collision/ThreadedNearLists.h"
#include "engine/collision/ThreadedFrontPairs.h"
#include "engine/collision/ThreadedHeldCandidates.h"
#include "engine/collision/ThreadedRestingPairs.h"
#include "engine/collision/ThreadedSharedLoop.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/RangeFork.h"
#include "engine/threads/WorkerPool.h"

namespace {
using namespace threadedDetection;
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// The calling thread and at most 31 workers.
constexpr int MaxParts = kMaxWorkerThreads + 1;
// Fewest bodies worth a thread of their own when the collision data of the
// candidates are refreshed (a refresh is short).
constexpr int32_t kRefreshesPerThread = 64;
// Fewest lists worth a thread of their own when the broad phase's kept
// neighbour lists are found. A list is a walk of a few grid cells, about a
// microsecond; a falling pile of 1,000 boxes needs some forty a detection
// (the bodies that left their grid boxes), which eight lists a thread
// spread over five threads.
constexpr int32_t kNeighbourListsPerThread = 8;
// Moving candidates asked in one item of that fork, whether they need a list
// (a look-up each, most of them in order).
constexpr int32_t kCandidatesAskedPerItem = 16;
// Fewest moving candidates for which that fork is made even when few lists
// are pending: the asks then spread over several threads (the workers are
// still watching for work: the fork of the refreshes came just before).
constexpr int32_t kCandidatesAskedForAFork = 8 * kCandidatesAskedPerItem;
// Fewest candidates near the contact front for which a pass's reach from the
// front is shared with the workers: each tests a candidate against the front
// bodies near it, about two rows of the front against itself, and on the
// 1,000-box pile a sixth of the passes have fewer, whose tests cost about as
// much as the fork and join that would share them.
constexpr int32_t kBusyCandidatesForAFork = 32;
// The loops over the active candidates whose homes are sized by what their
// items cost: on a pile, the movers' tests sit mostly in the bodies last in
// the list (on a landing pile of 1,000 boxes, the last seventh of the
// actives took about two thirds of the movers' time), the floating groups'
// in the later ones (an active is tested against those before it), and a
// pass's front meets the candidates near it. Each kind keeps homes of its
// own: their costs lie in different bodies.
enum CostedLoop { MoversCost, FrontAgainstActiveCost, FloatingCost };
static_assert(FloatingCost + 1 == kCostedLoops, "every costed loop has its costs");

// A shared loop that tests each body of `owned` against every body of
// `others`, split by owned body: the body a hit reaches and whose stage it
// raises. The movers of the first pass (owned, against the resting bodies)
// come first in their tests; the candidates of a propagation pass (owned,
// against the front) come second. Only with constraint coupling: no hit is
// corrected before the join.
class ReachLoop : public SharedLoop {
public:
    enum class Side { OwnedFirst, OwnedSecond };

    ReachLoop(CollisionManager& manager_, const std::vector<HardBody*>& owned_, const std::vector<HardBody*>& others_,
              const NearLists& near_, Side side_, int parts)
        : manager(manager_), owned(owned_), others(others_), near(near_), side(side_)
    {
        setItems(int32_t(owned.size()), parts);
    }

    // The movers' pairs are prepared with the energy stores held.
    void item(int32_t i, int index, LoopPart& out) const override
    {
        if (side != Side::OwnedFirst) {
            testOwned(i, index, out);
            return;
        }
        HeldEnergyStores held;
        testOwned(i, index, out);
    }

    // Tests owned body i against the others near it (NearLists). A hit's
    // row and column are those of the serial loop: (owned, other) for the
    // movers, (front body, candidate) for a propagation pass.
    void testOwned(int32_t i, int index, LoopPart& out) const
    {
        near.walk(i, 0, int32_t(others.size()), out.near, [&](int32_t j) {
            test(i, j, index, out);
            return true;
        });
    }

private:
    // One test of owned body i with other j in the serial argument order;
    // a kept pair is recorded with its place in the serial loop.
    void test(int32_t i, int32_t j, int index, LoopPart& out) const
    {
        HardBody* body = owned[size_t(i)];
        HardBody* other = others[size_t(j)];
        const bool first = side == Side::OwnedFirst;
        ContactPair* pair =
            first ? tryPair(manager, early, body, other, index) : tryPair(manager, early, other, body, index);
        if (!pair)
            return;
        CollisionManager::reachBodyFrom(body, other);
        out.keep(manager, index, first ? LoopHit{0, i, j, pair} : LoopHit{0, j, i, pair});
    }

    CollisionManager& manager;
    const std::vector<HardBody*>& owned;
    const std::vector<HardBody*>& others;
    const NearLists& near;
    const Side side;
};

// The floating groups' three loops (active against active, fragment against
// fragment, active against fragment; loops 0, 1, 2), each split by its
// second body. The broad phase numbers one list at a time, so the loops
// against the actives (0 and 2: items are the actives, then the fragments)
// and the loop within the fragments (1) are shared one after the other.
// Nothing is corrected here: the hits are only gathered.
class FloatingLoop : public SharedLoop {
public:
    // Against the actives: nearActives lists the actives near each active,
    // activesNearFragments the actives near each fragment.
    FloatingLoop(CollisionManager& manager_, const std::vector<HardBody*>& actives_,
                 const std::vector<HardBody*>& fragments_, const NearLists& nearActives_,
                 const NearLists& activesNearFragments_, int parts)
        : manager(manager_), actives(actives_), fragments(fragments_), nearActives(&nearActives_),
          activesNearFragments(&activesNearFragments_)
    {
        setItems(int32_t(actives.size() + fragments.size()), parts);
    }

    // Within the fragments: nearFragments lists the fragments near each
    // fragment.
    FloatingLoop(CollisionManager& manager_, const std::vector<HardBody*>& actives_,
                 const std::vector<HardBody*>& fragments_, const NearLists& nearFragments_, int parts)
        : manager(manager_), actives(actives_), fragments(fragments_), nearFragments(&nearFragments_)
    {
        setItems(int32_t(fragments.size()), parts);
    }

    void item(int32_t i, int index, LoopPart& out) const override
    {
        const int32_t activeCount = int32_t(actives.size());
        if (nearFragments) {
            HardBody* y = fragments[size_t(i)];
            nearFragments->walk(i, 0, i, out.near, [&](int32_t r) {
                if (!CollisionManager::sameFractureBody(fragments[size_t(r)], y))
                    test(1, r, i, fragments[size_t(r)], y, index, out);
                return true;
            });
        } else if (i < activeCount) {
            nearActives->walk(i, 0, i, out.near, [&](int32_t r) {
                test(0, r, i, actives[size_t(r)], actives[size_t(i)], index, out);
                return true;
            });
        } else {
            const int32_t c = i - activeCount;
            activesNearFragments->walk(c, 0, activeCount, out.near, [&](int32_t r) {
                test(2, r, c, actives[size_t(r)], fragments[size_t(c)], index, out);
                return true;
            });
        }
    }

private:
    void test(int loop, int32_t r, int32_t c, HardBody* x, HardBody* y, int index, LoopPart& out) const
    {
        if (ContactPair* pair = tryPair(manager, early, x, y, index))
            out.keep(manager, index, {loop, r, c, pair});
    }

    CollisionManager& manager;
    const std::vector<HardBody*>& actives;
    const std::vector<HardBody*>& fragments;
    const NearLists* nearActives = nullptr;
    const NearLists* activesNearFragments = nullptr;
    const NearLists* nearFragments = nullptr;
};

}  // namespace

// What the threaded detections of a manager keep from one detection to the
// next, so that they allocate nothing once it has grown to the scene: the
// two body lists of the loop in hand, each part's output, the hits in
// serial order and the movers reached.
struct ThreadedDetectionScratch {
    // Where the kept neighbour list of a moving candidate was found: the
    // output of thread `part`, [start, start + count) of its neighbours
    // (part -1: the body needs none).
    struct FoundList {
        int part;
        int32_t start;
        int32_t count;
    };

    std::vector<HardBody*> first;
    std::vector<HardBody*> second;
    LoopPart outputs[MaxParts];
    std::vector<LoopHit> hits;
    std::vector<char> reached;
    // The active candidates, held from the movers' pass on while constraint
    // coupling is on (the shared reach loops are the only ones that reach
    // them then).
    HeldCandidates candidates;
    std::vector<HardBody*> moving;  // the moving candidates that need a list (asked first)
    std::vector<FoundList> foundLists;
    // Kept neighbour lists found so far, and of them by the workers.
    int64_t listsFound = 0;
    int64_t listsFoundOnWorkers = 0;
    // Lists the broad phase's build left pending found so far, and of them
    // by the workers (counted in listsFound too).
    int64_t pendingFound = 0;
    int64_t pendingFoundOnWorkers = 0;
    // Moving candidates asked on the threads whether they need a list, and
    // of them by the workers.
    int64_t candidatesAsked = 0;
    int64_t candidatesAskedOnWorkers = 0;
    // Broad-phase boxes taken with the refreshes, and of them by the workers.
    int64_t boxesFitted = 0;
    int64_t boxesFittedOnWorkers = 0;
    NearLists near[3];
    threadedDetection::RestingPairsScratch resting;
    threadedDetection::RestingPairsScratch front;  // the front against itself
    CollisionManagerEarlyRefreshes early;
    std::vector<int32_t> handedOut;  // a loop's items grouped by home
    // The homes of the costed loops (CostedLoop), sized by the time spent on
    // each home in the last detections.
    HomeShares loopShares[kCostedLoops];
};

void CollisionManager::releaseDetectionScratch()
{
    delete detectionScratch;
    detectionScratch = nullptr;
    broadPhaseInUse = false;
    delete broadPhase;
    broadPhase = nullptr;
    releaseCorrectionsAhead();
}

namespace {
// One threaded detection; the caller finishes the result lists.
class ThreadedDetection {
public:
    ThreadedDetection(CollisionManager& manager_, WorkerPool& pool_, int workers_, ThreadedDetectionScratch& scratch_)
        : m(manager_), pool(pool_), workers(workers_), parts(workers_ + 1), scratch(scratch_), outputs(scratch_.outputs)
    {}

    // Everything up to the ordered foundPairs; true when any pair was kept.
    bool run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
             CollisionManager::BodyList& sleepingBodies);
    // After a failure: every pair record still held goes back to pairPool.
    void abandon();

private:
    // The movers against the resting bodies, and a propagation pass's front
    // against the active candidates, shared: with constraint coupling only.
    void activeMovers();
    void frontAgainstActive();
    // advanceContactFront; while the candidates are held (the pass's reach
    // from the front was the shared loop), the actives it reached are those
    // in contact.
    void advanceFront(bool fragmentReached);
    void propagate();
    void floatingGroups();
    // Brings the collision data of every candidate up to date, split over
    // the threads: the loops' own refreshes then find most bodies done.
    // Each thread also takes the broad-phase boxes of the bodies it
    // refreshed, for the build that follows; the build's number (0: none).
    // The calling thread hands out the pair records meanwhile.
    uint32_t refreshCandidates();
    // Brings the collision data of the bodies up to date, so that the loop
    // that follows only reads the bodies it does not own, noting those
    // refreshed from stale data. (Most are up to date already: a fork would
    // cost more than the work.)
    void refresh(const std::vector<HardBody*>& bodies);
    // Runs the shared reach loop on the calling thread and up to `helpers`
    // workers.
    void runReachLoop(ReachLoop& loop, int helpers);
    // Right after the build: the lists the build left pending (of the
    // bodies that left their grid boxes), then the broad phase's kept
    // neighbour list of every moving candidate that has none, made as a
    // serial search makes it. The loops' searches (read-only on the workers)
    // then read the lists rather than walk the grid, in this detection and
    // while the bodies stay inside their lists' boxes.
    void keepNeighbourLists();
    // A kept pair of a reach loop joins newPairs (coupling on) or
    // foundPairs.
    void keepReachHit(ContactPair* pair);
    // Every hit of the parts, in the serial loop order (scratch.hits); the
    // parts are emptied.
    const std::vector<LoopHit>& collectHits();
    // Gives every part room for `hitCount` hits and the longest search any
    // part made. Which thread runs which share
    // changes from run to run, so a part keeps room for what any part
    // needed: a steady scene then allocates nothing whichever thread meets
    // its largest share.
    void evenOutRoom(std::size_t hitCount);
    CollisionManagerEarlyRefreshes& early() { return scratch.early; }
    // What a loop's tests tell that they met: null when nothing waits.
    CollisionManagerEarlyRefreshes* waitingToBeMet() { return scratch.early.anyWaiting() ? &scratch.early : nullptr; }
    // Whether the loops have homes: the refreshes split the actives as the
    // step's per-body work splits the dynamic bodies.
    bool loopsHaveHomes() const { return candidateSplit.firstCount > 0; }
    // The homes of a loop over the `count` active candidates left: the
    // threads that refreshed them (those left split as all of them were).
    LoopHomes activeHomes(int32_t count) const { return {0, count, 0, candidateSplit.firstThreads}; }
    // The same for a loop of the costed kind `kind` (CostedLoop), over as
    // many threads, with the homes sized by the time the threads spent on
    // each home of that loop in the last detections (equal the first time).
    LoopHomes activeHomes(int32_t count, int kind) const
    {
        const HomeShares& shares = scratch.loopShares[kind];
        const int threads = candidateSplit.firstThreads;
        return {0, count, 0, threads, shares.fits(threads) ? &shares : nullptr, kind};
    }
    // After the loops: the homes of each costed loop sized for its next run
    // by the time its threads spent on each home (LoopPart::homeCost).
    void sizeNextHomes();
    // The same for the items from `begin` on of a loop over bodies of the
    // refreshes' second list (the resting bodies, then the fragments),
    // `count` of them, split as that list was.
    LoopHomes laterHomes(int32_t begin, int32_t count) const
    {
        return {begin, count, candidateSplit.secondFirst, candidateSplit.secondThreads};
    }

    CollisionManager& m;
    WorkerPool& pool;
    const int workers;
    const int parts;
    bool anyHit = false;
    int32_t pass = 0;
    // How refreshCandidates split the candidates over the threads: the
    // actives as the step's per-body work splits the dynamic bodies (so
    // that each thread refreshes the bodies it integrated), then the
    // resting bodies and the fragments.
    TwoListSplit candidateSplit;
    ThreadedDetectionScratch& scratch;
    LoopPart* outputs;
};

const std::vector<LoopHit>& ThreadedDetection::collectHits()
{
    std::vector<LoopHit>& hits = scratch.hits;
    hits.clear();
    for (int p = 0; p < parts; ++p) {
        hits.insert(hits.end(), outputs[p].hits.begin(), outputs[p].hits.end());
        outputs[p].hits.clear();
    }
    evenOutRoom(hits.size());
    // No two hits share a place in the serial loop, so an unstable sort
    // (which needs no buffer) gives the serial order.
    std::sort(hits.begin(), hits.end(), inSerialOrder);
    return hits;
}

void ThreadedDetection::evenOutRoom(std::size_t hitCount)
{
    std::size_t nearRoom = 0;
    for (int p = 0; p < parts; ++p)
        nearRoom = std::max(nearRoom, outputs[p].near.capacity());
    for (int p = 0; p < parts; ++p) {
        outputs[p].hits.reserve(hitCount);
        outputs[p].near.reserve(nearRoom);
    }
}

uint32_t ThreadedDetection::refreshCandidates()
{
    // A refresh depends on the body's pose alone, and a pose that changes
    // later (a correction) marks the data stale again, so refreshing early
    // gives what the loops would refresh; the bodies refreshed from stale
    // data are noted, so that those no test meets end with the flags of the
    // serial run (CollisionManagerEarlyRefreshes). The lists hold each body
    // once.
    std::vector<HardBody*>& bodies = scratch.first;
    bodies.clear();
    for (const NodeList<HardBody*>* list : {&m.activeCandidates, &m.restingCandidates, &m.fragmentCandidates}) {
        for (const BodyNode* node = list->sentinel->next; node; node = node->next)
            bodies.push_back(node->value);
    }
    // The build of the broad phase takes each body's box from the body
    // alone, and nothing changes a body between its refresh here and the
    // build: the box taken once the thread has refreshed its range (by
    // groups, whose look-ups overlap), by the same thread, is the box the
    // build would take. Each body has a slot of its own.
    BroadPhase* broad = m.allPairsSearch ? nullptr : m.broadPhase;
    const uint32_t fitting = broad ? broad->beginFitting() : 0;
    for (int p = 0; p < parts; ++p) {
        outputs[p].boxesFitted = 0;
        outputs[p].refreshedFromStale = 0;
    }
    scratch.early.prepareCandidatePlaces(bodies);
    // Each thread refreshes first the actives it integrated (the dynamic
    // bodies, but for the fracture bodies, in the dynamic list's order),
    // whose states it wrote last; the loops that test them then hand each
    // thread first the bodies it refreshed.
    candidateSplit = splitTwoLists(&pool, workers, int32_t(bodies.size()), kRefreshesPerThread,
                                   m.activeCandidates.count, kStepBodiesPerThread);
    // Handing out the pair records touches only the manager's pair pools
    // and their counts, which nothing reads before the loops that test
    // pairs, and the refreshes touch none of them: the calling thread hands
    // them out while the workers take the refreshes.
    m.planPairRecords(candidateSplit.threads);
    runRangesAfter(
        &pool, candidateSplit, [&] { m.distributePairRecords(); },
        [&](int32_t begin, int32_t end, int threadIndex) {
            m.makePlannedPairRecords(threadIndex);
            int64_t fitted = 0;
            int64_t fromStale = 0;
            for (int32_t i = begin; i < end; ++i) {
                if (CollisionManagerEarlyRefreshes::refreshAtPlace(bodies[size_t(i)], i))
                    ++fromStale;
            }
            if (broad)
                fitted += broad->fitBoxes(bodies.data() + begin, end - begin, fitting);
            outputs[threadIndex].boxesFitted += fitted;
            outputs[threadIndex].refreshedFromStale += fromStale;
        });
    m.takeMadePairRecords();
    int64_t fromStale = 0;
    for (int p = 0; p < parts; ++p)
        fromStale += outputs[p].refreshedFromStale;
    scratch.early.notePlaced(size_t(fromStale));
    for (int p = 0; p < parts; ++p) {
        scratch.boxesFitted += outputs[p].boxesFitted;
        scratch.boxesFittedOnWorkers += p > 0 ? outputs[p].boxesFitted : 0;
    }
    return fitting;
}

void ThreadedDetection::refresh(const std::vector<HardBody*>& bodies)
{
    for (HardBody* body : bodies)
        scratch.early.refresh(body);
}

void ThreadedDetection::runReachLoop(ReachLoop& loop, int helpers)
{
    loop.outputs = outputs;
    loop.early = waitingToBeMet();
    runShared(pool, helpers, loop);
}

void ThreadedDetection::keepNeighbourLists()
{
    BroadPhase* broad = m.searchGrid();
    if (!broad)
        return;
    // The lists are found on every thread (reading the grid, which nothing
    // changes meanwhile), then kept: first the pending ones in build order,
    // each body joining the lists kept from before the build that it now
    // meets, then those of the moving candidates in candidate order, so that
    // the broad phase keeps lists of the bodies the build and a walk of the
    // candidates one by one list. (A pending body needs no other list.)
    const int32_t pending = broad->pendingCount();
    std::vector<HardBody*>& bodies = scratch.moving;
    bodies.clear();
    // When the pending lists alone make the fork worth its threads, or the
    // moving candidates are many, every moving candidate is an item of it
    // too, and the thread that takes one asks whether it needs a list (a
    // look-up in the build's lists, which the calling thread would
    // otherwise make for every candidate first).
    // The candidates stand in refreshCandidates' snapshot, which nothing has
    // changed since: the actives, the resting bodies, then the fragments.
    const std::vector<HardBody*>& candidates = scratch.first;
    const int32_t actives = m.activeCandidates.count;
    const int32_t resting = m.restingCandidates.count;
    const int32_t fragments = m.fragmentCandidates.count;
    const bool askOnThreads = (pending >= 2 * kNeighbourListsPerThread ||
                               actives + fragments >= kCandidatesAskedForAFork) &&
                              candidates.size() == size_t(actives) + size_t(resting) + size_t(fragments);
    int32_t moving = 0;
    if (askOnThreads) {
        moving = actives + fragments;
    } else {
        size_t cursor = 0;
        for (const NodeList<HardBody*>* list : {&m.activeCandidates, &m.fragmentCandidates}) {
            for (const BodyNode* node = list->sentinel->next; node; node = node->next) {
                if (broad->needsNeighbours(node->value, cursor))
                    bodies.push_back(node->value);
            }
        }
        moving = int32_t(bodies.size());
    }
    // Moving candidate k: the k-th needing a list, or the k-th of the
    // actives and fragments when the threads ask. The build listed the
    // resting bodies first, then the actives and the fragments, so that the
    // candidate k asked stands at place resting + k of its lists.
    auto movingAt = [&](int32_t k) {
        if (!askOnThreads)
            return bodies[size_t(k)];
        return candidates[size_t(k < actives ? k : k + resting)];
    };
    // The lists found: the pending ones at [0, pending), those of the
    // moving candidates after them. The items of the fork: the moving
    // candidates in blocks (a block asked is about as long as one list
    // found), then the pending lists, so that the threads that do their own
    // ranges each get lists to find.
    const int32_t block = askOnThreads ? kCandidatesAskedPerItem : 1;
    const int32_t blocks = (moving + block - 1) / block;
    std::vector<ThreadedDetectionScratch::FoundList>& lists = scratch.foundLists;
    lists.resize(size_t(pending) + size_t(moving));
    for (int p = 0; p < parts; ++p) {
        outputs[p].neighbours.clear();
        outputs[p].listsFound = 0;
        outputs[p].pendingFound = 0;
        outputs[p].candidatesAsked = 0;
    }
    const BroadPhase& grid = *broad;
    auto find = [&](int32_t i, LoopPart& out, int threadIndex, size_t& cursor) {
        ThreadedDetectionScratch::FoundList& list = lists[size_t(i)];
        list = {-1, 0, 0};
        if (i < pending) {
            if (!grid.findPending(i, out.found))
                return;
        } else {
            HardBody* body = movingAt(i - pending);
            out.candidatesAsked += askOnThreads ? 1 : 0;
            if (askOnThreads && !grid.needsNeighbours(body, cursor))
                return;
            if (!grid.findNeighbours(body, out.found))
                return;
        }
        list = {threadIndex, int32_t(out.neighbours.size()), int32_t(out.found.size())};
        ++out.listsFound;
        out.pendingFound += i < pending ? 1 : 0;
        out.neighbours.insert(out.neighbours.end(), out.found.begin(), out.found.end());
    };
    runRanges(&pool, workers, blocks + pending, kNeighbourListsPerThread,
              [&](int32_t begin, int32_t end, int threadIndex) {
                  LoopPart& out = outputs[threadIndex];
                  for (int32_t item = begin; item < end; ++item) {
                      if (item >= blocks) {
                          size_t unused = 0;
                          find(item - blocks, out, threadIndex, unused);
                          continue;
                      }
                      const int32_t first = item * block;
                      size_t cursor = size_t(resting) + size_t(first);
                      for (int32_t k = first; k < std::min(moving, first + block); ++k)
                          find(pending + k, out, threadIndex, cursor);
                  }
              });
    // Every part keeps room for all the lists and the longest one, whichever
    // thread finds which next time (as evenOutRoom).
    std::size_t total = 0;
    std::size_t longest = 0;
    for (int p = 0; p < parts; ++p) {
        total += outputs[p].neighbours.size();
        longest = std::max(longest, outputs[p].found.capacity());
        scratch.listsFound += outputs[p].listsFound;
        scratch.listsFoundOnWorkers += p > 0 ? outputs[p].listsFound : 0;
        scratch.pendingFound += outputs[p].pendingFound;
        scratch.pendingFoundOnWorkers += p > 0 ? outputs[p].pendingFound : 0;
        scratch.candidatesAsked += outputs[p].candidatesAsked;
        scratch.candidatesAskedOnWorkers += p > 0 ? outputs[p].candidatesAsked : 0;
    }
    for (int p = 0; p < parts; ++p) {
        outputs[p].neighbours.reserve(total);
        outputs[p].found.reserve(longest);
    }
    const uint64_t droppedBefore = broad->droppedLists();
    for (int32_t i = 0; i < pending; ++i) {
        const ThreadedDetectionScratch::FoundList& list = lists[size_t(i)];
        if (list.part >= 0)
            broad->keepPending(i, outputs[list.part].neighbours.data() + list.start, list.count);
    }
    // Every pending list is kept (the call only ends the pending state).
    broad->finishPending();
    for (int32_t k = 0; k < moving; ++k) {
        const ThreadedDetectionScratch::FoundList& list = lists[size_t(pending + k)];
        if (list.part >= 0)
            broad->keepFoundNeighbours(movingAt(k), outputs[list.part].neighbours.data() + list.start, list.count);
    }
    // The pending bodies joining kept lists can overflow a moving
    // candidate's: that list is made again here, as the build would have
    // made it, so that the loops' searches read it rather than walk the grid.
    // Every moving candidate that needed a list has one now, so only a list
    // dropped meanwhile calls for the walk.
    if (broad->droppedLists() == droppedBefore)
        return;
    size_t cursor = 0;
    for (const NodeList<HardBody*>* list : {&m.activeCandidates, &m.fragmentCandidates}) {
        for (const BodyNode* node = list->sentinel->next; node; node = node->next) {
            if (broad->needsNeighbours(node->value, cursor))
                broad->keepNeighboursOf(node->value);
        }
    }
}

void ThreadedDetection::keepReachHit(ContactPair* pair)
{
    // The shared reach loops run with constraint coupling only: without it
    // each hit is corrected before the next test, on the calling thread.
    assert(m.constraintCoupling);
    ++m.pairCount;
    anyHit = true;
    m.newPairs.push(pair);
}

void ThreadedDetection::advanceFront(bool fragmentReached)
{
    HeldCandidates& held = scratch.candidates;
    if (!held.held) {
        m.advanceContactFront(fragmentReached);
        return;
    }
    // Only the shared loop reaches active candidates in a pass (the front's
    // tests against itself and its corrections meet front bodies, the reach
    // of the fragments fragments), and the movers' pass and every pass
    // before moved the actives they reached: the actives in contact now are
    // those the loop reached, as advanceContactFront finds them.
#ifndef NDEBUG
    for (size_t i = 0; i < held.bodies.size(); ++i)
        assert(held.bodies[i]->isInContact() == (scratch.reached[i] != 0));
#endif
    m.contactFront.clear();
    held.moveToFront(m, m.activeCandidates, scratch.reached);
    for (BodyNode* node = m.fragmentCandidates.sentinel->next; node;) {
        if (node->value->isInContact())
            node = m.moveToContactFront(m.fragmentCandidates, node);
        else
            node = node->next;
    }
    if (fragmentReached)
        m.reachWholeFractureBodies();
}

void ThreadedDetection::activeMovers()
{
    // The actives are held from here on, each with its node.
    scratch.candidates.hold(m.activeCandidates);
    const std::vector<HardBody*>& movers = scratch.candidates.bodies;
    const std::vector<HardBody*>& resting = snapshotInto(m.restingCandidates, scratch.second);
    // refreshCandidates has refreshed both lists, and nothing has moved since.
    m.numberForSearch(m.restingCandidates);
    scratch.near[0].searchNumbered(m.searchGrid(), movers);
    ReachLoop loop(m, movers, resting, scratch.near[0], ReachLoop::Side::OwnedFirst, parts);
    if (loopsHaveHomes())
        loop.setHomes(activeHomes(int32_t(movers.size()), MoversCost));
    runReachLoop(loop, workers);

    std::vector<char>& reached = scratch.reached;
    reached.assign(movers.size(), 0);
    for (const LoopHit& hit : collectHits()) {
        HardBody* restingBody = resting[size_t(hit.column)];
        restingBody->computeEnergy();  // the store its preparation held
        restingBody->activate();
        keepReachHit(hit.pair);
        reached[size_t(hit.row)] = 1;
    }
    scratch.candidates.moveToFront(m, m.activeCandidates, reached);
}

void ThreadedDetection::frontAgainstActive()
{
    const std::vector<HardBody*>& front = snapshotInto(m.contactFront, scratch.first);
    const std::vector<HardBody*>& candidates = scratch.candidates.of(m.activeCandidates, scratch.second);
    scratch.reached.assign(candidates.size(), 0);
    if (front.empty() || candidates.empty())
        return;
    // A candidate is read by the thread that tests it alone, whose pair
    // tests bring its data up to date as the serial ones do; the front is
    // read by every thread.
    refresh(front);
    // The numbering of the candidates walks their list, one node after the
    // other: the held nodes are asked for all at once first, so that the
    // walk finds them at hand rather than waiting for each in turn.
    scratch.candidates.askForNodes();
    // The front is searched for among the candidates, as the serial loop
    // does: a pass's front is short, its candidates are every body left.
    // The threads of the loop read only the lists found here.
    scratch.near[0].findFromOthers(m.searchGrid(), candidates, m.activeCandidates, front);
    ReachLoop loop(m, candidates, front, scratch.near[0], ReachLoop::Side::OwnedSecond, parts);
    // Most candidates of a pass are near no front body: only those that are
    // are handed out, costly first, so that the few with tests spread over
    // the threads instead of falling into one chunk.
    loop.handOut(scratch.near[0].busy, parts, scratch.handedOut);
    if (loopsHaveHomes())
        loop.setHomes(activeHomes(int32_t(candidates.size()), FrontAgainstActiveCost));
    runReachLoop(loop, int32_t(scratch.near[0].busy.size()) < kBusyCandidatesForAFork ? 0 : workers);
    for (const LoopHit& hit : collectHits()) {
        keepReachHit(hit.pair);
        scratch.reached[size_t(hit.column)] = 1;
    }
}

// The serial propagation with the front against the active candidates
// shared when coupling is on; the front against the fragments stays on the
// calling thread.
void ThreadedDetection::propagate()
{
    while (m.contactFront.count > 0) {
        ++pass;
        // startPropagationPass, with the front's tests against itself made
        // on the workers ahead of the serial order.
        early().serialStep([&] {
            m.correctQueuedPairs();
            return false;
        });
        // The front's bodies came from the actives in their order (and a
        // few from the fragments): they are given the homes of the actives.
        const LoopHomes frontHomes = activeHomes(m.contactFront.count);
        anyHit |= testFrontPairsShared(m, pool, workers, outputs, parts, scratch.near[0], scratch.front, early(),
                                       loopsHaveHomes() ? &frontHomes : nullptr);
        if (m.constraintCoupling)
            frontAgainstActive();
        else
            anyHit |= early().serialStep([&] { return m.reachFromFront(m.activeCandidates); });
        const bool fragmentReached = early().serialStep([&] { return m.reachFromFront(m.fragmentCandidates); });
        anyHit |= fragmentReached;
        advanceFront(fragmentReached);
    }
}

void ThreadedDetection::floatingGroups()
{
    const int32_t finalStage = pass + 1;
    const std::vector<HardBody*>& actives = scratch.candidates.of(m.activeCandidates, scratch.first);
    const std::vector<HardBody*>& fragments = snapshotInto(m.fragmentCandidates, scratch.second);
    refresh(actives);
    refresh(fragments);
    BroadPhase* broad = m.searchGrid();
    m.numberAgainForFloating();
    scratch.near[0].searchNumbered(broad, actives);
    if (!broad || broad->searchesNumbered() || fragments.empty()) {
        // The fragments search the same list, numbered just now.
        scratch.near[2].searchAlso(fragments, scratch.near[0]);
    } else {
        // Few actives: as in the serial loop, each active is searched for
        // among the fragments (or walks them, when they are few too). The
        // lists are found here; the actives are then numbered again for
        // the loop within them.
        scratch.near[2].findFromOthers(broad, fragments, m.fragmentCandidates, actives);
        scratch.near[0].search(broad, actives, m.activeCandidates);
    }
    FloatingLoop againstActives(m, actives, fragments, scratch.near[0], scratch.near[2], parts);
    if (loopsHaveHomes()) {
        againstActives.setHomes(activeHomes(int32_t(actives.size()), FloatingCost),
                                laterHomes(int32_t(actives.size()), int32_t(fragments.size())));
    }
    againstActives.outputs = outputs;
    againstActives.early = waitingToBeMet();
    runShared(pool, workers, againstActives);
    if (fragments.size() > 1) {
        scratch.near[1].search(m.searchGrid(), fragments, m.fragmentCandidates);
        FloatingLoop withinFragments(m, actives, fragments, scratch.near[1], parts);
        if (loopsHaveHomes())
            withinFragments.setHomes(laterHomes(0, int32_t(fragments.size())));
        withinFragments.outputs = outputs;
        withinFragments.early = waitingToBeMet();
        runShared(pool, workers, withinFragments);
    }
    for (const LoopHit& hit : collectHits()) {
        ++m.pairCount;
        anyHit = true;
        m.foundPairs.push(hit.pair);
        for (HardBody* body : {hit.pair->bodyA, hit.pair->bodyB}) {
            body->setContactStage(finalStage);
            body->enableInContact();
        }
    }

    m.orderFloatingPairs(finalStage);
}

bool ThreadedDetection::run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
                            CollisionManager::BodyList& sleepingBodies)
{
    // The pair tests of this detection are counted afresh, as in the serial
    // one (pairs with a body kind that has no pair code are skipped
    // untested on the shared loops, so they are not counted there).
    m.resetPairsTested();
    scratch.candidates.held = false;
    m.listDetectionCandidates(dynamicBodies, staticBodies, sleepingBodies);
    const uint32_t fitting = refreshCandidates();
    m.startBroadPhase(fitting, true);
    keepNeighbourLists();
    if (m.constraintCoupling)
        activeMovers();
    else
        anyHit |= early().serialStep([&] { return m.reachFromResting(m.activeCandidates); });
    const bool fragmentReached = early().serialStep([&] { return m.reachFromResting(m.fragmentCandidates); });
    anyHit |= fragmentReached;
    // The resting bodies' tests are made on the workers ahead of the
    // serial order, on the bodies as the serial run has them; a resting
    // body's home is the thread that refreshed it (the resting bodies came
    // first in the refreshes' second list).
    const LoopHomes restingHomes = laterHomes(0, candidateSplit.items - candidateSplit.firstCount);
    anyHit |= early().serialStep([&] {
        return testRestingPairsShared(m, pool, workers, outputs, parts, scratch.near[0], scratch.resting,
                                      loopsHaveHomes() ? &restingHomes : nullptr);
    });
    if (fragmentReached)
        m.reachWholeFractureBodies();
    propagate();
    floatingGroups();
    if (loopsHaveHomes())
        sizeNextHomes();
    early().finish();
    m.stopBroadPhase();
    m.collectPairRecords();
    return anyHit;
}

void ThreadedDetection::sizeNextHomes()
{
    const int threads = candidateSplit.firstThreads;
    for (int kind = 0; kind < kCostedLoops; ++kind) {
        int64_t cost[MaxParts] = {};
        int64_t total = 0;
        for (int p = 0; p < parts; ++p) {
            for (int t = 0; t < threads; ++t) {
                cost[t] += outputs[p].homeCost[kind][t];
                total += outputs[p].homeCost[kind][t];
                outputs[p].homeCost[kind][t] = 0;
            }
        }
        if (total > 0)
            scratch.loopShares[kind].reshape(threads, cost);
    }
}

void ThreadedDetection::abandon()
{
    early().clear();
    m.stopBroadPhase();
    for (int p = 0; p < parts; ++p) {
        for (const LoopHit& hit : outputs[p].hits)
            m.freePair(hit.pair, 0);
        outputs[p].hits.clear();
        for (const LoopTest& test : outputs[p].tests) {
            if (test.pair)
                m.freePair(test.pair, 0);
        }
        outputs[p].tests.clear();
    }
    for (NodeList<ContactPair*>* list : {&m.foundPairs, &m.newPairs}) {
        for (PairNode* node = list->sentinel->next; node; node = node->next)
            m.freePair(node->value, 0);
        list->clear();
    }
    m.activeCandidates.clear();
    m.fragmentCandidates.clear();
    m.contactFront.clear();
    m.collectPairRecords();
}
}  // namespace

bool CollisionManager::detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies,
                                                BodyList& sleepingBodies)
{
    if (threadSetting == 1 || !workerPool)
        return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
    // A setting beyond the pool is held to the pool's workers; one that
    // leaves no worker detects serially rather than not at all.
    const int inUse = std::min(workerPool->maximumWorkers, threadSetting - 1);
    if (inUse < 1)
        return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
    workerPool->workersInUse = inUse;

    if (!detectionScratch)
        detectionScratch = new ThreadedDetectionScratch();
    ThreadedDetection detection(*this, *workerPool, inUse, *detectionScratch);
    bool anyHit = false;
    try {
        anyHit = detection.run(dynamicBodies, staticBodies, sleepingBodies);
    } catch (...) {
        detection.abandon();
        throw;
    }

    // Result: the pairs in the order in which they were found, as in the
    // serial detection.
    publishFoundPairs();
    return anyHit;
}

int64_t neighbourListsFound(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->listsFound : 0;
}

int64_t neighbourListsFoundOnWorkers(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->listsFoundOnWorkers : 0;
}

int64_t pendingListsFound(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->pendingFound : 0;
}

int64_t pendingListsFoundOnWorkers(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->pendingFoundOnWorkers : 0;
}

int64_t gridBoxesFitted(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->boxesFitted : 0;
}

int64_t gridBoxesFittedOnWorkers(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->boxesFittedOnWorkers : 0;
}

int64_t candidatesAskedForLists(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->candidatesAsked : 0;
}

int64_t candidatesAskedForListsOnWorkers(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->candidatesAskedOnWorkers : 0;
}

int64_t restingTestsTaken(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->resting.testsTaken : 0;
}

int64_t restingTestsTakenFromWorkers(const CollisionManager& manager)
{
    return manager.detectionScratch ? manager.detectionScratch->resting.testsTakenFromWorkers : 0;
}
