#pragma once
// Work on the items 0 .. n - 1 (the bodies of a list, say) split in fixed
// consecutive ranges over the calling thread and the pool's workers. The
// ranges depend only on n and the number of threads, and the work of one item
// must not depend on the others (each item writes only its own state), so
// that every split gives the same result as one thread doing every item.

#include <cstdint>

#include "engine/threads/WorkerPool.h"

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
