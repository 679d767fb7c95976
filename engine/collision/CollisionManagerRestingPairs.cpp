// Resting bodies against each other: the detection's loop over the pairs of
// static and sleeping bodies of which one has moved or was just woken. The
// calling thread runs it alone (testRestingPairs), or the threaded detection
// makes its tests ahead on every thread and takes their results in the
// serial order (threadedDetection::testRestingPairsShared).
//
// A hit of this loop is corrected at once, and a correction may move the
// bodies that later tests read. The tests made ahead therefore all read the
// states before the loop, and the merge takes them in the serial order only
// up to the first correction; from there on the loop runs on the calling
// thread as the serial one does, and the tests made ahead that were not
// taken leave nothing behind: their records go back to the pool, their
// counts are taken back from their threads' counts, and the collision
// states their contact preparation set are restored. Most passes correct
// nothing here (the woken bodies' pairs with static bodies wait for their
// own correction pass with constraint coupling on).

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/HeldEnergyStores.h"
#include "engine/collision/NodeListPool.h"
#include "engine/collision/RestingPairSkip.h"
#include "engine/collision/ThreadedNearLists.h"
#include "engine/collision/ThreadedRestingPairs.h"
#include "engine/collision/ThreadedSharedLoop.h"
#include "engine/collision/WokenBodies.h"
#include "engine/fracture/FractureBody.h"

