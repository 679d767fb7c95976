// Threaded resolution of the pairs in contact: the pairs are dealt in groups
// of pairs that share a body a resolution may change (dealPairGroups), the
// calling thread resolving its own share while the workers resolve theirs.
#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/threads/WorkerPool.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;
}  // namespace

unsigned CollisionManager::resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode)
{
    const int workers = threadedResolution::workersForSetting(*this);
    if (workers < 1 || !mode) {
        unsigned result = 0;
        for (PairNode* node = pairs.sentinel->next; node; node = node->next)
            result |= resolvePairContact(node->value, mode, 0);
        return result;
    }
    workerPool->workersInUse = workers;
    for (BodyNode* node = bodies.sentinel->next; node; node = node->next)
        node->value->resetProcessed();
    // foundPairs holds the calling thread's share.
    foundPairs.clear();
    for (int k = 0; k < workers; ++k)
        workerWorkLists[k].clear();
    unsigned result = 0;
    try {
        dealPairGroups(pairs, workers, foundPairs);
        {
            WorkerFork fork(*workerPool, threadedResolution::resolveWorker, workerPool->takeOverLateShares);
            for (int k = 0; k < workers; ++k) {
                WorkerThreadRecord& record = workerPool->records[k];
                record.stage = *mode;
                record.result = 0;
                if (workerWorkLists[k].count > 0)
                    fork.start(k);
            }
            for (PairNode* node = foundPairs.sentinel->next; node; node = node->next)
                result |= resolvePairContact(node->value, mode, 0);
            fork.join();
        }
        for (int k = 0; k < workers; ++k)
            result |= workerPool->records[k].result;
    } catch (...) {
        foundPairs.clear();
        for (int k = 0; k < workers; ++k)
            workerWorkLists[k].clear();
        throw;
    }
    foundPairs.clear();
    for (int k = 0; k < workers; ++k)
        workerWorkLists[k].clear();
    return result;
}
