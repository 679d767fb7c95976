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
// - where the serial run corrects a pair at once (constraint coupling off),
//   and before a test against a body that the pair preparation writes (a
//   resting body that is not static), the thread hands the rest of that
//   body's tests back; the calling thread continues them after the join;
// - the hits are merged after the join in the serial loop order, and every
//   list and body flag is written only then, on the calling thread.
// The smaller loops (resting bodies against each other, the front against
// itself, and every loop whose second body is a fragment of a moving
// fracture body, since a correction there moves the whole fracture body)
// run on the calling thread as in the serial detection.
//
// Before each fork the collision data of every body of the loop are brought
// up to date, so that the workers only read the bodies they do not own.
#include <algorithm>
#include <array>
#include <new>
#include <tuple>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/NodeListPool.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/WorkerPool.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// The calling thread and at most 31 workers.
constexpr int MaxParts = kMaxWorkerThreads + 1;

// Kinds with a pair code; a pair with any other kind never overlaps, so
// workers skip it without touching the bodies (the test would only refresh
// the collision data of a kind that never keeps them up to date).
bool hasPairCode(const HardBody* body)
{
    switch (body->getType()) {
    case eHBodyType::CapsuleBody:
    case eHBodyType::HullBody:
    case eHBodyType::TriMeshBody:
    case eHBodyType::ZykCrackerBody: return true;
    default: return false;
    }
}

