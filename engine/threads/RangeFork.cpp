#include "engine/threads/RangeFork.h"

#include <algorithm>

#include "engine/threads/ShareClaims.h"

namespace {
// What the workers of one runRanges read: the work, the split and the
// claims of the ranges.
struct RangeTask {
    const RangeWork* work;
    int32_t items;
    int threads;
    bool takeOver;
    mutable ShareClaims claims;

    // Range t (0 .. threads - 1) on the thread of index `threadIndex`.
    void runPart(int t, int threadIndex) const
    {
        const int64_t n = items;
        const int32_t begin = int32_t(n * t / threads);
        const int32_t end = int32_t(n * (t + 1) / threads);
        if (begin < end)
            work->run(begin, end, threadIndex);
    }

    // The range of thread t when nobody took it over; then, when ranges are
    // taken over, every range whose thread has not started it.
    void runShare(int t, int threadIndex) const
    {
        if (claims.claim(t))
            runPart(t, threadIndex);
        if (takeOver)
            claims.takeOverRest(t, [&](int late) { runPart(late, threadIndex); });
    }
};

int rangeWorker(void* argument)
{
    const WorkerThreadRecord& record = *static_cast<const WorkerThreadRecord*>(argument);
    static_cast<const RangeTask*>(record.task)->runShare(record.index, record.index);
    return 0;
}
}  // namespace

void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const RangeWork& work)
{
    if (n <= 0)
        return;
    int threads = 1;
    if (pool && workers > 0) {
        const int32_t most = std::max<int32_t>(1, n / std::max<int32_t>(1, minimum));
        threads = int(std::min<int32_t>(most, std::min(workers, pool->maximumWorkers) + 1));
    }
    if (threads == 1) {
        work.run(0, n, 0);
        return;
    }
    RangeTask task{&work, n, threads, pool->takeOverLateShares, {}};
    task.claims.reset(threads);
    WorkerFork fork(*pool, rangeWorker, task.takeOver);
    for (int k = 0; k + 1 < threads; ++k) {
        pool->records[k].task = &task;
        fork.start(k);
    }
    task.runShare(0, 0);
    fork.join();
}
