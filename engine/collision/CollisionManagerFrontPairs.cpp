// The contact front against itself, at the start of each propagation pass:
// every two front bodies near each other (not of one fracture body) are
// tested, and a hit is corrected at once. The calling thread runs it alone
// (testFrontPairs), or the threaded detection makes its tests ahead on every
// thread and takes their results in the serial order up to the first
// correction, as the resting bodies' loop does
// (CollisionManagerRestingPairs.cpp; threadedDetection::testFrontPairsShared).
// Most passes find no pair here: the front's bodies were reached side by
// side, and what they touch lies above or below them.

#include <algorithm>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerNearTests.h"
#include "engine/collision/CollisionManagerEarlyRefreshes.h"
#include "engine/collision/HeldEnergyStores.h"
#include "engine/collision/ThreadedFrontPairs.h"
#include "engine/collision/ThreadedNearLists.h"
#include "engine/collision/ThreadedSharedLoop.h"

namespace {
using FrontNode = NodeList<HardBody*>::Node;

// Fewest front bodies for which the loop's tests are made on the workers.
// A shorter front is tested on the calling thread: on the 1,000-box pile most
// passes' fronts hold 16 to 63 bodies, whose tests cost about as much as the
// fork and join that would share them (seven tasks, most taken back by the
// calling thread at the join on a busy machine).
constexpr int32_t kFrontRowsForAFork = 64;

// The serial loop from the body of node `xn` on, that body against the
// bodies from node `start` on and every later body against the bodies after
// it.
void frontRowsFrom(CollisionManager& m, FrontNode* xn, const FrontNode* start, bool& anyHit)
{
    for (; xn; xn = xn->next, start = xn ? xn->next : nullptr) {
        HardBody* x = xn->value;
        // x (listed first) and y: a kept pair is corrected at once.
        m.testNearBodies(x, start, OutsideFractureBodyOf(x), [&](HardBody*) {
            anyHit = true;
            m.correctFoundPair(m.foundPairs.sentinel->next->value);
        });
    }
}

using threadedDetection::LoopPart;
using threadedDetection::LoopTest;
using threadedDetection::NearLists;

// The loop's tests made ahead: item i is the front body at place i against
// the front bodies after it near it. A test of two hulls with world data of
// their poses is made (it only reads them, with the energy stores held);
// any other is left to the merge.
class FrontLoop : public threadedDetection::SharedLoop {
public:
    FrontLoop(CollisionManager& manager_, const std::vector<HardBody*>& bodies_, const NearLists& near_,
              std::vector<int32_t>& rows_, int parts)
        : rows(rows_), manager(manager_), bodies(bodies_), near(near_)
    {
        setItems(int32_t(bodies.size()), parts);
    }

    void item(int32_t i, int index, LoopPart& out) const override
    {
        HeldEnergyStores held;
        HardBody* x = bodies[size_t(i)];
        // Row i's tests: [start, end) of thread index `part`'s output, in
        // the serial order (a row is made by one thread).
        int32_t* span = &rows[3 * size_t(i)];
        span[0] = index;
        span[1] = int32_t(out.tests.size());
        span[2] = span[1];
        near.walk(i, i + 1, int32_t(bodies.size()), out.near, [&](int32_t j) {
            HardBody* y = bodies[size_t(j)];
            if (CollisionManager::sameFractureBody(x, y))
                return true;
            LoopTest test{i, j, nullptr, int16_t(index), 0, false, true, false, true};
            threadedDetection::makeTestAhead(manager, x, y, index, test);
            threadedDetection::keepTestMadeAhead(manager, out, index, test);
            span[2] = int32_t(out.tests.size());
            return true;
        });
    }

private:
    std::vector<int32_t>& rows;
    CollisionManager& manager;
    const std::vector<HardBody*>& bodies;
    const NearLists& near;
};

// Every test made ahead from test `next` of row `row` on.
void dropFrontTestsAfter(CollisionManager& m, LoopPart* outputs, const threadedDetection::RestingPairsScratch& scratch,
                         size_t row, int32_t next)
{
    const size_t rowCount = scratch.bodies.size();
    for (size_t r = row; r < rowCount; ++r) {
        const int32_t* span = &scratch.rowSpans[3 * r];
        std::vector<LoopTest>& made = outputs[span[0]].tests;
        for (int32_t k = r == row ? next : span[1]; k < span[2]; ++k)
            threadedDetection::dropTestMadeAhead(m, made[size_t(k)], scratch);
    }
}
}  // namespace

