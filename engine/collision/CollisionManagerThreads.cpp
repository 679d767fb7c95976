// Collision work spread over the manager's worker threads: pair resolution
// and impacts on fracture bodies, and the pair record hand-over between the
// calling thread's pool and the workers' pools. The threaded detection is in
// CollisionManagerThreadsDetect.cpp.
//
// Every operation follows one fork/join protocol (WorkerFork): the workers
// get their lists, the calling thread works on its own share with thread
// index 0, the join waits for every worker, and only then does the calling
// thread read what the workers wrote. Between fork and join a worker writes
// only its record, its work list, its pair pool, its workspaces and the
// bodies and constraint records of the pairs dealt to it.
//
// A worker whose thread cannot be made is not lost: the calling thread runs
// its lists itself before the join, and every result is combined. With the
// pool's takeOverLateShares, so does the join for a worker that has not
// started its lists by then (the system has not scheduled its thread): the
// worker then never touches them. Whatever a
// worker throws (an allocation failure in its pair pool, say) is raised
// again on the calling thread after the join.
#include "engine/collision/CollisionManager.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactConstraint.h"
#include "engine/collision/MovingBody.h"
#include "engine/collision/NodeListPool.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/fracture/FractureBody.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/solver/JointWorkspace.h"
#include "engine/threads/WorkerPool.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// Pushes every element of `source` onto the front of `target` (they end up in
// reverse order); the source is unchanged.
template <class T>
void pushAll(NodeList<T>& target, const NodeList<T>& source)
{
    for (const auto* node = source.sentinel->next; node; node = node->next)
        target.push(node->value);
}

int impactWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    for (PairNode* node = record.workList->sentinel->next; node; node = node->next)
        record.manager->impactFractureBody(node->value, record.index, false);
    return 0;
}

// Deals `pairs` over the first `workers` work lists so that no two lists
// share a non-static body (fragments count as their fracture body); pairs
// that would join two lists, and pairs whose resolution may change a static
// body, go to `deferred` for the calling thread. Every body of the pairs
// loses its marks first, so that no stale mark names a list out of range.
void dealPairsByOwner(CollisionManager& manager, NodeList<ContactPair*>& pairs, int workers,
                      NodeList<ContactPair*>& deferred)
{
    for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            if (!body)
                continue;
            body->resetProcessed();
            movingBody(body)->resetProcessed();
        }
    }
    auto ownerOf = [](HardBody* body) {
        if (body->isStatic())
            return -1;
        HardBody* mover = movingBody(body);
        return mover->isProcessed() ? mover->getProcessedThreadID() : -1;
    };
    auto mark = [](HardBody* body, int k) {
        if (body->isStatic())
            return;
        HardBody* mover = movingBody(body);
        mover->enableProcessedThread(k);
        mover->enableProcessed();
    };
    int turn = 0;
    for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        HardBody* a = pair->bodyA;
        HardBody* b = pair->bodyB;
        if (!a || !b) {
            deferred.push(pair);
            continue;
        }
        const bool staticMayChange = a->isStatic() || (b->isStatic() && (b->getFlags() & HardBody::FirstHit));
        const int ownerA = ownerOf(a);
        const int ownerB = ownerOf(b);
        if (staticMayChange || (ownerA >= 0 && ownerB >= 0 && ownerA != ownerB)) {
            deferred.push(pair);
            continue;
        }
        int k = ownerA >= 0 ? ownerA : ownerB;
        if (k < 0) {
            k = turn % workers;
            ++turn;
        }
        manager.workerWorkLists[k].push(pair);
        mark(a, k);
        mark(b, k);
    }
}

}  // namespace

// --- pair records ----------------------------------------------------------------------

namespace {

// Moves every record of `from` into `to` and empties `from`.
void moveAllRecords(NodeList<ContactPair*>& from, NodeList<ContactPair*>& to)
{
    for (PairNode* node = from.sentinel->next; node; node = node->next) {
        if (!to.push(node->value)) {
            // No node to keep it: the record goes now rather than leak.
            node->value->release();
            delete node->value;
        }
    }
    from.clear();
}

}  // namespace

