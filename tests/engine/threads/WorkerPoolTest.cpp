#include "engine/threads/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <thread>

#include "engine/collision/CollisionManager.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/threads/stdThreadsApi.h"

namespace {
// Resets the process-wide test controls whatever a test does.
struct ThreadControls {
    ~ThreadControls()
    {
        stdThreadsApi::overrideProcessorCount(0);
        stdThreadsApi::failCreationAfter(-1);
        stdThreadsApi::setStartHook(nullptr);
    }
};

// Counts the workers a fork ran and on which threads.
std::atomic<int> runs{0};
std::atomic<int> offCaller{0};
std::thread::id callerId;
int countRun(void* argument)
{
    auto* record = static_cast<WorkerThreadRecord*>(argument);
    record->result = static_cast<unsigned>(1u << record->index);
    ++runs;
    if (std::this_thread::get_id() != callerId)
        ++offCaller;
    return 0;
}

int failOnSecond(void* argument)
{
    auto* record = static_cast<WorkerThreadRecord*>(argument);
    if (record->index == 2)
        throw std::runtime_error("second worker");
    ++runs;
    return 0;
}
}  // namespace

TEST(WorkerPool, WorkerCountIsProcessorsLessOneAtMost31)
{
    struct Case {
        int processors;
        int workers;
    };
    const Case cases[] = {{1, 0}, {2, 1}, {8, 7}, {32, 31}, {40, 31}, {0, 0}, {-3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(workerCountFor(c.processors), c.workers) << c.processors << " processors";
}

TEST(WorkerPool, ManagerPoolFollowsTheProcessorCount)
{
    ThreadControls controls;
    const int cases[] = {1, 2, 5, 40};
    for (int processors : cases) {
        stdThreadsApi::overrideProcessorCount(processors);
        CollisionManager manager;
        const int expected = workerCountFor(processors);
        ASSERT_NE(manager.workerPool, nullptr);
        EXPECT_EQ(manager.workerCount(), expected);
        EXPECT_EQ(manager.workerPool->maximumWorkers, expected);
        EXPECT_EQ(manager.workerPool->workersInUse, expected);
        EXPECT_EQ(activeWorkerPool(), manager.workerPool);
        EXPECT_EQ(CollisionManager::workerJointWorkspaceCount(), expected);
        for (int k = 0; k < expected; ++k) {
            EXPECT_EQ(manager.workerPool->records[k].index, k + 1);
            EXPECT_EQ(manager.workerPool->records[k].workList, &manager.workerWorkLists[k]);
            EXPECT_NE(manager.workspaceOfThread(k + 1), nullptr);
            EXPECT_EQ(CollisionManager::threadJointWorkspace(k + 1), manager.workerJointWorkspace(k + 1));
        }
        EXPECT_EQ(manager.workspaceOfThread(expected + 1), nullptr);
        EXPECT_EQ(manager.threadSetting, 1) << "the setting starts serial";
        EXPECT_EQ(setAllProcessors(&manager), expected + 1);
        EXPECT_EQ(manager.threadSetting, expected + 1);
    }
    EXPECT_EQ(activeWorkerPool(), nullptr) << "the last manager took its pool along";
}

TEST(WorkerPool, OlderManagerLeavesTheNewerOnesPoolAlone)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    auto* older = new CollisionManager();
    CollisionManager newer;
    EXPECT_EQ(activeWorkerPool(), newer.workerPool);
    delete older;
    EXPECT_EQ(activeWorkerPool(), newer.workerPool);
    EXPECT_EQ(CollisionManager::threadJointWorkspace(3), newer.workerJointWorkspace(3));
}

TEST(WorkerPool, ReleaseAndSetAllProcessorsWithoutPool)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(3);
    CollisionManager manager;
    EXPECT_EQ(releaseWorkerPool(&manager), 0);
    EXPECT_EQ(manager.workerPool, nullptr);
    EXPECT_EQ(manager.workerContactWorkspaces, nullptr);
    EXPECT_EQ(releaseWorkerPool(&manager), -1);
    manager.threadSetting = 5;
    EXPECT_EQ(setAllProcessors(&manager), 0);
    EXPECT_EQ(manager.threadSetting, 1);
    EXPECT_EQ(initWorkerPool(&manager), 2);
}

