#include "engine/threads/RangeFork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/threads/stdThreadsApi.h"

namespace {
// Resets the process-wide thread controls whatever a test does.
struct RangeForkControls {
    ~RangeForkControls()
    {
        stdThreadsApi::overrideProcessorCount(0);
        stdThreadsApi::failCreationAfter(-1);
    }
};

// For every item: how often it was done and by which thread index; for
// every range: the thread it ran on.
struct Visits {
    explicit Visits(int32_t n) : times(size_t(n)), index(size_t(n), -1) {}
    std::vector<std::atomic<int>> times;
    std::vector<int> index;
    std::atomic<int> offCaller{0};
    std::thread::id caller = std::this_thread::get_id();

    void operator()(int32_t begin, int32_t end, int threadIndex)
    {
        for (int32_t i = begin; i < end; ++i) {
            ++times[size_t(i)];
            index[size_t(i)] = threadIndex;
        }
        if (std::this_thread::get_id() != caller)
            ++offCaller;
    }
};
}  // namespace

// Each item is done once; the ranges are consecutive, in thread order, with
// the calling thread first, and as many threads as the items and the workers
// allow take part.
TEST(RangeFork, EveryItemIsDoneOnceInConsecutiveRanges)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool* pool = manager.workerPool;
    ASSERT_EQ(pool->maximumWorkers, 7);
    // Every worker does its own range, however late it starts.
    pool->takeOverLateShares = false;
    struct Case {
        int32_t items;
        int workers;
        int32_t minimum;
        int threads;  // taking part
    };
    const Case cases[] = {
        {1000, 7, 100, 8}, {1000, 3, 100, 4}, {1000, 7, 300, 3}, {99, 7, 100, 1},
        {10, 7, 1, 8},     {7, 7, 1, 7},      {1000, 0, 1, 1},   {1000, 40, 1, 8},
    };
    for (const Case& c : cases) {
        Visits visits(c.items);
        runRanges(pool, c.workers, c.items, c.minimum, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
        int last = 0;
        int seen = 1;
        for (int32_t i = 0; i < c.items; ++i) {
            ASSERT_EQ(visits.times[size_t(i)].load(), 1) << "item " << i << " of " << c.items;
            ASSERT_GE(visits.index[size_t(i)], last) << i;
            if (visits.index[size_t(i)] != last)
                ++seen;
            last = visits.index[size_t(i)];
        }
        EXPECT_EQ(visits.index[0], 0) << c.items;
        EXPECT_EQ(seen, c.threads) << c.items << " items, " << c.workers << " workers, minimum " << c.minimum;
        EXPECT_EQ(visits.offCaller.load(), c.threads - 1) << c.items;
    }
}