namespace {
using RestingNode = NodeList<HardBody*>::Node;
using RestingPairNode = NodeList<ContactPair*>::Node;

// Fewest resting bodies for which the loop's tests are made on the workers.
// The loop's cost is in its tests, which a body that moved or was woken
// makes with every body near it: a pile of 1,000 boxes with some twenty
// resting bodies still spent a third of a millisecond a substep in them.
constexpr int32_t kRestingRowsForAFork = 8;

// Two resting bodies that belong together and are never tested: fragments of
// one fracture body, or a fragment and the fracture body its own fracture
// body hangs from.
bool restingPairBelongsTogether(const HardBody* x, const HardBody* y)
{
    if (const FractureBody* p = x->parent) {
        if (p == y->parent || p->parent == y)
            return true;
    }
    return y->parent && y->parent->parent == x;
}

// False when no body of the list has moved since its last state, asked
// without side effects: a body whose world data are not those of its pose
// (asking it would bring them up to date) counts as moved. When it says no,
// the caller makes no search, so the broad phase may keep fewer neighbour
// lists (which a search builds as it goes) and start afresh at other
// substeps; what a search finds does not depend on either.
bool anyMayHaveMoved(const NodeList<HardBody*>& list)
{
    for (const RestingNode* node = list.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        if (!body->isWorldModified() || body->hasMoved())
            return true;
    }
    return false;
}

// A body woken on a static body ends as a moving body resting there would
// be: the bodies that struck it rest one stage above it, and its pairs with
// the static bodies are corrected, and build its constraint record, before
// the pairs of the bodies that struck it are. That record is attached to
// their pairs, so that the impact pass resolves a strike against the woken
// body together with what holds it; without it the strike drives the woken
// body into its support and the resting passes, which see no records, stop
// the striker at a single tilting contact and throw it sideways.
void settleWokenOnStatic(CollisionManager& m, WokenScratch& scratch)
{
    for (ContactPair* pair : scratch.strikes)
        CollisionManager::reachBodyFrom(pair->bodyA, pair->bodyB);
    if (scratch.supports.empty())
        return;
    // A correction pass of their own, ahead of the first propagation pass,
    // which corrects the queued pairs.
    for (RestingPairNode* node = m.newPairs.sentinel->next; node; node = node->next)
        scratch.queued.push_back(node->value);
    m.newPairs.clear();
    for (ContactPair* pair : scratch.supports)
        m.newPairs.push(pair);
    m.attachConstraints();
    m.buildContactConstraints();
    for (RestingPairNode* node = m.newPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        m.correctFoundPair(pair);
        pair->stamp = m.pairStamp;
        m.foundPairs.push(pair);
    }
    ++m.pairStamp;
    m.newPairs.clear();
    for (auto it = scratch.queued.rbegin(); it != scratch.queued.rend(); ++it)
        m.newPairs.push(*it);
}

// The start of the loop: the resting bodies are numbered for its searches
// and the bodies just woken are listed. The sleeping bodies just woken by a
// moving body or fragment move from this substep on, so their pairs with the
// other resting bodies are tested now, as if they had moved. Otherwise a
// body woken by a strike has no contact with what it rests on until the next
// detection and falls into it for a whole substep. False when no pair is to
// be tested: most passes test none, and then search for none.
bool restingPairsToTest(CollisionManager& m, WokenScratch& scratch)
{
    m.numberForSearch(m.restingCandidates);
    listWokenBodies(scratch, m.newPairs, m.foundPairs);
    return !scratch.woken.empty() || anyMayHaveMoved(m.restingCandidates);
}

// How the resting bodies x (listed first) and y are tested, if at all.
struct RestingTestOrder {
    bool tested;
    bool xFirst;    // x is bodyA
    bool onStatic;  // a woken body against a static one
    bool known;     // false: to be asked on the calling thread
};

// Whether asking the body if it moved brings its world mesh up to date (an
// awake body whose world data are stale), which only the calling thread
// may do.
bool askingRefreshes(const HardBody* body)
{
    return body->isActive() && (body->flags & HardBody::WorldUpdate) == 0;
}

// The order of a pair that is tested. A woken body meets a static one as a
// moving body does: the woken body is bodyA and carries the contacts, the
// static body is what it rests on.
inline RestingTestOrder testedPairOrder(const HardBody* x, const HardBody* y, bool wokenPair)
{
    const bool onStatic = wokenPair && x->isStatic() != y->isStatic();
    bool xFirst = x->isFirstHit(true);
    if (onStatic)
        xFirst = !x->isStatic();
    return {true, xFirst, onStatic, true};
}

// Reads only what the loop leaves alone until its first correction: the
// bodies' poses and last states, their activity, static and first-hit bits
// and fracture bodies, and the woken list. With `mayRefresh` false (on any
// thread of a fork), a pair whose answer would bring a body's world mesh up
// to date is not worked out (known false).
RestingTestOrder restingTestOrder(HardBody* x, HardBody* y, const WokenScratch& scratch, bool mayRefresh = true)
{
    if (restingPairBelongsTogether(x, y))
        return {false, false, false, true};
    // A woken body is not among the moving candidates, so that its pairs
    // with other awake resting bodies are tested here too.
    const bool wokenPair = !scratch.woken.empty() && (scratch.wasWoken(x) || scratch.wasWoken(y));
    if (!wokenPair) {
        if (!mayRefresh && (askingRefreshes(x) || askingRefreshes(y)))
            return {false, false, false, false};
        if (!x->hasMoved() && !y->hasMoved())
            return {false, false, false, true};
        if (skipsRestingPair(x, y))
            return {false, false, false, true};
    }
    return testedPairOrder(x, y, wokenPair);
}

// What the serial loop has asked of the bodies y of its pairs, by their
// places in the numbered resting bodies, so that a body near several rows
// is asked once: whether it was woken, which holds for the whole loop (the
// woken list does not change during it), and whether it moved. That is
// asked where the loop would first ask it (the first question may bring the
// body's world data up to date) and holds until the next hit: nothing but a
// hit's preparation and correction changes a body's pose or activity during
// the loop, and asking again in between would do nothing more.
class RestingAnswers {
public:
    // A fresh loop over `count` numbered bodies, none asked yet. Without
    // room for the answers, every body is asked each time.
    void begin(int32_t count)
    {
        std::vector<uint32_t>& room = answerRoom();
        std::vector<int8_t>& wokenRoom = wokenAnswerRoom();
        answers = nullptr;
        wokenAnswers = nullptr;
        placed = 0;
        era = 1;
        try {
            if (room.size() < size_t(count))
                room.resize(size_t(count));
            if (wokenRoom.size() < size_t(count))
                wokenRoom.resize(size_t(count));
        } catch (const std::bad_alloc&) {
            return;
        }
        std::fill_n(room.begin(), count, 0);
        std::fill_n(wokenRoom.begin(), count, int8_t(-1));
        answers = room.data();
        wokenAnswers = wokenRoom.data();
        placed = uint32_t(count);
    }

    // A hit: the answers so far may be wrong from here on.
    void forget()
    {
        if (++era == kEraEnd) {
            std::fill_n(answers, placed, 0);
            era = 1;
        }
    }

    // y->hasMoved(), for the body y at `place` of the numbered list (the
    // loop's searches give each body's place in the list they walk; -1: not
    // known).
    bool moved(HardBody* y, int32_t place)
    {
        if (uint32_t(place) >= placed)
            return y->hasMoved();
        uint32_t& answer = answers[place];
        if ((answer >> 1) == era)
            return (answer & 1) != 0;
        const bool moved = y->hasMoved();
        answer = era << 1 | uint32_t(moved);
        return moved;
    }

