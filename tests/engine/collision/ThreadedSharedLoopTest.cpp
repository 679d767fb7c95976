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
