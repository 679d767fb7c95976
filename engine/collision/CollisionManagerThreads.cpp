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
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactConstraint.h"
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

// The body whose state a resolution of `body` writes: a fragment moves its
// outermost fracture body.
HardBody* movingBody(HardBody* body)
{
    while (body->getParent())
        body = body->getParent();
    return body;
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

// Appends at the back of the list, keeping the order of the pairs.
void appendPair(NodeList<ContactPair*>& list, ContactPair* pair)
{
    PairNode* last = list.sentinel->next ? list.sentinel->prev : list.sentinel;
    list.insertAfter(pair, last);
}

}  // namespace

// --- pair records ----------------------------------------------------------------------

void CollisionManager::distributePairRecords()
{
    const int inUse = workersInUse();
    if (inUse <= 0)
        return;
    const int share = pairPool.count / (inUse + 1);
    for (int k = 0; k < inUse; ++k) {
        for (int n = 0; n < share && pairPool.sentinel->next; ++n) {
            PairNode* first = pairPool.sentinel->next;
            ContactPair* pair = first->value;
            if (!workerPairPools[k].push(pair))
                return;  // no node: the record stays in pairPool
            removeNode(pairPool, first);
        }
    }
}

void CollisionManager::collectPairRecords()
{
    const int total = workerPool ? workerPool->maximumWorkers : 0;
    for (int k = 0; k < total && k < ThreadSlots; ++k) {
        NodeList<ContactPair*>& pool = workerPairPools[k];
        for (PairNode* node = pool.sentinel->next; node; node = node->next) {
            if (!pairPool.push(node->value)) {
                // No node to keep it: the record goes now rather than leak.
                node->value->release();
                delete node->value;
            }
        }
        pool.clear();
    }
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

// The constraint records a pair carries concern its own bodies and the
// bodies they rest on, whose pairs join the same group; a record may also be
// carried by other pairs and pushes its carrier, which joins the group too.
// So no two threads share a body or a record, and each group is resolved
// exactly as the serial loop would resolve it. The groups are found by
// union-find over the bodies, each body numbered through its own dealing
// stamp; the arrays are the manager's and keep their room, so that dealing
// allocates nothing once they have grown to the scene.
void CollisionManager::dealPairGroups(NodeList<ContactPair*>& pairs, int workers, NodeList<ContactPair*>& callerShare)
{
    // Stamps are process-wide, so that no body keeps a stamp of another
    // manager's dealing that matches this one.
    static std::atomic<uint32_t> lastDealPass{0};
    const uint32_t dealPass = ++lastDealPass;
    std::vector<int32_t>& parent = dealParent;
    parent.clear();
    auto nodeFor = [&](HardBody* body) {
        if (!body)
            return -1;
        if (body->isStatic() && !(body->getFlags() & HardBody::FirstHit))
            return -1;
        HardBody* key = body->isStatic() ? body : movingBody(body);
        if (key->dealPass != dealPass) {
            key->dealPass = dealPass;
            key->dealNode = int32_t(parent.size());
            parent.push_back(key->dealNode);
        }
        return int(key->dealNode);
    };
    auto root = [&](int node) {
        while (parent[size_t(node)] != node) {
            parent[size_t(node)] = parent[size_t(parent[size_t(node)])];
            node = parent[size_t(node)];
        }
        return node;
    };
    auto join = [&](int a, int b) {
        if (a >= 0 && b >= 0)
            parent[size_t(root(a))] = root(b);
    };
    std::vector<int32_t>& nodeOfPair = dealNodeOfPair;
    nodeOfPair.clear();
    for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        const int a = nodeFor(pair->bodyA);
        const int b = nodeFor(pair->bodyB);
        join(a, b);
        const int own = a >= 0 ? a : b;
        for (auto* r = pair->constraints.sentinel->next; r; r = r->next) {
            if (r->value && r->value->body)
                join(own, nodeFor(r->value->body));
        }
        nodeOfPair.push_back(own);
    }

    const int lists = std::min(workers, ThreadSlots) + 1;
    std::vector<int32_t>& listOfGroup = dealListOfGroup;
    listOfGroup.assign(parent.size(), -1);
    std::vector<int32_t>& load = dealLoad;
    load.assign(size_t(lists), 0);
    size_t i = 0;
    for (PairNode* node = pairs.sentinel->next; node; node = node->next, ++i) {
        int list = 0;
        if (nodeOfPair[i] >= 0) {
            int32_t& group = listOfGroup[size_t(root(nodeOfPair[i]))];
            if (group < 0)
                group = int32_t(std::min_element(load.begin(), load.end()) - load.begin());
            list = group;
        }
        ++load[size_t(list)];
        appendPair(list == 0 ? callerShare : workerWorkLists[list - 1], node->value);
    }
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