    // scratch.wasWoken(y), for the body y at `place` of the numbered list:
    // the woken list does not change during the loop, so the answer holds
    // for the whole loop.
    bool woken(const WokenScratch& scratch, const HardBody* y, int32_t place)
    {
        if (uint32_t(place) >= placed)
            return scratch.wasWoken(y);
        int8_t& answer = wokenAnswers[place];
        if (answer < 0)
            answer = scratch.wasWoken(y) ? 1 : 0;
        return answer != 0;
    }

private:
    static constexpr uint32_t kEraEnd = uint32_t(1) << 31;

    // This thread's rooms for the answers, kept from one loop to the next so
    // that they are not allocated each time (the serial loop runs on the
    // calling thread).
    static std::vector<uint32_t>& answerRoom()
    {
        thread_local std::vector<uint32_t> room;
        return room;
    }

    static std::vector<int8_t>& wokenAnswerRoom()
    {
        thread_local std::vector<int8_t> room;
        return room;
    }

    // By place: the era it was asked in, times two, plus the answer; good
    // only in that era (none is asked in era 0). Each hit begins an era.
    uint32_t* answers = nullptr;
    // By place: whether the body was woken, -1 until asked.
    int8_t* wokenAnswers = nullptr;
    uint32_t placed = 0;
    uint32_t era = 1;
};

struct RestingLoopState {
    WokenScratch& scratch;
    RestingAnswers answers = {};
    bool anyHit = false;
    bool wokenOnStatic = false;
};

// The pair of x and y just kept, at the front of foundPairs. True when it
// was corrected (which may move bodies that later tests read).
bool takeRestingHit(CollisionManager& m, HardBody* x, HardBody* y, const RestingTestOrder& order,
                    RestingLoopState& state)
{
    state.anyHit = true;
    if (order.onStatic) {
        // It rests one stage above the static body, as a moving body
        // reached from it would, and its pair is queued like theirs
        // (settleWokenOnStatic).
        CollisionManager::reachBodyFrom(order.xFirst ? x : y, order.xFirst ? y : x);
        state.wokenOnStatic = true;
        RestingPairNode* node = m.foundPairs.sentinel->next;
        if (m.constraintCoupling) {
            state.scratch.supports.push_back(node->value);
            removeNode(m.foundPairs, node);
            return false;
        }
        m.correctFoundPair(node->value);
        return true;
    }
    const int32_t stage = std::max(x->getContactStage(), y->getContactStage());
    x->setContactStage(stage);
    y->setContactStage(stage);
    x->enableInContact();
    y->enableInContact();
    m.correctFoundPair(m.foundPairs.sentinel->next->value);
    return true;
}

// What restingTestOrder asks of the body x of a row of the serial loop,
// kept for the row: whether it was woken (the woken list does not change
// during the loop), and whether it moved. That is asked when restingTestOrder
// would first ask it, and asked again after a correction of the row (which
// may move x); in between, the answer is the same and asking again does
// nothing more (the first question brought x's world data up to date).
struct RestingRow {
    HardBody* x;
    bool woken;
    int8_t moved;  // -1: not asked since the row began or its last correction