TEST(WorkerPool, ForkRunsEveryWorkerOnItsOwnThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(5);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    runs = 0;
    offCaller = 0;
    callerId = std::this_thread::get_id();
    const int64_t before = stdThreadsApi::threadsCreated();
    {
        WorkerFork fork(pool, countRun);
        for (int k = 0; k < 4; ++k)
            fork.start(k);
        fork.join();
    }
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 4);
    EXPECT_EQ(runs.load(), 4);
    EXPECT_EQ(offCaller.load(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pool.records[k].started, 0);
        EXPECT_EQ(pool.records[k].thread, nullptr);
    }
}

TEST(WorkerPool, CallingThreadRunsTheWorkersWhoseThreadCouldNotBeMade)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(5);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    runs = 0;
    offCaller = 0;
    callerId = std::this_thread::get_id();
    for (int k = 0; k < 4; ++k)
        pool.records[k].result = 0;
    stdThreadsApi::failCreationAfter(1);
    {
        WorkerFork fork(pool, countRun);
        for (int k = 0; k < 4; ++k)
            fork.start(k);
        EXPECT_EQ(fork.leftovers(), 3);
        fork.join();
    }
    EXPECT_EQ(runs.load(), 4) << "no worker's share is lost";
    EXPECT_EQ(offCaller.load(), 1);
    unsigned combined = 0;
    for (int k = 0; k < 4; ++k)
        combined |= pool.records[k].result;
    EXPECT_EQ(combined, 0x2u | 0x4u | 0x8u | 0x10u);
}

TEST(WorkerPool, FailureOnAWorkerIsRaisedOnTheCallingThreadAfterTheJoin)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    runs = 0;
    {
        WorkerFork fork(pool, failOnSecond);
        for (int k = 0; k < 3; ++k)
            fork.start(k);
        EXPECT_THROW(fork.join(), std::runtime_error);
    }
    EXPECT_EQ(runs.load(), 2) << "the other workers finished before the failure was raised";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pool.records[k].started, 0);
}

// Every thread index a pool hands out, and every index the per-thread
// accessors accept, lies within the 32-entry tables (0 the calling thread,
// 1 to 31 the workers).
TEST(WorkerPool, ThreadIndicesStayWithinTheThirtyTwoEntryTables)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(64);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    ASSERT_EQ(pool.maximumWorkers, 31);
    EXPECT_EQ(pool.records[30].index, 31);
    EXPECT_EQ(pool.records[30].workList, &manager.workerWorkLists[30]);

    ContactPair* last = manager.allocPair(31);
    EXPECT_NE(last, nullptr);
    manager.freePair(last, 31);
    for (int index : {32, 33, 100, -1}) {
        EXPECT_EQ(manager.allocPair(index), nullptr) << index;
        EXPECT_EQ(manager.workspaceOfThread(index), nullptr) << index;
        EXPECT_EQ(manager.workerJointWorkspace(index), nullptr) << index;
        EXPECT_EQ(CollisionManager::threadJointWorkspace(index), nullptr) << index;
    }
    EXPECT_NE(manager.workerJointWorkspace(31), nullptr);

    // A fork ignores workers beyond the pool.
    runs = 0;
    callerId = std::this_thread::get_id();
    const int64_t before = stdThreadsApi::threadsCreated();
    {
        WorkerFork fork(pool, countRun);
        fork.start(31);
        fork.start(-1);
        fork.start(30);
        fork.join();
    }
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 1);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(pool.records[30].result, 1u << 31);
}

// A worker's thread outlives its fork: it waits for the next task, so a
// second fork makes no thread (and allocates nothing for one).
TEST(WorkerPool, LaterForksRunOnTheThreadsOfTheFirst)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(5);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    const int64_t before = stdThreadsApi::threadsCreated();
    for (int round = 0; round < 3; ++round) {
        runs = 0;
        offCaller = 0;
        WorkerFork fork(pool, countRun);
        for (int k = 0; k < 4; ++k)
            fork.start(k);
        fork.join();
        EXPECT_EQ(runs.load(), 4) << round;
        EXPECT_EQ(offCaller.load(), 4) << round;
    }
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 4);
}

