#include "engine/collision/ThreadedSharedLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"

namespace {
using threadedDetection::LoopPart;
using threadedDetection::SharedLoop;

// Each item notes itself in the output of the thread that did it.
class NotingLoop : public SharedLoop {
public:
    void item(int32_t i, int /*index*/, LoopPart& out) const override { out.found.push_back(i); }
};

struct ProcessorOverride {
    explicit ProcessorOverride(int count) { stdThreadsApi::overrideProcessorCount(count); }
    ~ProcessorOverride() { stdThreadsApi::overrideProcessorCount(0); }
};
}  // namespace

// A shared loop does every item once whatever threads take part; it forks
// only when a worker has a chunk to take: not with no worker asked for, nor
// with a single chunk of items (then the calling thread does them all).
TEST(CollisionManagerThreadsSharedLoop, ForksOnlyWhenAWorkerHasAChunk)
{
    struct Case {
        int workers;
        int32_t items;
        bool forks;
    };
    const Case cases[] = {
        {3, 1000, true}, {3, 2, true}, {3, 1, false}, {3, 0, false}, {0, 1000, false}, {0, 0, false},
    };
    ProcessorOverride processors(4);
    CollisionManager manager;
    ASSERT_NE(manager.workerPool, nullptr);
    WorkerPool& pool = *manager.workerPool;
    ASSERT_EQ(pool.maximumWorkers, 3);
    for (const bool takeOver : {true, false}) {
        pool.takeOverLateShares = takeOver;
        for (const Case& c : cases) {
            std::vector<LoopPart> outputs(size_t(pool.maximumWorkers) + 1);
            NotingLoop loop;
            loop.outputs = outputs.data();
            loop.setItems(c.items, c.workers + 1);
            const int64_t forksBefore = forkCountsOf(pool).forks;
            threadedDetection::runShared(pool, c.workers, loop);
            EXPECT_EQ(forkCountsOf(pool).forks - forksBefore, c.forks ? 1 : 0)
                << c.workers << " workers, " << c.items << " items, take-over " << takeOver;
            std::vector<int> done(size_t(c.items), 0);
            for (size_t p = 0; p < outputs.size(); ++p) {
                if (!c.forks && p > 0) {
                    EXPECT_TRUE(outputs[p].found.empty()) << "thread " << p;
                }
                for (const int32_t i : outputs[p].found)
                    ++done[size_t(i)];
            }
            for (int32_t i = 0; i < c.items; ++i)
                ASSERT_EQ(done[size_t(i)], 1) << "item " << i << ", " << c.workers << " workers, " << c.items
                                              << " items, take-over " << takeOver;
        }
    }
}

namespace {
using threadedDetection::LoopHomes;

struct HomesCase {
    const char* name;
    int homeLists;  // 0: none
    LoopHomes first;
    LoopHomes second;
    bool handOut;  // only the items of `handedOut` below
};

// Items handed out, costly first: every third item from the last down, and
// a few early ones.
std::vector<int32_t> handedOutItems()
{
    std::vector<int32_t> list;
    for (int32_t i = 999; i >= 0; i -= 3)
        list.push_back(i);
    for (const int32_t i : {1, 4, 7})
        list.push_back(i);
    return list;
}

void setHomes(SharedLoop& loop, const HomesCase& c)
{
    if (c.homeLists == 1)
        loop.setHomes(c.first);
    else if (c.homeLists == 2)
        loop.setHomes(c.first, c.second);
}
}  // namespace

namespace {
// Homes for `threads` threads sized as if the last one cost `lastCost` times
// each of the others.
HomeShares lastHomeCostly(int threads, int64_t lastCost)
{
    std::vector<int64_t> cost(size_t(threads), 1);
    cost.back() = lastCost;
    HomeShares shares;
    shares.reshape(threads, cost.data());
    return shares;
}
}  // namespace