TEST(RangeFork, WithoutPoolOrItemsTheCallingThreadDoesEverything)
{
    Visits visits(50);
    runRanges(nullptr, 7, 50, 1, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(visits.index[size_t(i)], 0);
    EXPECT_EQ(visits.offCaller.load(), 0);
    int calls = 0;
    runRanges(nullptr, 7, 0, 1, [&](int32_t, int32_t, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// A range whose worker thread cannot be made is done by the calling thread
// with the worker's index; what a worker throws comes back after the join.
TEST(RangeFork, LeftOverRangesAndFailuresComeBackToTheCallingThread)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    manager.workerPool->takeOverLateShares = false;
    stdThreadsApi::failCreationAfter(1);
    Visits visits(300);
    runRanges(manager.workerPool, 3, 300, 1, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(visits.times[size_t(i)].load(), 1) << i;
    EXPECT_EQ(visits.index[299], 3);
    EXPECT_EQ(visits.offCaller.load(), 1);
    stdThreadsApi::failCreationAfter(-1);

    std::atomic<int> done{0};
    EXPECT_THROW(runRanges(manager.workerPool, 3, 400, 1,
                           [&](int32_t b, int32_t e, int t) {
                               if (t == 2)
                                   throw std::runtime_error("range failed");
                               done += e - b;
                           }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 300);
}

// Ranges whose workers have not started are done by the threads at work,
// with their own thread indices: held back, the workers do nothing and the
// calling thread does every item once; free, every item is still done once.
TEST(RangeFork, RangesOfWorkersThatHaveNotStartedAreTakenOver)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    ASSERT_TRUE(manager.workerPool->takeOverLateShares);
    for (bool hold : {true, false}) {
        for (int round = 0; round < 50; ++round) {
            Visits visits(1000);
            holdWorkersBeforeTasks(hold);
            runRanges(manager.workerPool, 7, 1000, 10, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
            holdWorkersBeforeTasks(false);
            for (int32_t i = 0; i < 1000; ++i) {
                ASSERT_EQ(visits.times[size_t(i)].load(), 1) << i;
                ASSERT_TRUE(!hold || visits.index[size_t(i)] == 0) << i;
            }
            ASSERT_TRUE(!hold || visits.offCaller.load() == 0);
        }
    }
}

// The calling thread's own work of a fork runs once, on the calling thread,
// before any range of the calling thread, whether or not the items are
// split, and even with no item; every item is still done once.
TEST(RangeFork, CallerWorkRunsOnceBeforeTheCallingThreadsRanges)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool* pool = manager.workerPool;
    struct Case {
        bool withPool;
        int32_t items;
        int workers;
        int32_t minimum;
        bool takeOver;
    };
    const Case cases[] = {
        {true, 1000, 7, 10, true}, {true, 1000, 7, 10, false}, {true, 1000, 3, 100, true}, {true, 50, 7, 100, true},
        {true, 0, 7, 1, true},     {false, 50, 7, 1, true},    {false, 0, 7, 1, true},     {true, 1000, 0, 1, true},
    };
    for (const Case& c : cases) {
        pool->takeOverLateShares = c.takeOver;
        Visits visits(c.items);
        int callerRuns = 0;
        bool callerFirst = true;
        std::thread::id ranOn;
        runRangesAfter(
            c.withPool ? pool : nullptr, c.workers, c.items, c.minimum,
            [&] {
                ++callerRuns;
                ranOn = std::this_thread::get_id();
            },
            [&](int32_t b, int32_t e, int t) {
                if (std::this_thread::get_id() == visits.caller && callerRuns == 0)
                    callerFirst = false;
                visits(b, e, t);
            });
        EXPECT_EQ(callerRuns, 1) << c.items << " items";
        EXPECT_EQ(ranOn, visits.caller) << c.items << " items";
        EXPECT_TRUE(callerFirst) << c.items << " items";
        for (int32_t i = 0; i < c.items; ++i)
            ASSERT_EQ(visits.times[size_t(i)].load(), 1) << "item " << i << " of " << c.items;
    }
    pool->takeOverLateShares = true;
}

// Held workers leave every range to the calling thread, which still runs
// its own work first and then every item once.
TEST(RangeFork, CallerWorkComesFirstWhenTheWorkersAreHeld)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    ASSERT_TRUE(manager.workerPool->takeOverLateShares);
    std::vector<int> order;
    holdWorkersBeforeTasks(true);
    runRangesAfter(
        manager.workerPool, 7, 1000, 10, [&] { order.push_back(-1); },
        [&](int32_t b, int32_t, int t) {
            EXPECT_EQ(t, 0);
            order.push_back(b);
        });
    holdWorkersBeforeTasks(false);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), -1);
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 1);
}

// What the calling thread's own work throws reaches the caller after the
// workers are done: it ran once, no item was done twice (without take-over
// each worker did its own range and the calling thread's range was
// dropped; held workers did nothing), and the pool then runs forks as
// before.
TEST(RangeFork, AThrowFromCallerWorkReachesTheCallerAfterTheWorkers)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool* pool = manager.workerPool;
    struct Case {
        bool withPool;
        bool takeOver;
        bool hold;
    };
    const Case cases[] = {{true, false, false}, {true, true, false}, {true, true, true}, {false, true, false}};
    constexpr int32_t kItems = 1000;
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            pool->takeOverLateShares = c.takeOver;
            Visits visits(kItems);
            int callerRuns = 0;
            holdWorkersBeforeTasks(c.hold);
            EXPECT_THROW(runRangesAfter(
                             c.withPool ? pool : nullptr, 7, kItems, 10,
                             [&] {
                                 ++callerRuns;
                                 throw std::runtime_error("caller work failed");
                             },
                             [&](int32_t b, int32_t e, int t) { visits(b, e, t); }),
                         std::runtime_error);
            holdWorkersBeforeTasks(false);
            ASSERT_EQ(callerRuns, 1);
            for (int32_t i = 0; i < kItems; ++i) {
                const int times = visits.times[size_t(i)].load();
                ASSERT_LE(times, 1) << "item " << i;
                if (!c.withPool || c.hold) {
                    ASSERT_EQ(times, 0) << "item " << i;
                } else if (!c.takeOver) {
                    ASSERT_EQ(times, i < kItems / 8 ? 0 : 1) << "item " << i;
                }
            }

            Visits after(kItems);
            runRanges(pool, 7, kItems, 10, [&](int32_t b, int32_t e, int t) { after(b, e, t); });
            for (int32_t i = 0; i < kItems; ++i)
                ASSERT_EQ(after.times[size_t(i)].load(), 1) << "item " << i << " after the throw";
        }
    }
    pool->takeOverLateShares = true;
}