// The bodies of the list in order, into `bodies` (which keeps its room).
const std::vector<HardBody*>& snapshotInto(const NodeList<HardBody*>& list, std::vector<HardBody*>& bodies)
{
    bodies.clear();
    for (const BodyNode* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// Brings the collision data that pair tests read up to date: the box (and
// whatever else the kind keeps in world space) and, for capsule kinds, the
// placed capsule, which a test otherwise places again when it is stale.
void refreshCollisionData(const std::vector<HardBody*>& bodies)
{
    for (HardBody* body : bodies) {
        if (!body->isWorldModified())
            body->updateCollisionData();
        if (body->getType() == eHBodyType::CapsuleBody || body->getType() == eHBodyType::ZykCrackerBody)
            body->getCapsule(true);
    }
}

// One pair test with a record of thread index `index`: the kept record, or
// null (the record went back to the pool).
ContactPair* tryPair(CollisionManager& manager, HardBody* a, HardBody* b, int index)
{
    if (!hasPairCode(a) || !hasPairCode(b))
        return nullptr;
    ContactPair* pair = manager.allocPair(index);
    if (!pair)
        return nullptr;
    int state = 0;
    try {
        state = manager.testPair(a, b, pair, index);
    } catch (...) {
        manager.freePair(pair, index);
        throw;
    }
    if (state != 0)
        return pair;
    pair->state = 0;
    manager.freePair(pair, index);
    return nullptr;
}

// A kept pair of a shared loop and its place in the serial order.
struct LoopHit {
    int loop;
    int32_t row;
    int32_t column;
    ContactPair* pair;
};

bool inSerialOrder(const LoopHit& x, const LoopHit& y)
{
    return std::tie(x.loop, x.row, x.column) < std::tie(y.loop, y.row, y.column);
}

// The rest of one body's tests, for the calling thread after the join: the
// body's index in the split list, the next index of the other list, and the
// pair to correct before going on (null when none).
struct HandBack {
    int32_t owned;
    int32_t next;
    ContactPair* correct;
};

// What one thread of a shared loop produced.
struct LoopPart {
    std::vector<LoopHit> hits;
    std::vector<HandBack> handBacks;

    // Keeps a hit; the record goes back to the thread's pool when it cannot
    // be listed.
    void keep(CollisionManager& manager, int index, const LoopHit& hit)
    {
        try {
            hits.push_back(hit);
        } catch (...) {
            manager.freePair(hit.pair, index);
            throw;
        }
    }
};

// For each body of a split list, the places of the other list's bodies it
// is tested against, in order: those the broad phase found near it, or
// every place (first -1). Made on the calling thread before the fork, from
// the boxes of the poses the shared run sees; workers only read them.
struct NearLists {
    struct Link {
        int32_t owned;
        int32_t other;
    };

    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> places;
    std::vector<Link> links;  // scratch of findFromOthers

    // The broad phase's results for every body of `owned` in `others` (which
    // it numbers); every place for all of them without a broad phase.
    void find(BroadPhase* broad, const std::vector<HardBody*>& owned, const NodeList<HardBody*>& others)
    {
        first.assign(owned.size(), -1);
        count.assign(owned.size(), 0);
        places.clear();
        if (!broad)
            return;
        broad->numberList(others);
        if (!broad->numberedWhole())
            return;
        // Searched whatever the list's length: the search runs once per body
        // here, while the tests it saves would run on the workers.
        for (size_t i = 0; i < owned.size(); ++i) {
            if (!broad->narrows(owned[i]))
                continue;
            first[i] = int32_t(places.size());
            for (const BroadPhase::Near& n : broad->search(owned[i], 0))
                places.push_back(n.order);
            count[i] = int32_t(places.size()) - first[i];
        }
    }

    // The same lists found from the other side, for a short `others` list
    // and a long `owned` one: each body of `others` is searched for in
    // `ownedList` (numbered here), and its place joins the list of every
    // owned body found, in the order of `others`. A body of `others` that
    // the broad phase does not narrow joins every list.
    void findFromOthers(BroadPhase* broad, const std::vector<HardBody*>& owned, const NodeList<HardBody*>& ownedList,
                        const std::vector<HardBody*>& others)
    {
        first.assign(owned.size(), -1);
        count.assign(owned.size(), 0);
        places.clear();
        if (!broad)
            return;
        broad->numberList(ownedList);
        if (!broad->numberedWhole())
            return;
        // (owned place, other place) in the order of the others.
        links.clear();
        for (int32_t j = 0; j < int32_t(others.size()); ++j) {
            if (broad->narrows(others[size_t(j)])) {
                for (const BroadPhase::Near& n : broad->search(others[size_t(j)], 0))
                    links.push_back({n.order, j});
            } else {
                for (int32_t i = 0; i < int32_t(owned.size()); ++i)
                    links.push_back({i, j});
            }
        }
        for (const Link& link : links)
            ++count[size_t(link.owned)];
        int32_t start = 0;
        for (size_t i = 0; i < owned.size(); ++i) {
            // A body the broad phase does not narrow meets every other body.
            if (!broad->narrows(owned[i])) {
                count[i] = 0;
                continue;
            }
            first[i] = start;
            start += count[i];
            count[i] = 0;
        }
        places.resize(size_t(start));
        for (const Link& link : links) {
            const size_t i = size_t(link.owned);
            if (first[i] >= 0)
                places[size_t(first[i] + count[i]++)] = link.other;
        }
    }

    // Tests that body i makes with the places below `limit`.
    double weight(int32_t i, int32_t limit) const
    {
        if (first[size_t(i)] < 0)
            return double(limit);
        return double(count[size_t(i)]);
    }

    // visit(j) for the places j in [from, limit) listed for body i, in
    // order, until visit returns false.
    template <class Visit>
    void walk(int32_t i, int32_t from, int32_t limit, Visit visit) const
    {
        const int32_t start = first[size_t(i)];
        if (start < 0) {
            for (int32_t j = from; j < limit; ++j) {
                if (!visit(j))
                    return;
            }
            return;
        }
        for (int32_t k = start; k < start + count[size_t(i)]; ++k) {
            const int32_t j = places[size_t(k)];
            if (j < from)
                continue;
            if (j >= limit || !visit(j))
                return;
        }
    }
};

// Boundaries of `parts` consecutive ranges of [0, n): range p is
// [bounds[p], bounds[p + 1]).
using RangeBounds = std::array<int32_t, MaxParts + 1>;

// Boundaries of `parts` consecutive ranges of [0, n) with about equal total
// weight (weight(i) >= 0 is the work of index i).
template <class Weight>
RangeBounds splitRange(int32_t n, int parts, Weight weight)
{
    RangeBounds bounds;
    bounds.fill(n);
    bounds[0] = 0;
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i)
        total += weight(i) + 1.0;
    double reached = 0.0;
    int32_t i = 0;
    for (int p = 1; p < parts; ++p) {
        const double target = total * p / parts;
        while (i < n && reached + weight(i) + 1.0 <= target) {
            reached += weight(i) + 1.0;
            ++i;
        }
        bounds[size_t(p)] = i;
    }
    return bounds;
}

// One loop shared by the calling thread (share 0) and the workers (share k
// on the worker of thread index k): run(share, index, out) does that
// share's work with thread index `index` into `out`.
class SharedLoop {
public:
    virtual ~SharedLoop() = default;
    virtual void run(int part, int index, LoopPart& out) const = 0;
    // True when the part has nothing to do (no thread is made for it).
    virtual bool idle(int part) const = 0;

    LoopPart* outputs = nullptr;
};

int sharedLoopWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    const SharedLoop& loop = *static_cast<const SharedLoop*>(record.task);
    loop.run(record.index, record.index, loop.outputs[record.index]);
    return 0;
}

