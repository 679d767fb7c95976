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

// 64 boxes resting apart on the ground, each keeping one pair with it in
// every detection, on 4 threads.
void addRestingBoxes(Scene& scene)
{
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k)
            scene.addCube(MgcVector3(2.0 * i, 0.5, 2.0 * k));
    }
    scene.start();
    scene.world->setNumThreads(4);
}

}  // namespace

// The boxes settle with each worker doing its own share, then run with the
// workers held back, so that the calling thread keeps every pair, then with
// the workers doing their own shares again.
TEST(CollisionManagerThreadsPairRecords, SteadySceneMakesNoRecordWhicheverThreadKeepsThePairs)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    Scene scene;
    addRestingBoxes(scene);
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
    const CollisionManager& manager = scene.manager();
    EXPECT_GE(manager.contactPairs.count, 64);
    // The records made stay near what one detection keeps: the pairs in
    // contact and, for each thread, a share of its own and a batch taken on
    // top.
    const int64_t perThread = 2 * CollisionManager::PairBatch + 2;
    EXPECT_LE(manager.getPairAllocations(), manager.contactPairs.count + 4 * perThread);
}

// Records beyond the threads' shares wait in a reserve: a thread whose pool
// runs dry takes a batch from it before it makes new records, and the
// reserve comes back with the shares.
TEST(CollisionManagerThreadsPairRecords, DryPoolTakesFromTheReserveBeforeMakingRecords)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    ASSERT_EQ(manager.workerCount(), 3);
    const int batch = CollisionManager::PairBatch;
    const int share = batch + 2;
    // Records come in batches: 6 of them leave a batch and 8 in reserve.
    std::vector<ContactPair*> taken;
    for (int i = 0; i < 6 * batch; ++i)
        taken.push_back(manager.allocPair(0));
    for (ContactPair* pair : taken)
        manager.freePair(pair, 0);
    taken.clear();
    const int pooled = manager.pairPool.count;
    ASSERT_EQ(pooled, 6 * batch);
    const int reserve = pooled - 4 * share;
    ASSERT_EQ(reserve, batch + 8);
    const int64_t made = manager.getPairAllocations();

    manager.distributePairRecords();
    NodeList<ContactPair*>& pool = manager.workerPairPools[1];
    ASSERT_EQ(pool.count, share);
    for (int i = 0; i < share; ++i)
        taken.push_back(manager.allocPair(2));
    EXPECT_EQ(pool.count, 0);
    taken.push_back(manager.allocPair(2));
    EXPECT_EQ(pool.count, batch - 1) << "a whole batch from the reserve";
    for (int i = 0; i < batch - 1; ++i)
        taken.push_back(manager.allocPair(2));
    taken.push_back(manager.allocPair(2));
    EXPECT_EQ(pool.count, 7) << "the last 8 of the reserve";
    EXPECT_EQ(manager.getPairAllocations(), made) << "nothing made while the reserve lasts";
    for (int i = 0; i < 7; ++i)
        taken.push_back(manager.allocPair(2));
    taken.push_back(manager.allocPair(2));
    EXPECT_EQ(manager.getPairAllocations(), made + batch) << "a batch made once the reserve is empty";
    for (ContactPair* pair : taken) {
        ASSERT_NE(pair, nullptr);
        EXPECT_FALSE(pair->pooled);
        manager.freePair(pair, 2);
    }

    manager.collectPairRecords();
    EXPECT_EQ(manager.pairPool.count, pooled + batch) << "every record back";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(manager.workerPairPools[k].count, 0);
}

// The records the pools lack when a threaded detection starts are planned
// for the threads of the fork that refreshes the candidates: each makes its
// part once, into a list of its own, and the reserve takes them all once
// the fork is over. A plan made when nothing is lacking makes no record.
TEST(CollisionManagerThreadsPairRecords, LackingRecordsAreMadeByEveryThreadOfTheRefreshFork)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    const int share = CollisionManager::PairBatch + 2;
    struct Case {
        const char* name;
        int threads;   // of the refresh fork
        int pooled;    // records in pairPool before the plan
        int expected[4];  // records each thread index makes
    };
    // Four shares are needed (three workers and the calling thread), 72
    // records; the calling thread's pool takes records a batch at a time.
    static_assert(4 * share == 72);
    const Case cases[] = {
        {"an empty pool, four threads", 4, 0, {share, share, share, share}},
        {"an empty pool, three threads", 3, 0, {24, 24, 24, 0}},
        {"a pool short of eight", 4, 64, {2, 2, 2, 2}},
        {"a pool short of eight, two threads", 2, 64, {4, 4, 0, 0}},
        {"a full pool", 4, 80, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CollisionManager m;
        ASSERT_EQ(m.workerCount(), 3);
        m.workerPool->workersInUse = 3;
        std::vector<ContactPair*> taken;
        for (int i = 0; i < c.pooled; ++i)
            taken.push_back(m.allocPair(0));
        for (ContactPair* pair : taken)
            m.freePair(pair, 0);
        const int pooled = m.pairPool.count;
        const int64_t madeBefore = m.getPairAllocations();
        int64_t byThread[4];
        for (int t = 0; t < 4; ++t)
            byThread[t] = m.pairAllocationsBy(t);

        m.planPairRecords(c.threads);
        m.distributePairRecords();
        EXPECT_EQ(m.getPairAllocations(), madeBefore) << c.name << ": the calling thread's hand-out makes none";
        for (int round = 0; round < 2; ++round) {
            for (int t = 0; t < 4; ++t)
                m.makePlannedPairRecords(t);
        }
        int expectedAll = 0;
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(m.pairAllocationsBy(t) - byThread[t], c.expected[t]) << c.name << ", thread " << t;
            expectedAll += c.expected[t];
        }
        m.takeMadePairRecords();
        m.collectPairRecords();
        EXPECT_EQ(m.pairPool.count, pooled + expectedAll) << c.name << ": every record back";
        EXPECT_GE(m.pairPool.count, 4 * share) << c.name;
    }
}