    bool xMoved()
    {
        if (moved < 0)
            moved = x->hasMoved() ? 1 : 0;
        return moved != 0;
    }
};

// One step of the serial loop: the row's body x (listed first) and y, with
// restingTestOrder(row.x, y, scratch) asked with what it asks of x kept by
// the row (most pairs are not tested: those return before any order is
// made).
inline void visitRestingPair(CollisionManager& m, RestingRow& row, HardBody* y, int32_t place, RestingLoopState& state)
{
    HardBody* x = row.x;
    if (restingPairBelongsTogether(x, y))
        return;
    const WokenScratch& scratch = state.scratch;
    const bool wokenPair = row.woken || (!scratch.woken.empty() && state.answers.woken(scratch, y, place));
    if (!wokenPair) {
        if (!row.xMoved() && !state.answers.moved(y, place))
            return;
        if (skipsRestingPair(x, y))
            return;
    }
    const RestingTestOrder order = testedPairOrder(x, y, wokenPair);
    if (m.testBodyPair(order.xFirst ? x : y, order.xFirst ? y : x) == 0)
        return;
    state.answers.forget();
    if (takeRestingHit(m, x, y, order, state))
        row.moved = -1;
}

// The serial loop from the body of node `xn` on, that body against the
// bodies from node `start` on and every later body against the bodies after
// it.
void restingRowsFrom(CollisionManager& m, RestingNode* xn, const RestingNode* start, RestingLoopState& state)
{
    const WokenScratch& scratch = state.scratch;
    state.answers.begin(m.restingCandidates.count);
    for (; xn; xn = xn->next, start = xn ? xn->next : nullptr) {
        RestingRow row{xn->value, !scratch.woken.empty() && scratch.wasWoken(xn->value), -1};
        forEachNearBodyAt(m.searchGrid(), row.x, start,
                          [&](HardBody* y, int32_t place) { visitRestingPair(m, row, y, place, state); });
    }
}

// The whole serial loop.
void restingRows(CollisionManager& m, RestingLoopState& state)
{
    RestingNode* first = m.restingCandidates.sentinel->next;
    if (first)
        restingRowsFrom(m, first, first->next, state);
}

using threadedDetection::LoopPart;
using threadedDetection::LoopTest;
using threadedDetection::NearLists;

// The loop's tests made ahead: item i is the body at place i of the resting
// bodies against the bodies after it near it. A test is made when both
// bodies are hulls with world data of their poses (the test then only reads
// them, with the energy stores held); any other is left to the merge, which
// makes it in its place on the calling thread (it may bring the bodies'
// world data up to date), as is a pair whose choice would (known false).
class RestingLoop : public threadedDetection::SharedLoop {
public:
    RestingLoop(CollisionManager& manager_, const std::vector<HardBody*>& bodies_, const NearLists& near_,
                const WokenScratch& scratch_, int parts)
        : manager(manager_), bodies(bodies_), near(near_), scratch(scratch_)
    {
        setItems(int32_t(bodies.size()), parts);
    }

    void item(int32_t i, int index, LoopPart& out) const override
    {
        HeldEnergyStores held;
        HardBody* x = bodies[size_t(i)];
        near.walk(i, i + 1, int32_t(bodies.size()), out.near, [&](int32_t j) {
            HardBody* y = bodies[size_t(j)];
            const RestingTestOrder order = restingTestOrder(x, y, scratch, false);
            if (!order.tested && order.known)
                return true;
            HardBody* first = order.xFirst ? x : y;
            HardBody* second = order.xFirst ? y : x;
            LoopTest test{i, j, nullptr, int16_t(index), 0, false, order.xFirst, order.onStatic, order.known};
            if (order.known)
                threadedDetection::makeTestAhead(manager, first, second, index, test);
            threadedDetection::keepTestMadeAhead(manager, out, index, test);
            return true;
        });
    }

private:
    CollisionManager& manager;
    const std::vector<HardBody*>& bodies;
    const NearLists& near;
    const WokenScratch& scratch;
};

// Tests made ahead from place `from` of `tests` on, which the serial order
// does not take: their records go back, their counts are taken back, and
// the collision states their preparation set are those before the loop
// again.
void dropTestsFrom(CollisionManager& m, std::vector<LoopTest>& tests, size_t from,
                   const threadedDetection::RestingPairsScratch& scratch)
{
    for (size_t r = from; r < tests.size(); ++r)
        threadedDetection::dropTestMadeAhead(m, tests[r], scratch);
}
}  // namespace

bool CollisionManager::testRestingPairs()
{
    WokenScratch& scratch = wokenScratch();
    if (!restingPairsToTest(*this, scratch))
        return false;
    RestingLoopState state{scratch};
    restingRows(*this, state);
    if (state.wokenOnStatic)
        settleWokenOnStatic(*this, scratch);
    return state.anyHit;
}

int64_t CollisionManager::pairsTestedBy(int threadIndex) const
{
    return threadIndex >= 0 && threadIndex <= ThreadSlots ? pairTestCounts[threadIndex].value : 0;
}

void CollisionManager::uncountPairTests(int threadIndex, int64_t count)
{
    if (threadIndex >= 0 && threadIndex <= ThreadSlots)
        pairTestCounts[threadIndex].value -= count;
}