// Fork, the calling thread's part, join. Whatever a worker threw is raised
// here after every worker has finished.
void runShared(WorkerPool& pool, int workers, SharedLoop& loop)
{
    WorkerFork fork(pool, sharedLoopWorker);
    for (int k = 0; k < workers; ++k) {
        if (loop.idle(k + 1))
            continue;
        pool.records[k].task = &loop;
        fork.start(k);
    }
    loop.run(0, 0, loop.outputs[0]);
    fork.join();
}

// A shared loop that tests each body of `owned` against every body of
// `others`, split by owned body: the body a hit reaches and whose stage it
// raises. The movers of the first pass (owned, against the resting bodies)
// come first in their tests; the candidates of a propagation pass (owned,
// against the front) come second.
class ReachLoop : public SharedLoop {
public:
    enum class Side { OwnedFirst, OwnedSecond };

    // handBackBeforeUnstatic: a shared run hands the rest back before a body
    // of `others` that is not static (preparing its pair writes it).
    ReachLoop(CollisionManager& manager_, const std::vector<HardBody*>& owned_, const std::vector<HardBody*>& others_,
              const NearLists& near_, Side side_, bool handBackBeforeUnstatic_, int parts)
        : manager(manager_), owned(owned_), others(others_), near(near_), side(side_),
          handBackBeforeUnstatic(handBackBeforeUnstatic_),
          bounds(splitRange(int32_t(owned_.size()), parts,
                            [this](int32_t i) { return near.weight(i, int32_t(others.size())); }))
    {}

    bool idle(int part) const override { return bounds[size_t(part)] == bounds[size_t(part) + 1]; }

    void run(int part, int index, LoopPart& out) const override
    {
        for (int32_t i = bounds[size_t(part)]; i < bounds[size_t(part) + 1]; ++i)
            testOwned(i, 0, index, out);
    }

    // Tests owned body i against the others near it (NearLists) from index
    // `from` on. A shared run also hands the rest back after a hit that the
    // serial detection corrects at once. A hit's row and column are those of
    // the serial loop: (owned, other) for the movers, (front body,
    // candidate) for a propagation pass.
    void testOwned(int32_t i, int32_t from, int index, LoopPart& out) const
    {
        near.walk(i, from, int32_t(others.size()), [&](int32_t j) {
            HardBody* other = others[size_t(j)];
            if (handBackBeforeUnstatic && !other->isStatic()) {
                out.handBacks.push_back({i, j, nullptr});
                return false;
            }
            ContactPair* pair = test(i, j, index, out);
            if (!pair || manager.constraintCoupling)
                return true;
            out.handBacks.push_back({i, j + 1, pair});
            return false;
        });
    }

    // The rest of a handed-back body's tests, on the calling thread: the
    // broad phase searches again on the current boxes, and hits are
    // corrected at once when the serial detection does.
    void testRest(int32_t i, int32_t from, LoopPart& out) const
    {
        forEachNearPlace(manager.searchGrid(), owned[size_t(i)], from, int32_t(others.size()), [&](int32_t j) {
            ContactPair* pair = test(i, j, 0, out);
            if (pair && !manager.constraintCoupling)
                manager.correctFoundPair(pair);
        });
    }

private:
    // One test of owned body i with other j in the serial argument order;
    // a kept pair is recorded with its place in the serial loop.
    ContactPair* test(int32_t i, int32_t j, int index, LoopPart& out) const
    {
        HardBody* body = owned[size_t(i)];
        HardBody* other = others[size_t(j)];
        const bool first = side == Side::OwnedFirst;
        ContactPair* pair = first ? tryPair(manager, body, other, index) : tryPair(manager, other, body, index);
        if (!pair)
            return nullptr;
        CollisionManager::reachBodyFrom(body, other);
        out.keep(manager, index, first ? LoopHit{0, i, j, pair} : LoopHit{0, j, i, pair});
        return pair;
    }

    CollisionManager& manager;
    const std::vector<HardBody*>& owned;
    const std::vector<HardBody*>& others;
    const NearLists& near;
    const Side side;
    const bool handBackBeforeUnstatic;
    RangeBounds bounds;
};

