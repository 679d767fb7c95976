#pragma once
// Work on the items 0 .. n - 1 (the bodies of a list, say) split in fixed
// consecutive ranges over the calling thread and the pool's workers. The
// ranges depend only on n and the number of threads, and the work of one item
// must not depend on the others (each item writes only its own state), so
// that every split gives the same result as one thread doing every item.

#include <cstdint>

#include "engine/threads/WorkerPool.h"

// Fewest bodies worth a thread of their own in the per-body work of a
// world's step (the integration of its dynamic bodies, say): below that,
// waking a worker costs more than the work it takes over. The threaded
// detection splits its candidates the same way, so that each thread
// refreshes the bodies it integrated.
inline constexpr int32_t kStepBodiesPerThread = 128;

// The work of one range: items [begin, end) on the thread of index
// `threadIndex` (0: the calling thread).
class RangeWork {
public:
    virtual ~RangeWork() = default;
    virtual void run(int32_t begin, int32_t end, int threadIndex) const = 0;
};

// Runs `work` over [0, n): on the calling thread alone without a pool or
// workers, or when the items give no thread at least `minimum` of them;
// otherwise the calling thread takes the first range and up to `workers`
// workers the next ones, and the call returns after the join (raising again
// what a worker threw). With the pool's takeOverLateShares, the items are
// split in a few ranges per thread, each thread starting at its own, and a
// thread that has done its ranges goes on with any range not yet claimed
// (those of workers that have not started, or the last ones of a slower
// thread), with its own thread index.
void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const RangeWork& work);

// Serial work of the calling thread that overlaps the ranges of a fork.
class CallerWork {
public:
    virtual ~CallerWork() = default;
    virtual void run() const = 0;
};

// The same, with `first` run once on the calling thread after the workers
// have been handed their ranges and before the calling thread takes any
// (with the pool's takeOverLateShares, the workers meanwhile take the
// ranges it has not started); without a fork, `first` and then every item
// on the calling thread. `first` must write nothing that the items read or
// write, and read nothing they write, so that it gives the same result as
// when run before them. What `first` throws is raised again once the
// workers are done: without takeOverLateShares each worker handed a range
// does it; with it, a worker that has not started yet does nothing and the
// started ones take every range not yet claimed. The other ranges (the
// calling thread's first) are dropped: no item is done twice, but some may
// not be done.
void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, const CallerWork& first,
               const RangeWork& work);

// A callable run(begin, end, threadIndex) as a RangeWork.
template <class Run>
class RangeCall : public RangeWork {
public:
    explicit RangeCall(Run& r) : body(r) {}
    void run(int32_t begin, int32_t end, int threadIndex) const override { body(begin, end, threadIndex); }

private:
    Run& body;
};

// A callable first() as a CallerWork.
template <class First>
class CallerCall : public CallerWork {
public:
    explicit CallerCall(First& f) : body(f) {}
    void run() const override { body(); }

private:
    First& body;
};

// Threads that a runRanges of n items with `minimum` of them per thread
// takes part with (1: the calling thread alone).
int rangeThreadsFor(const WorkerPool* pool, int workers, int32_t n, int32_t minimum);

// The first of the consecutive items that thread t (0 .. threads - 1) starts
// with when runRanges splits n items over `threads` threads: its home items
// are [homeBegin(n, threads, t), homeBegin(n, threads, t + 1)), which it
// does first, and which the other threads take only once done with theirs.
inline int32_t homeBegin(int32_t n, int threads, int t)
{
    return int32_t(int64_t(n) * t / threads);
}

// The thread whose home item i (0 .. n - 1) is, in that split.
inline int homeOf(int32_t i, int32_t n, int threads)
{
    return int((int64_t(i + 1) * threads - 1) / n);
}

// A fork over two lists one after the other, items [0, firstCount) and
// [firstCount, items): each list is split in consecutive homes as runRanges
// would split it alone, the first over threads 0 .. firstThreads - 1, the
// second over secondThreads threads from thread secondFirst, so that a
// thread's homes in each list are the items a runRanges of that list alone
// gives it. `threads` take part in all.
struct TwoListSplit {
    int32_t items = 0;
    int32_t firstCount = 0;
    int threads = 1;
    int firstThreads = 1;
    int secondFirst = 0;
    int secondThreads = 1;

    // The thread whose home item i is.
    int homeOf(int32_t i) const
    {
        if (i < firstCount)
            return ::homeOf(i, firstCount, firstThreads);
        return secondFirst + ::homeOf(i - firstCount, items - firstCount, secondThreads);
    }
};

// The split of `items` whose first `firstCount` are split as runRanges splits
// them with `firstMinimum` per thread: over as many threads as runRanges
// gives the whole with `minimum` (at least those of the first list). The
// second list has as many threads as it would alone with `minimum`, those
// the first list leaves out first. A first list that a fork of its own
// would leave to the calling thread alone has no homes of its own: the
// whole is then split as one list (firstCount 0).
TwoListSplit splitTwoLists(const WorkerPool* pool, int workers, int32_t items, int32_t minimum, int32_t firstCount,
                           int32_t firstMinimum);

// runRanges over the items of `split` with `first` before the calling
// thread's ranges (as runRangesAfter): each thread does its homes in both
// lists first, then (with the pool's takeOverLateShares) takes over the
// ranges nobody has claimed. Without a fork (`split` has one thread),
// `first` and then every item on the calling thread.
void runRanges(WorkerPool* pool, const TwoListSplit& split, const CallerWork& first, const RangeWork& work);

// The same with a callable run(begin, end, threadIndex).
template <class Run>
void runRanges(WorkerPool* pool, int workers, int32_t n, int32_t minimum, Run run)
{
    runRanges(pool, workers, n, minimum, static_cast<const RangeWork&>(RangeCall<Run>(run)));
}

// The same with a callable first() and a callable run(begin, end,
// threadIndex).
template <class First, class Run>
void runRangesAfter(WorkerPool* pool, int workers, int32_t n, int32_t minimum, First first, Run run)
{
    runRanges(pool, workers, n, minimum, static_cast<const CallerWork&>(CallerCall<First>(first)),
              static_cast<const RangeWork&>(RangeCall<Run>(run)));
}

// The same over the two lists of `split`.
template <class First, class Run>
void runRangesAfter(WorkerPool* pool, const TwoListSplit& split, First first, Run run)
{
    runRanges(pool, split, static_cast<const CallerWork&>(CallerCall<First>(first)),
              static_cast<const RangeWork&>(RangeCall<Run>(run)));
}