// With homes, a shared loop still does every item it hands out once,
// whatever the homes (covering some items or more than all, naming threads
// the fork does not have, sized by cost, with their time kept), with or
// without take-over, and whether the workers start at once or (with
// take-over) only at the join.
TEST(CollisionManagerThreadsSharedLoop, WithHomesEveryItemIsDoneOnce)
{
    const HomeShares sized = lastHomeCostly(7, 30);
    const HomesCase cases[] = {
        {"sized", 1, {0, 1000, 0, 7, &sized, 0}, {}, false},
        {"sized, two lists", 2, {0, 700, 0, 7, &sized, 2}, {700, 300, 7, 1}, false},
        {"sized, handed out", 1, {0, 1000, 0, 7, &sized, 1}, {}, true},
        {"none", 0, {}, {}, false},
        {"all", 1, {0, 1000, 0, 8}, {}, false},
        {"some", 1, {100, 500, 2, 3}, {}, false},
        {"two lists", 2, {0, 700, 0, 7}, {700, 300, 7, 1}, false},
        {"beyond the items", 1, {0, 2000, 0, 8}, {}, false},
        {"beyond the threads", 2, {0, 600, 5, 8}, {600, 100, 20, 2}, false},
        {"handed out", 1, {0, 1000, 0, 8}, {}, true},
        {"handed out, two lists", 2, {0, 500, 0, 4}, {500, 500, 4, 4}, true},
        {"handed out, no homes", 0, {}, {}, true},
    };
    ProcessorOverride processors(8);
    CollisionManager manager;
    ASSERT_NE(manager.workerPool, nullptr);
    WorkerPool& pool = *manager.workerPool;
    const std::vector<int32_t> list = handedOutItems();
    std::vector<int32_t> grouped;
    for (const bool takeOver : {true, false}) {
        for (const bool hold : {false, true}) {
            pool.takeOverLateShares = takeOver;
            for (const HomesCase& c : cases) {
                std::vector<LoopPart> outputs(size_t(pool.maximumWorkers) + 1);
                NotingLoop loop;
                loop.outputs = outputs.data();
                if (c.handOut)
                    loop.handOut(list, 8, grouped);
                else
                    loop.setItems(1000, 8);
                setHomes(loop, c);
                // Without take-over the join waits for every worker.
                holdWorkersBeforeTasks(hold && takeOver);
                threadedDetection::runShared(pool, 7, loop);
                holdWorkersBeforeTasks(false);
                std::vector<int> done(1000, 0);
                for (const LoopPart& part : outputs) {
                    for (const int32_t i : part.found)
                        ++done[size_t(i)];
                }
                std::vector<int> expected(1000, c.handOut ? 0 : 1);
                for (const int32_t i : c.handOut ? list : std::vector<int32_t>{})
                    expected[size_t(i)] = 1;
                for (int32_t i = 0; i < 1000; ++i)
                    ASSERT_EQ(done[size_t(i)], expected[size_t(i)])
                        << "item " << i << ", " << c.name << ", take-over " << takeOver << ", held " << hold;
            }
        }
    }
    pool.takeOverLateShares = true;
}