// The floating groups' three loops (active against active, fragment against
// fragment, active against fragment; loops 0, 1, 2), split by their second
// body. Nothing is corrected here, so nothing is handed back.
class FloatingLoop : public SharedLoop {
public:
    // nearActives: actives near each active; nearFragments: fragments near
    // each fragment; activesNearFragments: actives near each fragment.
    FloatingLoop(CollisionManager& manager_, const std::vector<HardBody*>& actives_,
                 const std::vector<HardBody*>& fragments_, const NearLists& nearActives_,
                 const NearLists& nearFragments_, const NearLists& activesNearFragments_, int parts)
        : manager(manager_), actives(actives_), fragments(fragments_), nearActives(nearActives_),
          nearFragments(nearFragments_), activesNearFragments(activesNearFragments_),
          activeBounds(
              splitRange(int32_t(actives_.size()), parts, [this](int32_t c) { return nearActives.weight(c, c); })),
          fragmentBounds(splitRange(int32_t(fragments_.size()), parts, [this](int32_t c) {
              return nearFragments.weight(c, c) + activesNearFragments.weight(c, int32_t(actives.size()));
          }))
    {}

    bool idle(int part) const override
    {
        const size_t p = size_t(part);
        return activeBounds[p] == activeBounds[p + 1] && fragmentBounds[p] == fragmentBounds[p + 1];
    }

    void run(int part, int index, LoopPart& out) const override
    {
        const size_t p = size_t(part);
        for (int32_t c = activeBounds[p]; c < activeBounds[p + 1]; ++c) {
            nearActives.walk(c, 0, c, [&](int32_t r) {
                test(0, r, c, actives[size_t(r)], actives[size_t(c)], index, out);
                return true;
            });
        }
        for (int32_t c = fragmentBounds[p]; c < fragmentBounds[p + 1]; ++c) {
            HardBody* y = fragments[size_t(c)];
            nearFragments.walk(c, 0, c, [&](int32_t r) {
                if (!CollisionManager::sameFractureBody(fragments[size_t(r)], y))
                    test(1, r, c, fragments[size_t(r)], y, index, out);
                return true;
            });
            activesNearFragments.walk(c, 0, int32_t(actives.size()), [&](int32_t r) {
                test(2, r, c, actives[size_t(r)], y, index, out);
                return true;
            });
        }
    }

private:
    void test(int loop, int32_t r, int32_t c, HardBody* x, HardBody* y, int index, LoopPart& out) const
    {
        if (ContactPair* pair = tryPair(manager, x, y, index))
            out.keep(manager, index, {loop, r, c, pair});
    }

    CollisionManager& manager;
    const std::vector<HardBody*>& actives;
    const std::vector<HardBody*>& fragments;
    const NearLists& nearActives;
    const NearLists& nearFragments;
    const NearLists& activesNearFragments;
    RangeBounds activeBounds;
    RangeBounds fragmentBounds;
};

}  // namespace

// What the threaded detections of a manager keep from one detection to the
// next, so that they allocate nothing once it has grown to the scene: the
// two body lists of the loop in hand, each part's output, the hand-backs,
// the hits in serial order and the movers reached.
struct ThreadedDetectionScratch {
    std::vector<HardBody*> first;
    std::vector<HardBody*> second;
    LoopPart outputs[MaxParts];
    std::vector<HandBack> handBacks;
    std::vector<LoopHit> hits;
    std::vector<char> reached;
    NearLists near[3];
};

void CollisionManager::releaseDetectionScratch()
{
    delete detectionScratch;
    detectionScratch = nullptr;
    broadPhaseInUse = false;
    delete broadPhase;
    broadPhase = nullptr;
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
    void activeMovers();
    void propagate();
    void frontAgainstActive();
    void floatingGroups();
    // Runs a reach loop: the shared part, then the hand-backs on the
    // calling thread in the order of their owned bodies.
    void runReachLoop(ReachLoop& loop);
    // A kept pair of a reach loop joins newPairs (coupling on) or
    // foundPairs.
    void keepReachHit(ContactPair* pair);
    // Every hit of the parts, in the serial loop order (scratch.hits); the
    // parts are emptied.
    const std::vector<LoopHit>& collectHits();

    CollisionManager& m;
    WorkerPool& pool;
    const int workers;
    const int parts;
    bool anyHit = false;
    int32_t pass = 0;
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
        outputs[p].handBacks.clear();
    }
    // No two hits share a place in the serial loop, so an unstable sort
    // (which needs no buffer) gives the serial order.
    std::sort(hits.begin(), hits.end(), inSerialOrder);
    return hits;
}

