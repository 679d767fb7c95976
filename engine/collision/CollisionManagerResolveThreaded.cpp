// Threaded resolution of the pairs in contact: the pairs are put in levels of
// pairs that share no body a resolution may change (ResolutionSchedule), and
// the calling thread and the workers take them from one counter in level
// order, each pair once the earlier pairs it depends on are resolved.
#include <algorithm>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ResolutionSchedule.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/threads/WorkerPool.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// Start routine of a worker (or of the calling thread taking over a worker
// that has not started): the shared run of the schedule with the record's
// thread index and stage as mode, its result bits ORed into the record.
int resolveScheduledWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    CollisionManager& manager = *record.manager;
    const int mode = record.stage;
    const int index = record.index;
    record.result |= manager.resolutionSchedule->run(
        index, [&](ContactPair* pair) { return manager.resolvePairContact(pair, &mode, index); });
    return 0;
}
}  // namespace

unsigned CollisionManager::resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode,
                                                bool marksCleared)
{
    const int workers = threadedResolution::workersForSetting(*this);
    if (workers < 1 || !mode) {
        unsigned result = 0;
        for (PairNode* node = pairs.sentinel->next; node; node = node->next)
            result |= resolvePairContact(node->value, mode, 0);
        return result;
    }
    workerPool->workersInUse = workers;
    if (!marksCleared) {
        for (BodyNode* node = bodies.sentinel->next; node; node = node->next)
            node->value->resetProcessed();
    }

    if (!resolutionSchedule)
        resolutionSchedule = std::make_unique<ResolutionSchedule>();
    ResolutionSchedule& schedule = *resolutionSchedule;
    // The resting pass mostly resolves the pairs of the impact pass just
    // before it, whose schedule then still holds: it is run again rather
    // than built anew (a serial stretch of the calling thread).
    if (schedule.dependsAlike(pairs))
        schedule.rearm();
    else
        schedule.build(pairs);
    // More threads than the widest level has pairs seldom find work.
    const int started = std::min(workers, std::min(schedule.widestLevel(), ThreadSlots) - 1);
    auto resolveOnCaller = [&](ContactPair* pair) { return resolvePairContact(pair, mode, 0); };
    if (started < 1)
        return schedule.run(0, resolveOnCaller);

    unsigned result = 0;
    {
        WorkerFork fork(*workerPool, resolveScheduledWorker, workerPool->takeOverLateShares);
        for (int k = 0; k < started; ++k) {
            WorkerThreadRecord& record = workerPool->records[k];
            record.stage = *mode;
            record.result = 0;
            fork.start(k);
        }
        // A throw here leaves the fork unjoined: its destructor waits for the
        // workers (which stop, the schedule having failed) or drops the
        // tasks not started.
        result |= schedule.run(0, resolveOnCaller);
        fork.join();
    }
    for (int k = 0; k < started; ++k)
        result |= workerPool->records[k].result;
    return result;
}
