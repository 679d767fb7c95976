// Threaded resolution of the pairs in contact: each pair goes to the worker
// that owns one of its bodies, or to the next worker in turn, in the order of
// the list (OwnerDealing.h); pairs that would join two workers' bodies wait
// for the join and are resolved on the calling thread, in list order. A
// worker whose thread cannot be made has its pairs resolved on the calling
// thread (WorkerFork), so no pair is left unresolved. The bodies' processed
// marks that the dealing uses are given back as they were (MarksOnLoan).
#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/OwnerDealing.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/threads/WorkerPool.h"

namespace {
using PairNode = NodeList<ContactPair*>::Node;

void appendPair(NodeList<ContactPair*>& list, ContactPair* pair)
{
    PairNode* last = list.sentinel->next ? list.sentinel->prev : list.sentinel;
    list.insertAfter(pair, last);
}
}  // namespace

unsigned CollisionManager::resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode)
{
    const int workers = threadedResolution::workersForSetting(*this);
    if (workers < 1 || !mode) {
        for (PairNode* node = pairs.sentinel->next; node; node = node->next)
            resolvePairContact(node->value, mode, 0);
        return 0;
    }
    workerPool->workersInUse = workers;
    // The marks go back as they were once the pairs are resolved, on every
    // way out.
    ownerDealing::MarksOnLoan loan(pairs);
    for (auto* node = bodies.sentinel->next; node; node = node->next)
        loan.clear(node->value);
    // Static holders are not in the body list: every mark a pair reads starts
    // clear.
    loan.clearPairs();
    // spareList holds the deferred pairs.
    spareList.clear();
    for (int k = 0; k < workers; ++k)
        workerWorkLists[k].clear();

    int turn = 0;
    for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (!pair || !pair->bodyA || !pair->bodyB) {
            appendPair(spareList, pair);
            continue;
        }
        const int k = ownerDealing::dealPair(ownerDealing::factsOf(pair), workers, turn);
        if (k == ownerDealing::Deferred) {
            appendPair(spareList, pair);
            continue;
        }
        appendPair(workerWorkLists[k], pair);
        ownerDealing::markOwner(pair->bodyA, k);
        ownerDealing::markOwner(pair->bodyB, k);
    }

    const bool coupling = constraintCoupling;
    try {
        threadedResolution::forkOverWorkLists(*this, workers, threadedResolution::resolveWorker, *mode, [&]() {
            for (PairNode* node = spareList.sentinel->next; node; node = node->next)
                resolvePairContact(node->value, mode, 0);
            return 0u;
        });
    } catch (...) {
        spareList.clear();
        constraintCoupling = coupling;
        throw;
    }
    spareList.clear();
    constraintCoupling = coupling;
    return 0;
}
