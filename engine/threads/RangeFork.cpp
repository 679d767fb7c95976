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

// One list of a fork: items [begin, begin + count) split in `threads`
// homes of consecutive items, from thread `firstThread` on, each home in
// `perThread` consecutive ranges.
struct RangeList {
    int32_t begin = 0;
    int32_t count = 0;
    int firstThread = 0;
    int threads = 1;
    int perThread = 1;

    // Range r (0 .. perThread - 1) of thread t's home, when the thread has one.
    void run(const RangeWork& work, int t, int r, int threadIndex) const
    {
        const int home = t - firstThread;
        if (home < 0 || home >= threads)
            return;
        const int64_t n = count;
        const int64_t ranges = int64_t(threads) * perThread;
        const int64_t s = int64_t(home) * perThread + r;
        const int32_t from = begin + int32_t(n * s / ranges);
        const int32_t to = begin + int32_t(n * (s + 1) / ranges);
        if (from < to)
            work.run(from, to, threadIndex);
    }
};

// What the workers of one runRanges read: the work, the lists and the
// claims of the ranges. Thread t's ranges are shares t * perThread ..
// (t + 1) * perThread - 1: those of its home in the first list, then those
// of its home in the second.
struct RangeTask {
    const RangeWork* work;
    RangeList lists[2];
    int listCount;
    int perThread;  // shares per thread: the ranges of its homes
    bool takeOver;
    mutable ShareClaims claims;

    // Share s on the thread of index `threadIndex`.
    void runPart(int s, int threadIndex) const
    {
        const int t = s / perThread;
        const int r = s % perThread;
        if (r < lists[0].perThread)
            lists[0].run(*work, t, r, threadIndex);
        else if (listCount > 1)
            lists[1].run(*work, t, r - lists[0].perThread, threadIndex);
    }

    // Thread t's shares; when ranges are taken over, its shares and then
    // every share nobody has claimed yet.
    void runShare(int t, int threadIndex) const
    {
        if (!takeOver) {
            for (int s = t * perThread; s < (t + 1) * perThread; ++s) {
                if (claims.claim(s))
                    runPart(s, threadIndex);
            }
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

// Ranges per thread of a list of `count` items over `threads` threads, at
// most `most`: one when ranges are not taken over.
int rangesPerThread(bool takeOver, int32_t count, int threads, int most)
{
    if (!takeOver)
        return 1;
    return int(std::min<int32_t>(std::min(kRangesPerThread, most), std::max<int32_t>(1, count / threads)));
}

void runTask(WorkerPool* pool, int threads, RangeTask& task, const CallerWork* first)
{
    task.claims.reset(threads * task.perThread, task.perThread);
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

void runRangesWith(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const CallerWork* first,
                   const RangeWork& work)
{
    const int threads = rangeThreadsFor(pool, workers, n, minimum);
    if (threads == 1) {
        if (first)
            first->run();
        if (n > 0)
            work.run(0, n, 0);
        return;
    }
    RangeTask task{&work, {}, 1, 1, pool->takeOverLateShares, {}};
    task.lists[0] = {0, n, 0, threads, rangesPerThread(task.takeOver, n, threads, kRangesPerThread)};
    task.perThread = task.lists[0].perThread;
    runTask(pool, threads, task, first);
}
}  // namespace

int rangeThreadsFor(const WorkerPool* pool, int workers, int32_t n, int32_t minimum)
{
    if (n <= 0 || !pool || workers <= 0)
        return 1;
    const int32_t most = std::max<int32_t>(1, n / std::max<int32_t>(1, minimum));
    return int(std::min<int32_t>(most, std::min(workers, pool->maximumWorkers) + 1));
}

TwoListSplit splitTwoLists(const WorkerPool* pool, int workers, int32_t items, int32_t minimum, int32_t firstCount,
                           int32_t firstMinimum)
{
    TwoListSplit split;
    split.items = items;
    split.firstCount = std::clamp<int32_t>(firstCount, 0, std::max<int32_t>(items, 0));
    split.firstThreads = rangeThreadsFor(pool, workers, split.firstCount, firstMinimum);
    split.threads = std::max(split.firstThreads, rangeThreadsFor(pool, workers, items, minimum));
    if (split.firstThreads == 1) {
        split.firstCount = 0;
        split.secondFirst = 0;
        split.secondThreads = split.threads;
        return split;
    }
    const int secondAlone = rangeThreadsFor(pool, workers, items - split.firstCount, minimum);
    if (split.firstThreads < split.threads) {
        split.secondFirst = split.firstThreads;
        split.secondThreads = std::min(secondAlone, split.threads - split.firstThreads);
    } else {
        split.secondFirst = 0;
        split.secondThreads = std::min(secondAlone, split.threads);
    }
    return split;
}

void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const RangeWork& work)
{
    runRangesWith(pool, workers, n, minimum, nullptr, work);
}

void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const CallerWork& first,
               const RangeWork& work)
{
    runRangesWith(pool, workers, n, minimum, &first, work);
}

void runRanges(WorkerPool* pool, const TwoListSplit& split, const CallerWork& first, const RangeWork& work)
{
    if (split.threads == 1 || !pool) {
        first.run();
        if (split.items > 0)
            work.run(0, split.items, 0);
        return;
    }
    RangeTask task{&work, {}, 2, 1, pool->takeOverLateShares, {}};
    // Every thread's ranges in both lists have claims.
    const int most = ShareClaims::MaxShares / (2 * split.threads);
    const int32_t secondCount = split.items - split.firstCount;
    task.lists[0] = {0, split.firstCount, 0, split.firstThreads,
                     rangesPerThread(task.takeOver, split.firstCount, split.firstThreads, most)};
    task.lists[1] = {split.firstCount, secondCount, split.secondFirst, split.secondThreads,
                     rangesPerThread(task.takeOver, secondCount, split.secondThreads, most)};
    task.perThread = task.lists[0].perThread + task.lists[1].perThread;
    runTask(pool, split.threads, task, &first);
}