namespace {
void failStart()
{
    throw std::bad_alloc();
}
}  // namespace

// A thread that ends before it runs its task (its start failed) raises that
// failure at the join, also in a fork that takes over late tasks; the
// worker's next fork makes it a new thread.
TEST(WorkerPool, AWorkerWhoseThreadFailedToStartGetsANewOne)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(2);
    for (bool takeOver : {false, true}) {
        CollisionManager manager;
        WorkerPool& pool = *manager.workerPool;
        runs = 0;
        callerId = std::this_thread::get_id();
        stdThreadsApi::setStartHook(failStart);
        {
            WorkerFork fork(pool, countRun, takeOver);
            fork.start(0);
            EXPECT_THROW(fork.join(), std::bad_alloc) << takeOver;
        }
        stdThreadsApi::setStartHook(nullptr);
        EXPECT_EQ(runs.load(), 0) << takeOver;
        const int64_t before = stdThreadsApi::threadsCreated();
        {
            WorkerFork fork(pool, countRun, takeOver);
            fork.start(0);
            fork.join();
        }
        EXPECT_EQ(runs.load(), 1) << takeOver;
        EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 1) << takeOver;
    }
}

// What workers write side by side (their records, pair pools, work lists,
// contact workspaces and counters) lies a cache line apart.
TEST(WorkerPool, PerThreadDataLiesOnCacheLinesOfItsOwn)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    auto apart = [](const void* a, const void* b) {
        return reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a) >= kCacheLineSize &&
               reinterpret_cast<uintptr_t>(a) % kCacheLineSize == 0;
    };
    for (int k = 0; k + 1 < 3; ++k) {
        EXPECT_TRUE(apart(&manager.workerPool->records[k], &manager.workerPool->records[k + 1])) << k;
        EXPECT_TRUE(apart(&manager.workerPairPools[k], &manager.workerPairPools[k + 1])) << k;
        EXPECT_TRUE(apart(&manager.workerWorkLists[k], &manager.workerWorkLists[k + 1])) << k;
        EXPECT_TRUE(apart(manager.workspaceOfThread(k + 1), manager.workspaceOfThread(k + 2))) << k;
    }
    EXPECT_EQ(alignof(PerThreadCount), kCacheLineSize);
    EXPECT_EQ(sizeof(PerThreadCount), kCacheLineSize);
}

// Forks that follow each other at once find the workers still watching;
// forks after a pause longer than the watch find them parked. Either way
// every task runs once, on its worker's thread, and the join sees what the
// task wrote.
TEST(WorkerPool, ForksAtOnceAndAfterAPauseRunEveryTaskOnce)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    const int64_t before = stdThreadsApi::threadsCreated();
    for (int round = 0; round < 400; ++round) {
        runs = 0;
        offCaller = 0;
        {
            WorkerFork fork(pool, countRun);
            for (int k = 0; k < 3; ++k) {
                pool.records[k].result = 0;
                fork.start(k);
            }
            fork.join();
        }
        ASSERT_EQ(runs.load(), 3) << round;
        ASSERT_EQ(offCaller.load(), 3) << round;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(pool.records[k].result, 1u << (k + 1)) << round;
        if (round % 50 == 49)
            std::this_thread::sleep_for(std::chrono::microseconds(4 * kWorkerWatchMicroseconds));
    }
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 3);
}

namespace {
// One fork of countRun over workers 0 .. count - 1, joined; the counts and
// the records' results start afresh.
void forkCounting(WorkerPool& pool, int count, bool takeOver)
{
    runs = 0;
    offCaller = 0;
    WorkerFork fork(pool, countRun, takeOver);
    for (int k = 0; k < count; ++k) {
        pool.records[k].result = 0;
        fork.start(k);
    }
    fork.join();
}
}  // namespace