int64_t CollisionManager::pairRecordsLacking() const
{
    // A share is a batch and the two records a thread may hold besides its
    // kept pairs (the pair under test and the narrow phase's scratch
    // record).
    const int share = PairBatch + 2;
    const int64_t need = pairRecordsKept + int64_t(share) * (workersInUse() + 1);
    return std::max<int64_t>(0, need - pairPool.count);
}

void CollisionManager::planPairRecords(int threads)
{
    pairRecordsPlanned = false;
    if (workersInUse() <= 0 || threads < 1)
        return;
    threads = std::min(threads, ThreadSlots + 1);
    const int64_t lacking = pairRecordsLacking();
    for (int t = 0; t < threads; ++t)
        pairRecordsToMake[t] = lacking / threads + (t < lacking % threads ? 1 : 0);
    pairRecordThreads = threads;
    pairRecordsPlanned = true;
    // The records made from here on, by any thread, are counted as made
    // after the hand-out (collectPairRecords).
    pairAllocationsAtHandOut = getPairAllocations();
}

void CollisionManager::makePlannedPairRecords(int threadIndex)
{
    if (!pairRecordsPlanned || threadIndex < 0 || threadIndex >= pairRecordThreads)
        return;
    NodeList<ContactPair*>& made = madePairRecords[threadIndex];
    for (; pairRecordsToMake[threadIndex] > 0; --pairRecordsToMake[threadIndex]) {
        // Stops quietly when a record cannot be made: the pools then make
        // theirs on demand.
        try {
            if (!addPooledPair(made, threadIndex))
                break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    pairRecordsToMake[threadIndex] = 0;
}

void CollisionManager::takeMadePairRecords()
{
    if (!pairRecordsPlanned)
        return;
    for (int t = 0; t < pairRecordThreads; ++t) {
        pairRecordsToMake[t] = 0;
        moveAllRecords(madePairRecords[t], pairReserve);
    }
    pairRecordsPlanned = false;
}

void CollisionManager::distributePairRecords()
{
    const int inUse = workersInUse();
    if (inUse <= 0)
        return;
    // Which thread keeps which pairs changes from one detection to the next
    // (the threads at work take over the items of a late one). Every thread
    // gets a share of its own, which also holds the record a failed bounds
    // test resets in place; the rest waits in the reserve, which holds room
    // for all the pairs the busiest detection so far kept. A thread takes
    // from the reserve only when its pool is empty, that is when all it got
    // is in use, and then at most a batch, so that what all the threads take
    // from it stays within what they keep. The records are made only when
    // that need grows (a steady scene then makes none, whichever thread
    // meets which pairs): by the threads of the refresh fork as planned, or
    // without a plan here, on the calling thread during that fork.
    const int share = PairBatch + 2;
    for (int64_t lacking = pairRecordsPlanned ? 0 : pairRecordsLacking(); lacking > 0; --lacking) {
        try {
            if (!addPooledPair(pairPool, 0))
                break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    pairRecordsAtHandOut = pairPool.count;
    pairCountAtHandOut = pairCount;
    // With a plan, the threads count the records they make meanwhile: the
    // count was taken when the plan was made.
    if (!pairRecordsPlanned)
        pairAllocationsAtHandOut = getPairAllocations();
    for (int k = 0; k < inUse; ++k) {
        // Nodes for the share and a batch taken on top, so that taking from
        // the reserve allocates nothing.
        prefillNodePool(workerPairPools[k], share + PairBatch);
        moveFrontElements(pairPool, workerPairPools[k], share);
    }
    moveFrontElements(pairPool, pairReserve, pairPool.count - share);
    pairReserveOpen = true;
}

bool CollisionManager::takeReservedPairs(NodeList<ContactPair*>& pool)
{
    if (!pairReserveOpen)
        return false;
    std::lock_guard<std::mutex> lock(pairReserveGuard);
    return moveFrontElements(pairReserve, pool, PairBatch) > 0;
}

void CollisionManager::collectPairRecords()
{
    // Records made for a plan whose fork did not end (a failure) are
    // taken too.
    for (int t = 0; pairRecordsPlanned && t < pairRecordThreads; ++t) {
        pairRecordsToMake[t] = 0;
        moveAllRecords(madePairRecords[t], pairPool);
    }
    pairRecordsPlanned = false;
    const int total = workerPool ? workerPool->maximumWorkers : 0;
    for (int k = 0; k < total && k < ThreadSlots; ++k)
        moveAllRecords(workerPairPools[k], pairPool);
    pairReserveOpen = false;
    moveAllRecords(pairReserve, pairPool);
    if (pairRecordsAtHandOut < 0)
        return;
    // The pairs kept since the hand-out: those counted as kept, or the
    // records that did not come back, whichever is more.
    const int64_t made = getPairAllocations() - pairAllocationsAtHandOut;
    const int64_t notBack = pairRecordsAtHandOut + made - pairPool.count;
    const int64_t kept = std::max<int64_t>(pairCount - pairCountAtHandOut, notBack);
    pairRecordsKept = std::max(pairRecordsKept, kept);
    pairRecordsAtHandOut = -1;
}

JointWorkspace* CollisionManager::workerJointWorkspace(int threadIndex) const
{
    if (threadIndex < 1 || threadIndex > workers || threadIndex >= ThreadSlots)
        return nullptr;
    return workerJointWorkspaces[threadIndex];
}

void CollisionManager::dealPairsToWorkers(NodeList<ContactPair*>& pairs, int workers, NodeList<ContactPair*>& deferred)
{
    if (workers < 1) {
        pushAll(deferred, pairs);
        return;
    }
    dealPairsByOwner(*this, pairs, std::min(workers, ThreadSlots), deferred);
}

int32_t CollisionManager::workersInUse() const
{
    return workerPool ? workerPool->workersInUse : 0;
}

// --- threaded resolution and impacts ---------------------------------------------------------

int threadedResolution::resolveWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    const int mode = record.stage;
    for (PairNode* node = record.workList->sentinel->next; node; node = node->next)
        record.result |= record.manager->resolvePairContact(node->value, &mode, record.index);
    return 0;
}

int threadedResolution::workersForSetting(const CollisionManager& manager)
{
    if (!manager.workerPool || manager.threadSetting <= 1)
        return 0;
    return std::clamp(manager.threadSetting - 1, 0, manager.workerPool->maximumWorkers);
}

namespace {
using threadedResolution::forkOverWorkLists;
using threadedResolution::workersForSetting;

}  // namespace

unsigned CollisionManager::resolvePairsThreadedInline(NodeList<ContactPair*>& pairs, const int* mode)
{
    BodyList noBodies;
    return resolvePairsThreaded(pairs, noBodies, mode);
}

void CollisionManager::impactFractureBodiesThreaded(NodeList<ContactPair*>& pairs)
{
    const int workers = workersForSetting(*this);
    if (workers < 1) {
        for (PairNode* node = pairs.sentinel->next; node; node = node->next)
            impactFractureBody(node->value, 0, false);
        return;
    }
    workerPool->workersInUse = workers;
    spareList.clear();
    for (int k = 0; k < workers; ++k)
        workerWorkLists[k].clear();
    // An impact cracks and splits a fracture body: pairs that share one run
    // on the same thread.
    dealPairsToWorkers(pairs, workers, spareList);
    forkOverWorkLists(*this, workers, impactWorker, 0, [&]() {
        for (PairNode* node = spareList.sentinel->next; node; node = node->next)
            impactFractureBody(node->value, 0, false);
        return 0u;
    });
    spareList.clear();
}