namespace threadedDetection {

void makeTestAhead(CollisionManager& m, HardBody* first, HardBody* second, int index, LoopTest& test)
{
    if (!plainHullPair(first, second) || (first->flags & second->flags & HardBody::WorldUpdate) == 0)
        return;
    const int64_t before = m.pairsTestedBy(index);
    test.pair = m.testPooledPair(first, second, index);
    test.counted = int8_t(m.pairsTestedBy(index) - before);
    test.made = true;
}

void keepTestMadeAhead(CollisionManager& m, LoopPart& out, int index, const LoopTest& test)
{
    try {
        out.tests.push_back(test);
    } catch (...) {
        if (test.pair)
            m.freePair(test.pair, index);
        throw;
    }
}

void RestingPairsScratch::holdList(const NodeList<HardBody*>& list)
{
    nodes.clear();
    bodies.clear();
    states.clear();
    for (NodeList<HardBody*>::Node* node = list.sentinel->next; node; node = node->next) {
        nodes.push_back(node);
        bodies.push_back(node->value);
        states.push_back(node->value->getCollisionState());
    }
}

bool takeTestInOrder(CollisionManager& m, LoopTest& test, HardBody* first, HardBody* second,
                     RestingPairsScratch& scratch)
{
    if (!test.made) {
        const bool hit = m.testBodyPair(first, second) != 0;
        test.pair = hit ? m.foundPairs.sentinel->next->value : nullptr;
        return hit;
    }
    ++scratch.testsTaken;
    scratch.testsTakenFromWorkers += test.part > 0 ? 1 : 0;
    ContactPair* pair = test.pair;
    if (!pair)
        return false;
    m.foundPairs.push(pair);
    ++m.pairCount;
    second->computeEnergy();  // the store its preparation held
    return true;
}

void dropTestMadeAhead(CollisionManager& m, LoopTest& test, const RestingPairsScratch& scratch)
{
    if (!test.made)
        return;
    m.uncountPairTests(test.part, test.counted);
    if (test.pair) {
        m.freePair(test.pair, 0);
        test.pair = nullptr;
        scratch.bodies[size_t(test.row)]->setCollisionState(scratch.states[size_t(test.row)]);
        scratch.bodies[size_t(test.column)]->setCollisionState(scratch.states[size_t(test.column)]);
    }
}

bool testRestingPairsShared(CollisionManager& m, WorkerPool& pool, int workers, LoopPart* outputs, int parts,
                            NearLists& near, RestingPairsScratch& scratch, const LoopHomes* homes)
{
    WokenScratch& woken = wokenScratch();
    if (!restingPairsToTest(m, woken))
        return false;
    RestingLoopState state{woken};
    if (m.restingCandidates.count < kRestingRowsForAFork) {
        restingRows(m, state);
        if (state.wokenOnStatic)
            settleWokenOnStatic(m, woken);
        return state.anyHit;
    }
    scratch.holdList(m.restingCandidates);
    // restingPairsToTest numbered the resting bodies for the loop.
    near.searchNumbered(m.searchGrid(), scratch.bodies);
    RestingLoop loop(m, scratch.bodies, near, woken, parts);
    if (homes)
        loop.setHomes(*homes);
    loop.outputs = outputs;
    runShared(pool, workers, loop);

    std::vector<LoopTest>& tests = scratch.tests;
    tests.clear();
    for (int p = 0; p < parts; ++p) {
        tests.insert(tests.end(), outputs[p].tests.begin(), outputs[p].tests.end());
        outputs[p].tests.clear();
    }
    // No two tests share a place in the serial loop.
    std::sort(tests.begin(), tests.end(), threadedDetection::testedInSerialOrder);

    size_t taken = 0;
    bool corrected = false;
    try {
        while (taken < tests.size() && !corrected) {
            LoopTest& test = tests[taken++];
            HardBody* x = scratch.bodies[size_t(test.row)];
            HardBody* y = scratch.bodies[size_t(test.column)];
            const RestingTestOrder order =
                test.known ? RestingTestOrder{true, test.xFirst, test.onStatic, true} : restingTestOrder(x, y, woken);
            if (!order.tested)
                continue;
            const bool hit =
                threadedDetection::takeTestInOrder(m, test, order.xFirst ? x : y, order.xFirst ? y : x, scratch);
            if (hit)
                corrected = takeRestingHit(m, x, y, order, state);
        }
        if (corrected) {
            dropTestsFrom(m, tests, taken, scratch);
            // A body that a hit taken so far prepared stays in contact.
            for (size_t r = 0; r < taken; ++r) {
                if (const ContactPair* pair = tests[r].pair) {
                    pair->bodyA->setCollisionState(EMotionState::InContact);
                    pair->bodyB->setCollisionState(EMotionState::InContact);
                }
            }
            const LoopTest& last = tests[taken - 1];
            restingRowsFrom(m, scratch.nodes[size_t(last.row)], scratch.nodes[size_t(last.column)]->next, state);
        }
    } catch (...) {
        dropTestsFrom(m, tests, taken, scratch);
        throw;
    }
    if (state.wokenOnStatic)
        settleWokenOnStatic(m, woken);
    return state.anyHit;
}

}  // namespace threadedDetection