// The homes of a split: thread t's items are [homeBegin(t), homeBegin(t + 1)),
// consecutive, covering every item once, and homeOf names the thread whose
// home holds an item; a runRanges without take-over does each item on its
// home thread.
TEST(RangeFork, EachItemIsDoneOnItsHomeThread)
{
    struct Case {
        int32_t items;
        int threads;
    };
    const Case cases[] = {{1000, 8}, {1000, 7}, {7, 7}, {10, 8}, {1, 1}, {129, 3}, {3000, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(homeBegin(c.items, c.threads, 0), 0);
        EXPECT_EQ(homeBegin(c.items, c.threads, c.threads), c.items);
        for (int32_t i = 0; i < c.items; ++i) {
            const int home = homeOf(i, c.items, c.threads);
            ASSERT_GE(home, 0);
            ASSERT_LT(home, c.threads);
            ASSERT_LE(homeBegin(c.items, c.threads, home), i) << i << " of " << c.items;
            ASSERT_LT(i, homeBegin(c.items, c.threads, home + 1)) << i << " of " << c.items;
        }
    }

    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool* pool = manager.workerPool;
    pool->takeOverLateShares = false;
    for (const int32_t items : {1000, 900, 10}) {
        Visits visits(items);
        runRanges(pool, 7, items, 1, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
        const int threads = rangeThreadsFor(pool, 7, items, 1);
        for (int32_t i = 0; i < items; ++i)
            ASSERT_EQ(visits.index[size_t(i)], homeOf(i, items, threads)) << i << " of " << items;
    }
    pool->takeOverLateShares = true;
}

// Two lists in one fork: the first split over the threads a fork of it alone
// would take, the second over those the first leaves out (or all of them
// when the first takes every thread, or the whole as one list when a fork
// of the first alone would not split it), each item done once, and without
// take-over on its home thread, whose homes in the first list are those of
// a fork of that list alone. Held workers leave every item to the calling
// thread, after its own work.
TEST(RangeFork, TwoListsAreSplitAsEachAloneWouldBe)
{
    RangeForkControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    CollisionManager manager;
    WorkerPool* pool = manager.workerPool;
    struct Case {
        int32_t items;
        int32_t firstCount;
        int threads;
        int firstThreads;
        int secondFirst;
        int secondThreads;
    };
    // Minimum 64 for the whole and the second list, 128 for the first.
    const Case cases[] = {
        {1000, 900, 8, 7, 7, 1},  {3000, 2800, 8, 8, 0, 3}, {1000, 1000, 8, 7, 7, 1}, {300, 256, 4, 2, 2, 1},
        // A first list too short to split: one list.
        {1000, 100, 8, 1, 0, 8},  {1000, 0, 8, 1, 0, 8},    {100, 50, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const TwoListSplit split = splitTwoLists(pool, 7, c.items, 64, c.firstCount, 128);
        EXPECT_EQ(split.firstCount, c.firstThreads > 1 ? c.firstCount : 0) << c.items << ", " << c.firstCount;
        EXPECT_EQ(split.threads, c.threads) << c.items << ", " << c.firstCount;
        EXPECT_EQ(split.firstThreads, c.firstThreads) << c.items << ", " << c.firstCount;
        EXPECT_EQ(split.secondFirst, c.secondFirst) << c.items << ", " << c.firstCount;
        EXPECT_EQ(split.secondThreads, c.secondThreads) << c.items << ", " << c.firstCount;
        for (const bool takeOver : {false, true}) {
            for (const bool hold : {false, true}) {
                pool->takeOverLateShares = takeOver;
                Visits visits(c.items);
                int callerRuns = 0;
                holdWorkersBeforeTasks(hold && takeOver);
                runRangesAfter(
                    pool, split, [&] { ++callerRuns; }, [&](int32_t b, int32_t e, int t) { visits(b, e, t); });
                holdWorkersBeforeTasks(false);
                EXPECT_EQ(callerRuns, 1);
                for (int32_t i = 0; i < c.items; ++i) {
                    ASSERT_EQ(visits.times[size_t(i)].load(), 1) << i << " of " << c.items;
                    if (!takeOver) {
                        ASSERT_EQ(visits.index[size_t(i)], split.homeOf(i)) << i << " of " << c.items;
                    }
                    if (hold && takeOver) {
                        ASSERT_EQ(visits.index[size_t(i)], 0) << i << " of " << c.items;
                    }
                }
                if (!takeOver && split.firstCount > 0) {
                    const int alone = rangeThreadsFor(pool, 7, c.firstCount, 128);
                    for (int32_t i = 0; i < c.firstCount; ++i) {
                        ASSERT_EQ(visits.index[size_t(i)], homeOf(i, c.firstCount, alone)) << i;
                    }
                }
            }
        }
    }
    pool->takeOverLateShares = true;
}