void ThreadedDetection::runReachLoop(ReachLoop& loop)
{
    loop.outputs = outputs;
    runShared(pool, workers, loop);
    std::vector<HandBack>& handBacks = scratch.handBacks;
    handBacks.clear();
    for (int p = 0; p < parts; ++p)
        handBacks.insert(handBacks.end(), outputs[p].handBacks.begin(), outputs[p].handBacks.end());
    for (const HandBack& rest : handBacks) {
        if (rest.correct)
            m.correctFoundPair(rest.correct);
        loop.testRest(rest.owned, rest.next, outputs[0]);
    }
}

void ThreadedDetection::keepReachHit(ContactPair* pair)
{
    ++m.pairCount;
    anyHit = true;
    if (m.constraintCoupling)
        m.newPairs.push(pair);
    else
        m.foundPairs.push(pair);
}

void ThreadedDetection::activeMovers()
{
    const std::vector<HardBody*>& movers = snapshotInto(m.activeCandidates, scratch.first);
    const std::vector<HardBody*>& resting = snapshotInto(m.restingCandidates, scratch.second);
    refreshCollisionData(movers);
    refreshCollisionData(resting);
    scratch.near[0].find(m.searchGrid(), movers, m.restingCandidates);
    ReachLoop loop(m, movers, resting, scratch.near[0], ReachLoop::Side::OwnedFirst, true, parts);
    runReachLoop(loop);

    std::vector<char>& reached = scratch.reached;
    reached.assign(movers.size(), 0);
    for (const LoopHit& hit : collectHits()) {
        resting[size_t(hit.column)]->activate();
        keepReachHit(hit.pair);
        reached[size_t(hit.row)] = 1;
    }
    size_t i = 0;
    for (BodyNode* node = m.activeCandidates.sentinel->next; node; ++i)
        node = reached[i] ? m.moveToContactFront(m.activeCandidates, node) : node->next;
}

void ThreadedDetection::frontAgainstActive()
{
    const std::vector<HardBody*>& front = snapshotInto(m.contactFront, scratch.first);
    const std::vector<HardBody*>& candidates = snapshotInto(m.activeCandidates, scratch.second);
    if (front.empty() || candidates.empty())
        return;
    refreshCollisionData(front);
    refreshCollisionData(candidates);
    // The front is searched for among the candidates, as the serial loop
    // does: a pass's front is short, its candidates are every body left.
    scratch.near[0].findFromOthers(m.searchGrid(), candidates, m.activeCandidates, front);
    ReachLoop loop(m, candidates, front, scratch.near[0], ReachLoop::Side::OwnedSecond, false, parts);
    runReachLoop(loop);
    for (const LoopHit& hit : collectHits())
        keepReachHit(hit.pair);
}

// The serial propagation with the front against the active candidates
// shared; the front against the fragments stays on the calling thread.
void ThreadedDetection::propagate()
{
    while (m.contactFront.count > 0) {
        ++pass;
        anyHit |= m.startPropagationPass();
        frontAgainstActive();
        const bool fragmentReached = m.reachFromFront(m.fragmentCandidates);
        anyHit |= fragmentReached;
        m.advanceContactFront(fragmentReached);
    }
}

void ThreadedDetection::floatingGroups()
{
    const int32_t finalStage = pass + 1;
    const std::vector<HardBody*>& actives = snapshotInto(m.activeCandidates, scratch.first);
    const std::vector<HardBody*>& fragments = snapshotInto(m.fragmentCandidates, scratch.second);
    refreshCollisionData(actives);
    refreshCollisionData(fragments);
    scratch.near[0].find(m.searchGrid(), actives, m.activeCandidates);
    scratch.near[2].find(m.searchGrid(), fragments, m.activeCandidates);
    scratch.near[1].find(m.searchGrid(), fragments, m.fragmentCandidates);
    FloatingLoop loop(m, actives, fragments, scratch.near[0], scratch.near[1], scratch.near[2], parts);
    loop.outputs = outputs;
    runShared(pool, workers, loop);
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
    m.listDetectionCandidates(dynamicBodies, staticBodies, sleepingBodies);
    m.startBroadPhase();
    m.distributePairRecords();
    activeMovers();
    const bool fragmentReached = m.reachFromResting(m.fragmentCandidates);
    anyHit |= fragmentReached;
    anyHit |= m.testRestingPairs();
    if (fragmentReached)
        m.reachWholeFractureBodies();
    propagate();
    floatingGroups();
    m.stopBroadPhase();
    m.collectPairRecords();
    return anyHit;
}

void ThreadedDetection::abandon()
{
    m.stopBroadPhase();
    for (int p = 0; p < parts; ++p) {
        for (const LoopHit& hit : outputs[p].hits)
            m.freePair(hit.pair, 0);
        outputs[p].hits.clear();
        outputs[p].handBacks.clear();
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
