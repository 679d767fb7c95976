#pragma once
// The resting bodies' loop of the threaded detection, with its pair tests
// made ahead on every thread (CollisionManagerRestingPairs.cpp).

#include <cstdint>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ThreadedSharedLoop.h"
#include "geometry/math/NodeList.h"

class CollisionManager;
struct WorkerPool;

namespace threadedDetection {

struct NearLists;

// Kept from one detection to the next, so that the loop allocates nothing
// once it has grown to the scene: the resting bodies in order (their nodes,
// and their collision states before the loop) and the tests in serial
// order.
struct RestingPairsScratch {
    std::vector<NodeList<HardBody*>::Node*> nodes;
    std::vector<HardBody*> bodies;
    std::vector<EMotionState> states;
    std::vector<LoopTest> tests;
    // Per body, where the tests of its row stand: thread index of the
    // output, first and end place there (the front against itself).
    std::vector<int32_t> rowSpans;
    // Tests made ahead that the serial order took, and of them those made
    // on a worker, since the manager's first threaded detection.
    int64_t testsTaken = 0;
    int64_t testsTakenFromWorkers = 0;

    // The bodies of `list` in its order, with their nodes and collision
    // states, in place of those held.
    void holdList(const NodeList<HardBody*>& list);
};

// The pair of `first` and `second` tested ahead on thread `index` into
// test (its record, and the pair tests the test counted), when both are
// hulls whose world data are current; otherwise the test is left unmade,
// for the serial order to make in its place.
void makeTestAhead(CollisionManager& m, HardBody* first, HardBody* second, int index, LoopTest& test);
// Keeps test in out; a test that cannot be kept gives its record back.
void keepTestMadeAhead(CollisionManager& m, LoopPart& out, int index, const LoopTest& test);
// The test of `first` (bodyA) and `second` taken in its place in the serial
// order: one made ahead is taken as it was made (its record joins the found
// pairs), any other is made now. True for a pair found.
bool takeTestInOrder(CollisionManager& m, LoopTest& test, HardBody* first, HardBody* second,
                     RestingPairsScratch& scratch);
// A test made ahead that the serial order does not take leaves nothing
// behind: its record goes back, its count is taken back from its thread's,
// and the collision states its preparation set are those before the loop
// again.
void dropTestMadeAhead(CollisionManager& m, LoopTest& test, const RestingPairsScratch& scratch);

// CollisionManager::testRestingPairs with its tests made on the calling
// thread and `workers` workers of the pool (outputs: one per thread index,
// parts of them), taken in the serial order. The same pairs, contacts,
// poses, flags and pair-test counts as the serial loop. Runs on the calling
// thread alone for a few resting bodies. The loop's item k (the resting
// body at place k) has its home in `homes` (null: none).
bool testRestingPairsShared(CollisionManager& m, WorkerPool& pool, int workers, LoopPart* outputs, int parts,
                            NearLists& near, RestingPairsScratch& scratch, const LoopHomes* homes);

}  // namespace threadedDetection
