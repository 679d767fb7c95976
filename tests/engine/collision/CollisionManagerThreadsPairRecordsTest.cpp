// The pair records of threaded detection: every thread keeps the pairs it
// finds in records of its own pool, and which thread finds which pairs
// changes from one detection to the next. A steady scene makes no record
// and allocates nothing, however the pairs fall between the threads.

#include <gtest/gtest.h>

#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/HeapCounter.h"
#include "support/ThreadsScene.h"

using namespace threadscene;

namespace {

// Heap allocations and pair records made while `frames` frames run.
struct PairRecordsCost {
    long allocations;
    int64_t records;
};

PairRecordsCost costOfFrames(Scene& scene, int frames)
{
    const int64_t records = scene.manager().getPairAllocations();
    heapcounter::startCounting();
    for (int n = 0; n < frames; ++n)
        EXPECT_TRUE(scene.frame()) << "frame " << n;
    const long allocations = heapcounter::stopCounting();
    return {allocations, scene.manager().getPairAllocations() - records};
}

}  // namespace

// 64 boxes resting apart on the ground keep one pair each with the ground in
// every detection. They settle with each worker doing its own share, then
// run with the workers held back, so that the calling thread keeps every
// pair, then with the workers doing their own shares again.
TEST(CollisionManagerThreadsPairRecords, SteadySceneMakesNoRecordWhicheverThreadKeepsThePairs)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    Scene scene;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k)
            scene.addCube(MgcVector3(2.0 * i, 0.5, 2.0 * k));
    }
    scene.start();
    scene.world->setNumThreads(4);
    ASSERT_EQ(scene.world->getNumThreads(), 4);
    WorkerPool& pool = *scene.manager().workerPool;
    pool.takeOverLateShares = false;
    costOfFrames(scene, 12);
    ASSERT_GE(scene.manager().contactPairs.count, 64);

    pool.takeOverLateShares = true;
    {
        HeldWorkers held;
        const PairRecordsCost cost = costOfFrames(scene, 12);
        EXPECT_EQ(cost.records, 0) << "workers held back";
        EXPECT_EQ(cost.allocations, 0) << "workers held back";
    }
    pool.takeOverLateShares = false;
    const PairRecordsCost cost = costOfFrames(scene, 12);
    EXPECT_EQ(cost.records, 0) << "workers doing their own shares";
    EXPECT_EQ(cost.allocations, 0) << "workers doing their own shares";
    EXPECT_GE(scene.manager().contactPairs.count, 64);
}
