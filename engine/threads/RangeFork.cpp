#include "engine/threads/RangeFork.h"

#include <algorithm>

#include "engine/threads/ShareClaims.h"

namespace {
// Ranges per thread when threads take over late ranges: a thread that is
// done early takes the last ranges of a slower one too. Small ranges keep
// short what a thread holds when the system stops it in the middle of one
// (on a loaded machine, the join otherwise waits for that thread's range),
// while each thread still walks its own ranges one after the other.
constexpr int kRangesPerThread = 8;
static_assert(kRangesPerThread * (kMaxWorkerThreads + 1) <= ShareClaims::MaxShares,
              "every range of a full pool has a claim");

// What the workers of one runRanges read: the work, the split and the
// claims of the ranges.
struct RangeTask {
    const RangeWork* work;
    int32_t items;
    int ranges;     // the items split into this many consecutive ranges
    int perThread;  // thread t starts at range t * perThread
    bool takeOver;
    mutable ShareClaims claims;

    // Range s (0 .. ranges - 1) on the thread of index `threadIndex`.
    void runPart(int s, int threadIndex) const
    {
        const int64_t n = items;
        const int32_t begin = int32_t(n * s / ranges);
        const int32_t end = int32_t(n * (s + 1) / ranges);
        if (begin < end)
            work->run(begin, end, threadIndex);
    }

    // Thread t's range; when ranges are taken over, its ranges and then
    // every range nobody has claimed yet.
    void runShare(int t, int threadIndex) const
    {
        if (!takeOver) {
            if (claims.claim(t))
                runPart(t, threadIndex);
            return;
        }
        claims.takeOverRest(t * perThread - 1, [&](int s) { runPart(s, threadIndex); });
    }
};

int rangeWorker(void* argument)
{
    const WorkerThreadRecord& record = *static_cast<const WorkerThreadRecord*>(argument);
    static_cast<const RangeTask*>(record.task)->runShare(record.index, record.index);
    return 0;
}
}  // namespace

namespace {
void runRangesWith(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const CallerWork* first,
                   const RangeWork& work)
{
    int threads = 1;
    if (n > 0 && pool && workers > 0) {
        const int32_t most = std::max<int32_t>(1, n / std::max<int32_t>(1, minimum));
        threads = int(std::min<int32_t>(most, std::min(workers, pool->maximumWorkers) + 1));
    }
    if (threads == 1) {
        if (first)
            first->run();
        if (n > 0)
            work.run(0, n, 0);
        return;
    }
    RangeTask task{&work, n, threads, 1, pool->takeOverLateShares, {}};
    if (task.takeOver) {
        task.perThread = int(std::min<int32_t>(kRangesPerThread, std::max<int32_t>(1, n / threads)));
        task.ranges = threads * task.perThread;
    }
    task.claims.reset(task.ranges, task.perThread);
    WorkerFork fork(*pool, rangeWorker, task.takeOver);
    for (int k = 0; k + 1 < threads; ++k) {
        pool->records[k].task = &task;
        fork.start(k);
    }
    // A throw from here on leaves the fork unjoined: its destructor waits
    // for the workers, or drops the ranges not started.
    if (first)
        first->run();
    task.runShare(0, 0);
    fork.join();
}
}  // namespace

void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const RangeWork& work)
{
    runRangesWith(pool, workers, n, minimum, nullptr, work);
}

void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const CallerWork& first,
               const RangeWork& work)
{
    runRangesWith(pool, workers, n, minimum, &first, work);
}