// A fork that takes over late tasks does not wait for workers that have not
// started: held back, every worker's task runs once on the calling thread
// at the join (with the worker's record); released, the same threads run the
// next forks' tasks, and no task taken back ever runs again.
TEST(WorkerPool, JoinRunsTheTasksOfWorkersThatHaveNotStarted)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    // Threads made and running before they are held.
    forkCounting(pool, 3, false);
    const int64_t before = stdThreadsApi::threadsCreated();
    holdWorkersBeforeTasks(true);
    for (int round = 0; round < 20; ++round) {
        forkCounting(pool, 3, true);
        ASSERT_EQ(runs.load(), 3) << round;
        ASSERT_EQ(offCaller.load(), 0) << round;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(pool.records[k].result, 1u << (k + 1)) << round;
            ASSERT_EQ(pool.records[k].started, 0) << round;
        }
    }
    // A fork dropped without its join takes its tasks back unrun.
    runs = 0;
    {
        WorkerFork fork(pool, countRun, true);
        fork.start(0);
    }
    holdWorkersBeforeTasks(false);
    EXPECT_EQ(runs.load(), 0);
    for (int round = 0; round < 200; ++round) {
        forkCounting(pool, 3, false);
        ASSERT_EQ(runs.load(), 3) << round;
        ASSERT_EQ(offCaller.load(), 3) << round;
    }
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before);
}

// Forks that take over late tasks, one after the other and after pauses:
// every task runs exactly once, on its worker or on the calling thread.
TEST(WorkerPool, TakingOverForksRunEveryTaskOnce)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    for (int round = 0; round < 400; ++round) {
        forkCounting(pool, 7, true);
        ASSERT_EQ(runs.load(), 7) << round;
        for (int k = 0; k < 7; ++k)
            ASSERT_EQ(pool.records[k].result, 1u << (k + 1)) << round;
        if (round % 100 == 99)
            std::this_thread::sleep_for(std::chrono::microseconds(4 * kWorkerWatchMicroseconds));
    }
}

// The pool counts its forks, the tasks handed to worker threads and those
// the calling thread took back: workers that run freely take none back,
// held workers have every task taken back, and the counts only grow.
TEST(WorkerPool, ForkCountsTellTasksTakenBackFromTasksRunOnWorkers)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    const WorkerForkCounts fresh = forkCountsOf(pool);
    EXPECT_EQ(fresh.forks, 0);
    EXPECT_EQ(fresh.tasksPosted, 0);
    EXPECT_EQ(fresh.tasksTakenBack, 0);
    EXPECT_EQ(fresh.workerParks, 0);

    for (int round = 0; round < 10; ++round)
        forkCounting(pool, 3, false);
    const WorkerForkCounts free = forkCountsOf(pool);
    EXPECT_EQ(free.forks, 10);
    EXPECT_EQ(free.tasksPosted, 30);
    EXPECT_EQ(free.tasksTakenBack, 0);

    holdWorkersBeforeTasks(true);
    for (int round = 0; round < 5; ++round) {
        forkCounting(pool, 2, true);
        ASSERT_EQ(runs.load(), 2) << round;
        ASSERT_EQ(offCaller.load(), 0) << round;
    }
    holdWorkersBeforeTasks(false);
    const WorkerForkCounts held = forkCountsOf(pool);
    EXPECT_EQ(held.forks, 15);
    EXPECT_EQ(held.tasksPosted, 40);
    EXPECT_EQ(held.tasksTakenBack, 10);
    EXPECT_GE(held.workerParks, free.workerParks);
}

// A worker left without a task for longer than its watch parks, and the
// pool counts it once the worker wakes for its next task (by that task's
// join at the latest).
TEST(WorkerPool, ForkCountsTellWorkersThatParked)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(2);
    CollisionManager manager;
    WorkerPool& pool = *manager.workerPool;
    callerId = std::this_thread::get_id();
    forkCounting(pool, 1, false);
    const int64_t before = forkCountsOf(pool).workerParks;
    // A loaded machine may not run the worker during one pause: a few
    // pauses give it time to watch in vain.
    bool parked = false;
    for (int pause = 0; pause < 50 && !parked; ++pause) {
        std::this_thread::sleep_for(std::chrono::microseconds(4 * kWorkerWatchMicroseconds));
        forkCounting(pool, 1, false);
        ASSERT_EQ(offCaller.load(), 1) << pause;
        parked = forkCountsOf(pool).workerParks > before;
    }
    EXPECT_TRUE(parked);
}