bool CollisionManager::testFrontPairs()
{
    bool anyHit = false;
    numberForSearch(contactFront);
    if (FrontNode* first = contactFront.sentinel->next)
        frontRowsFrom(*this, first, first->next, anyHit);
    return anyHit;
}

namespace threadedDetection {

bool testFrontPairsShared(CollisionManager& m, WorkerPool& pool, int workers, LoopPart* outputs, int parts,
                          NearLists& near, RestingPairsScratch& scratch, CollisionManagerEarlyRefreshes& early,
                          const LoopHomes* homes)
{
    if (m.contactFront.count < kFrontRowsForAFork)
        return early.serialStep([&] { return m.testFrontPairs(); });
    m.numberForSearch(m.contactFront);
    scratch.holdList(m.contactFront);
    // Every thread reads every front body: their world data are brought up
    // to date first (the front's next loop would do it anyway), and a body
    // that a test taken below meets counts as met.
    for (HardBody* body : scratch.bodies)
        early.refresh(body);
    near.searchNumbered(m.searchGrid(), scratch.bodies);
    const size_t rowCount = scratch.bodies.size();
    scratch.rowSpans.assign(3 * rowCount, 0);
    FrontLoop loop(m, scratch.bodies, near, scratch.rowSpans, parts);
    if (homes)
        loop.setHomes(*homes);
    loop.outputs = outputs;
    runShared(pool, workers, loop);

    // The rows in order, each row's tests in order: the serial order.
    bool anyHit = false;
    size_t row = 0;
    int32_t next = 0;  // the next test of the row in hand
    const LoopTest* cut = nullptr;
    try {
        for (; row < rowCount && !cut; ++row) {
            const int32_t* span = &scratch.rowSpans[3 * row];
            std::vector<LoopTest>& made = outputs[span[0]].tests;
            for (next = span[1]; next < span[2];) {
                LoopTest& test = made[size_t(next++)];
                HardBody* x = scratch.bodies[size_t(test.row)];
                HardBody* y = scratch.bodies[size_t(test.column)];
                early.met(x);
                early.met(y);
                if (threadedDetection::takeTestInOrder(m, test, x, y, scratch)) {
                    anyHit = true;
                    m.correctFoundPair(m.foundPairs.sentinel->next->value);
                    cut = &test;
                    break;
                }
            }
            if (cut)
                break;
        }
    } catch (...) {
        dropFrontTestsAfter(m, outputs, scratch, row, next);
        for (int p = 0; p < parts; ++p)
            outputs[p].tests.clear();
        throw;
    }
    if (cut) {
        // The hit taken last is the only one: the tests after it are the
        // serial remainder's.
        dropFrontTestsAfter(m, outputs, scratch, row, next);
        cut->pair->bodyA->setCollisionState(EMotionState::InContact);
        cut->pair->bodyB->setCollisionState(EMotionState::InContact);
        const int32_t xPlace = cut->row;
        const int32_t yPlace = cut->column;
        early.serialStep([&] {
            frontRowsFrom(m, scratch.nodes[size_t(xPlace)], scratch.nodes[size_t(yPlace)]->next, anyHit);
            return false;
        });
    }
    for (int p = 0; p < parts; ++p)
        outputs[p].tests.clear();
    return anyHit;
}

}  // namespace threadedDetection