// A thread takes its home items first, costly first (from the last item
// down, or in the handed-out list's order), then the other homes from the
// one handed out just before its own (the next later items) towards the
// first handed out, then from the last: with the workers held until the
// join, the calling thread does them all in that order.
TEST(CollisionManagerThreadsSharedLoop, AThreadTakesItsHomeItemsFirst)
{
    ProcessorOverride processors(8);
    CollisionManager manager;
    ASSERT_NE(manager.workerPool, nullptr);
    WorkerPool& pool = *manager.workerPool;
    ASSERT_TRUE(pool.takeOverLateShares);
    std::vector<int32_t> grouped;
    const HomeShares sized = lastHomeCostly(8, 20);
    ASSERT_LT(sized.begin(1000, 8) - sized.begin(1000, 7), 100);
    struct Case {
        const char* name;
        LoopHomes homes;
        std::vector<int32_t> handedOut;  // empty: items 0 .. 999
        std::vector<int32_t> order;      // as the calling thread takes them (empty: from the rule below)
    };
    const Case cases[] = {
        // Thread 0's home is items 0 .. 124: those from 124 down, then each
        // later home from its last item down (249 to 125, 374 to 250, ...).
        {"every item", {0, 1000, 0, 8}, {}, {}},
        // Items 850 and 900 are the homes of threads 6 and 7, the others thread 0's.
        {"handed out", {0, 1000, 0, 8}, {900, 10, 850, 20, 5}, {10, 20, 5, 900, 850}},
        // Thread 0 has no home: the homes as the list names them (900 and
        // 850 are thread 6's, 10 and 20 thread 3's), from the last.
        {"no home of its own", {0, 1000, 3, 4}, {900, 10, 850, 20}, {10, 20, 900, 850}},
        // Homes sized by cost: short at the end of the list.
        {"sized homes", {0, 1000, 0, 8, &sized, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<LoopPart> outputs(size_t(pool.maximumWorkers) + 1);
        NotingLoop loop;
        loop.outputs = outputs.data();
        if (c.handedOut.empty())
            loop.setItems(1000, 8);
        else
            loop.handOut(c.handedOut, 8, grouped);
        loop.setHomes(c.homes);
        holdWorkersBeforeTasks(true);
        threadedDetection::runShared(pool, 7, loop);
        holdWorkersBeforeTasks(false);
        std::vector<int32_t> expected = c.order;
        if (c.handedOut.empty()) {
            for (int t = 0; t < 8; ++t) {
                for (int32_t i = c.homes.homeStart(t + 1) - 1; i >= c.homes.homeStart(t); --i)
                    expected.push_back(i);
            }
        }
        EXPECT_EQ(outputs[0].found, expected) << c.name;
        for (size_t p = 1; p < outputs.size(); ++p)
            EXPECT_TRUE(outputs[p].found.empty()) << c.name << ", thread " << p;
    }
}

namespace {
// Each item takes a little time, and notes itself.
class SlowLoop : public SharedLoop {
public:
    void item(int32_t i, int /*index*/, LoopPart& out) const override
    {
        volatile int32_t spin = 0;
        for (int k = 0; k < 200; ++k)
            spin = spin + k;
        out.found.push_back(i);
    }
};
}  // namespace

// A loop of a costed kind keeps the time its threads spent on each home of
// its costed list, under its kind alone, whichever thread did the items;
// a loop without a costed list keeps none.
TEST(CollisionManagerThreadsSharedLoop, ACostedLoopKeepsTheTimeOfEachHome)
{
    ProcessorOverride processors(8);
    CollisionManager manager;
    ASSERT_NE(manager.workerPool, nullptr);
    WorkerPool& pool = *manager.workerPool;
    const HomeShares sized = lastHomeCostly(7, 10);
    struct Case {
        const char* name;
        int homeLists;
        LoopHomes first;
        LoopHomes second;
        int costedHomes;  // homes of the costed list (0: none)
    };
    const Case cases[] = {
        {"equal homes", 1, {0, 1000, 0, 7, nullptr, 1}, {}, 7},
        {"sized homes", 1, {0, 1000, 0, 7, &sized, 2}, {}, 7},
        {"costed first list", 2, {0, 600, 0, 7, &sized, 0}, {600, 400, 7, 1}, 7},
        {"not costed", 2, {0, 600, 0, 7}, {600, 400, 7, 1}, 0},
    };
    for (const bool hold : {false, true}) {
        for (const Case& c : cases) {
            std::vector<LoopPart> outputs(size_t(pool.maximumWorkers) + 1);
            SlowLoop loop;
            loop.outputs = outputs.data();
            loop.setItems(1000, 8);
            if (c.homeLists == 1)
                loop.setHomes(c.first);
            else
                loop.setHomes(c.first, c.second);
            holdWorkersBeforeTasks(hold);
            threadedDetection::runShared(pool, 7, loop);
            holdWorkersBeforeTasks(false);
            size_t done = 0;
            for (const LoopPart& part : outputs)
                done += part.found.size();
            EXPECT_EQ(done, 1000u) << c.name;
            for (int kind = 0; kind < threadedDetection::kCostedLoops; ++kind) {
                for (int h = 0; h <= kMaxWorkerThreads; ++h) {
                    int64_t time = 0;
                    for (const LoopPart& part : outputs)
                        time += part.homeCost[kind][h];
                    const bool kept = c.costedHomes > 0 && kind == c.first.costKind && h < c.costedHomes;
                    if (kept) {
                        EXPECT_GT(time, 0) << c.name << ", home " << h << ", held " << hold;
                    } else {
                        EXPECT_EQ(time, 0) << c.name << ", kind " << kind << ", home " << h << ", held " << hold;
                    }
                }
            }
        }
    }
}
