#pragma once

#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"

// Shared parts of the threaded pair resolution (CollisionManagerThreads.cpp).
namespace threadedResolution {
// Start routine of a resolving worker: its record's work list in order, with
// the record's stage as mode and its index as thread index; the result bits
// are ORed into the record.
int resolveWorker(void* record);
// Workers a threaded operation may use now: none when the setting is 1 or
// there is no pool.
int workersForSetting(const CollisionManager& manager);

// Runs `routine` on every worker with a non-empty work list (stage := mode),
// then `deferred` on the calling thread with index 0 after the join. With
// the pool's takeOverLateShares, the join runs the lists of workers that
// have not started by then on the calling thread, with their thread indices. Returns
// the OR of the workers' results; the work lists are emptied.
template <class RunDeferred>
unsigned forkOverWorkLists(CollisionManager& manager, int workers, vrkThreadRoutine routine, int mode,
                           RunDeferred runDeferred)
{
    WorkerPool& pool = *manager.workerPool;
    unsigned result = 0;
    try {
        {
            WorkerFork fork(pool, routine, pool.takeOverLateShares);
            for (int k = 0; k < workers; ++k) {
                WorkerThreadRecord& record = pool.records[k];
                record.stage = mode;
                record.result = 0;
                if (manager.workerWorkLists[k].count > 0)
                    fork.start(k);
            }
            fork.join();
        }
        for (int k = 0; k < workers; ++k)
            result |= pool.records[k].result;
        result |= runDeferred();
    } catch (...) {
        for (int k = 0; k < workers; ++k)
            manager.workerWorkLists[k].clear();
        throw;
    }
    for (int k = 0; k < workers; ++k)
        manager.workerWorkLists[k].clear();
    return result;
}
}  // namespace threadedResolution
