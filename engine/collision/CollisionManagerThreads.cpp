// Collision work spread over the manager's worker threads: threaded pair
// detection, pair resolution and impacts on fracture bodies, with the pair
// record hand-over between the calling thread's pool and the workers' pools.
//
// Every operation follows one fork/join protocol (WorkerFork): the workers
// get their lists, the calling thread works on its own share with thread
// index 0, the join waits for every worker, and only then does the calling
// thread merge the workers' work lists. Between fork and join a worker
// writes only its record, its work list, its pair pool and the bodies of its
// own partition; everything shared is read-only until the join. The bodies'
// collision data are brought up to date on the calling thread before each
// fork, flags of shared bodies are set after the join, and a resting body
// hit in the first phase is woken after the join.
//
// A worker whose thread cannot be made is not lost: the calling thread runs
// its lists itself before the join, and every result is combined. Whatever a
// worker throws (an allocation failure in its pair pool, say) is raised
// again on the calling thread after the join, once the pair records handed
// out have been taken back.
#include "engine/collision/CollisionManager.h"

#include <algorithm>

#include "engine/bodies/HardBody.h"
#include "engine/collision/NodeListPool.h"
#include "engine/fracture/FractureBody.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/solver/JointWorkspace.h"
#include "engine/threads/WorkerPool.h"

namespace
{
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// Chain of all partitions A (the 33rd entry of the partition arrays).
constexpr int ChainSlot = CollisionManager::ThreadSlots;

bool sameFractureBody(const HardBody* a, const HardBody* b)
{
    return a->getParent() && a->getParent() == b->getParent();
}

// Kinds with a pair code; a pair with any other kind never overlaps, so
// workers skip it without touching the bodies (the test would only refresh
// the collision data of a kind that never keeps them up to date).
bool hasPairCode(const HardBody* body)
{
    switch (body->getType())
    {
    case eHBodyType::CapsuleBody:
    case eHBodyType::HullBody:
    case eHBodyType::TriMeshBody:
    case eHBodyType::ZykCrackerBody:
        return true;
    default:
        return false;
    }
}

// Pushes every element of `source` onto the front of `target` (they end up in
// reverse order); the source is unchanged.
template <class T>
void pushAll(NodeList<T>& target, const NodeList<T>& source)
{
    for (const auto* node = source.sentinel->next; node; node = node->next)
        target.push(node->value);
}

// Appends every element of `source` at the back of `target`, keeping order.
template <class T>
void appendAll(NodeList<T>& target, const NodeList<T>& source)
{
    typename NodeList<T>::Node* last = target.sentinel->prev;
    for (const auto* node = source.sentinel->next; node; node = node->next)
    {
        if (target.insertAfter(node->value, last))
            last = last->next;
    }
}

// Brings the world collision data of every body of the list up to date, so
// that the pair tests of the next fork only read them.
void refreshCollisionData(const NodeList<HardBody*>& list)
{
    for (const BodyNode* node = list.sentinel->next; node; node = node->next)
    {
        if (!node->value->isWorldModified())
            node->value->updateCollisionData();
    }
}

// One pair test of a worker with a record of its own pool: the kept record,
// or null (the record went back to the pool).
ContactPair* workerTest(CollisionManager& manager, HardBody* a, HardBody* b, int index)
{
    if (!hasPairCode(a) || !hasPairCode(b))
        return nullptr;
    ContactPair* pair = manager.allocPair(index);
    if (!pair)
        return nullptr;
    int state = 0;
    try
    {
        state = manager.testPair(a, b, pair, index);
    }
    catch (...)
    {
        manager.freePair(pair, index);
        throw;
    }
    if (state != 0)
        return pair;
    pair->state = 0;
    manager.freePair(pair, index);
    return nullptr;
}

// Keeps a worker's hit: onto its work list, and into its result code (1 wins,
// otherwise the first non-zero code).
void keepWorkerHit(WorkerThreadRecord& record, ContactPair* pair)
{
    if (pair->state == 1 || record.stage == 0)
        record.stage = pair->state;
    if (!record.workList->push(pair))
        record.manager->freePair(pair, record.index);
}

// Phase 1: the worker's active bodies (list 2) and fragments (list 3)
// against the resting bodies (list 1).
int pairWorkerCross(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    CollisionManager& manager = *record.manager;
    record.workList->clear();
    for (NodeList<HardBody*>* movers : {record.list2, record.list3})
    {
        const bool fragments = movers == record.list3;
        for (BodyNode* a = movers->sentinel->next; a; a = a->next)
        {
            for (BodyNode* b = record.list1->sentinel->next; b; b = b->next)
            {
                if (fragments && sameFractureBody(a->value, b->value))
                    continue;
                ContactPair* pair = workerTest(manager, a->value, b->value, record.index);
                if (!pair)
                    continue;
                HardBody* mover = a->value;
                mover->enableInContact();
                mover->setContactStage(std::max(mover->getContactStage(), b->value->getContactStage() + 1));
                keepWorkerHit(record, pair);
            }
        }
    }
    return 0;
}

// Phases 2 and 3: pairs within list 1 (fragments of one fracture body
// skipped), list 1 against the chain from the cursor, and list 2 against
// list 1. Body flags and stages are set by the merge after the join.
int pairWorkerSelf(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    CollisionManager& manager = *record.manager;
    record.workList->clear();
    auto test = [&](HardBody* a, HardBody* b) {
        if (ContactPair* pair = workerTest(manager, a, b, record.index))
            keepWorkerHit(record, pair);
    };
    for (BodyNode* x = record.list1->sentinel->next; x; x = x->next)
    {
        for (BodyNode* y = x->next; y; y = y->next)
        {
            if (!sameFractureBody(x->value, y->value))
                test(x->value, y->value);
        }
    }
    for (BodyNode* x = record.list1->sentinel->next; x; x = x->next)
    {
        for (BodyNode* y = record.cursor; y; y = y->next)
        {
            if (!sameFractureBody(x->value, y->value))
                test(x->value, y->value);
        }
    }
    for (BodyNode* x = record.list2->sentinel->next; x; x = x->next)
    {
        for (BodyNode* y = record.list1->sentinel->next; y; y = y->next)
            test(x->value, y->value);
    }
    return 0;
}

int resolveWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    const int mode = record.stage;
    for (PairNode* node = record.workList->sentinel->next; node; node = node->next)
        record.result |= record.manager->resolvePairContact(node->value, &mode, record.index);
    return 0;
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
    for (PairNode* node = pairs.sentinel->next; node; node = node->next)
    {
        for (HardBody* body : {node->value->bodyA, node->value->bodyB})
        {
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
    for (PairNode* node = pairs.sentinel->next; node; node = node->next)
    {
        ContactPair* pair = node->value;
        HardBody* a = pair->bodyA;
        HardBody* b = pair->bodyB;
        if (!a || !b)
        {
            deferred.push(pair);
            continue;
        }
        const bool staticMayChange = a->isStatic() || (b->isStatic() && (b->getFlags() & HardBody::FirstHit));
        const int ownerA = ownerOf(a);
        const int ownerB = ownerOf(b);
        if (staticMayChange || (ownerA >= 0 && ownerB >= 0 && ownerA != ownerB))
        {
            deferred.push(pair);
            continue;
        }
        int k = ownerA >= 0 ? ownerA : ownerB;
        if (k < 0)
        {
            k = turn % workers;
            ++turn;
        }
        manager.workerWorkLists[k].push(pair);
        mark(a, k);
        mark(b, k);
    }
}

// Restores constraintCoupling when a threaded operation ends, thrown or not.
class CouplingGuard
{
public:
    CouplingGuard(bool& flag_, bool during) : flag(flag_), saved(flag_) { flag = during; }
    ~CouplingGuard() { flag = saved; }
    CouplingGuard(const CouplingGuard&) = delete;
    CouplingGuard& operator=(const CouplingGuard&) = delete;

private:
    bool& flag;
    bool saved;
};
}  // namespace

// --- pair records ----------------------------------------------------------------------

void CollisionManager::distributePairRecords()
{
    const int inUse = workersInUse();
    if (inUse <= 0)
        return;
    const int share = pairPool.count / (inUse + 1);
    for (int k = 0; k < inUse; ++k)
    {
        for (int n = 0; n < share && pairPool.sentinel->next; ++n)
        {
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
    for (int k = 0; k < total && k < ThreadSlots; ++k)
    {
        NodeList<ContactPair*>& pool = workerPairPools[k];
        for (PairNode* node = pool.sentinel->next; node; node = node->next)
        {
            if (!pairPool.push(node->value))
            {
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

void CollisionManager::reverseContactPairs()
{
    PairNode* first = contactPairs.sentinel->next;
    if (!first)
        return;
    PairNode* reversed = nullptr;
    for (PairNode* node = first; node;)
    {
        PairNode* next = node->next;
        node->next = reversed;
        if (reversed)
            reversed->prev = node;
        reversed = node;
        node = next;
    }
    contactPairs.sentinel->next = reversed;
    reversed->prev = contactPairs.sentinel;
    contactPairs.sentinel->prev = first;  // the old first is the last now
}

void CollisionManager::dealPairsToWorkers(NodeList<ContactPair*>& pairs, int workers,
                                          NodeList<ContactPair*>& deferred)
{
    if (workers < 1)
    {
        pushAll(deferred, pairs);
        return;
    }
    dealPairsByOwner(*this, pairs, std::min(workers, ThreadSlots), deferred);
}

int32_t CollisionManager::workersInUse() const
{
    return workerPool ? workerPool->workersInUse : 0;
}

// --- merges --------------------------------------------------------------------------------

int CollisionManager::mergeNewPairs(int32_t& counter)
{
    int merged = 0;
    const int inUse = workersInUse();
    for (int k = 0; k < inUse; ++k)
    {
        const int code = workerPool->records[k].stage;
        for (PairNode* node = workerWorkLists[k].sentinel->next; node; node = node->next)
        {
            ContactPair* pair = node->value;
            if (constraintCoupling)
            {
                newPairs.push(pair);
                ++counter;
            }
            else
            {
                pushFoundPair(pair);
                correctPenetration(pair);
            }
            ++pairCount;
        }
        if (code == 1 || merged == 0)
            merged = code != 0 ? code : merged;
        workerWorkLists[k].clear();
    }
    return merged;
}

int CollisionManager::mergeContactPairs(int stage)
{
    int merged = 0;
    const int inUse = workersInUse();
    for (int k = 0; k < inUse; ++k)
    {
        const int code = workerPool->records[k].stage;
        for (PairNode* node = workerWorkLists[k].sentinel->next; node; node = node->next)
        {
            ContactPair* pair = node->value;
            for (HardBody* body : {pair->bodyA, pair->bodyB})
            {
                body->setContactStage(stage);
                body->enableInContact();
            }
            pushFoundPair(pair);
            ++pairCount;
        }
        if (code == 1 || merged == 0)
            merged = code != 0 ? code : merged;
        workerWorkLists[k].clear();
    }
    return merged;
}

// --- threaded detection ------------------------------------------------------------------

namespace
{
// Constraint records for the pairs of newPairs before a propagation pass.
void coupleNewPairs(CollisionManager& manager)
{
    manager.attachConstraints();
    manager.buildContactConstraints();
}

// One threaded detection. The phases follow the serial detection's order of
// candidates (resting contacts, active pairs, fragments, then stage
// propagation over the pairs found), with the candidate bodies split into
// one partition per worker and the calling thread's remainder.
class ThreadedDetection
{
public:
    ThreadedDetection(CollisionManager& manager_, WorkerPool& pool_, int inUse_)
        : m(manager_), pool(pool_), inUse(inUse_)
    {
    }

    bool run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
             CollisionManager::BodyList& sleepingBodies);
    // After a failure: every pair record still listed goes back to a pool,
    // the candidate lists are emptied and the workers' records come home.
    void abandon();

private:
    void setUp(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
               CollisionManager::BodyList& sleepingBodies);
    void partition();
    void refreshCandidates();
    void phaseResting();
    void testRestingPairs();
    void gatherFront();
    void phaseActive();
    void phaseFragments();
    void propagateStages();
    void finish();

    // Calling-thread test with thread index 0 (the kept pair is the first of
    // foundPairs); counts the hit.
    bool callerTest(HardBody* a, HardBody* b);
    // The first `count` nodes of foundPairs from the oldest to the newest.
    template <class Visit>
    void visitNewestFound(int count, Visit visit);
    void setStageOfNewestFound(int count, int stage);

    CollisionManager& m;
    WorkerPool& pool;
    const int inUse;
    bool anyHit = false;
    int result = 0;
    int pass = 0;
};

void ThreadedDetection::setUp(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
                              CollisionManager::BodyList& sleepingBodies)
{
    m.pairCount = 0;
    m.distributePairRecords();
    m.foundPairs.clear();
    for (int k = 0; k < inUse; ++k)
    {
        m.workerWorkLists[k].clear();
        pool.records[k].started = 0;
        pool.records[k].cleared = 0;
        pool.records[k].result = 0;
    }

    auto addCandidate = [](NodeList<HardBody*>& list, HardBody* body, int32_t stage) {
        list.push(body);
        body->disableInContact();
        body->setContactStage(stage);
    };
    m.restingCandidates.clear();
    for (CollisionManager::BodyList* list : {&staticBodies, &sleepingBodies})
    {
        for (BodyNode* node = list->sentinel->next; node; node = node->next)
        {
            HardBody* body = node->value;
            if (body->getType() != eHBodyType::FractureBody)
            {
                addCandidate(m.restingCandidates, body, 0);
                continue;
            }
            FractureBody* fracture = static_cast<FractureBody*>(body);
            fracture->resetCrackCount();
            for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody())
                addCandidate(m.restingCandidates, fragment, 0);
        }
    }
    m.activeCandidates.clear();
    m.fragmentCandidates.clear();
    for (BodyNode* node = dynamicBodies.sentinel->next; node; node = node->next)
    {
        HardBody* body = node->value;
        if (body->getType() != eHBodyType::FractureBody)
        {
            addCandidate(m.activeCandidates, body, -1);
            continue;
        }
        FractureBody* fracture = static_cast<FractureBody*>(body);
        fracture->resetCrackCount();
        for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody())
            addCandidate(m.fragmentCandidates, fragment, -1);
        body->disableInContact();
        body->setContactStage(-1);
    }
}

void ThreadedDetection::partition()
{
    // Later workers take larger shares: worker k gets (k + 2) n bodies.
    auto split = [this](NodeList<HardBody*>& source, NodeList<HardBody*>* partitions) {
        const int w = inUse;
        const int n = std::max(8, 2 * source.count / ((w + 1) * (w + 2)));
        for (int k = 0; k < w; ++k)
        {
            partitions[k].clear();
            for (int taken = 0; taken < (k + 2) * n && source.sentinel->next; ++taken)
            {
                BodyNode* first = source.sentinel->next;
                if (!partitions[k].push(first->value))
                    break;  // no node: the body stays with the calling thread
                removeNode(source, first);
            }
        }
    };
    split(m.activeCandidates, m.partitionListsA);
    split(m.fragmentCandidates, m.partitionListsB);
    if (m.constraintCoupling)
    {
        while (auto* node = m.usedConstraints.sentinel->next)
        {
            m.freeConstraints.push(node->value);
            removeNode(m.usedConstraints, node);
        }
        m.constraintsInUse = 0;
        m.pairStamp = 0;
    }
    m.newPairs.clear();
}

void ThreadedDetection::refreshCandidates()
{
    refreshCollisionData(m.restingCandidates);
    refreshCollisionData(m.activeCandidates);
    refreshCollisionData(m.fragmentCandidates);
    for (int k = 0; k < inUse; ++k)
    {
        refreshCollisionData(m.partitionListsA[k]);
        refreshCollisionData(m.partitionListsB[k]);
    }
}

bool ThreadedDetection::callerTest(HardBody* a, HardBody* b)
{
    if (m.testBodyPair(a, b) == 0)
        return false;
    anyHit = true;
    return true;
}

template <class Visit>
void ThreadedDetection::visitNewestFound(int count, Visit visit)
{
    PairNode* node = m.foundPairs.sentinel->next;
    for (int i = 1; i < count && node && node->next; ++i)
        node = node->next;
    // From the oldest of them back to the newest; visit may move the node.
    for (int i = 0; i < count && node && node != m.foundPairs.sentinel; ++i)
    {
        PairNode* newer = node->prev;
        visit(node);
        node = newer;
    }
}

void ThreadedDetection::setStageOfNewestFound(int count, int stage)
{
    visitNewestFound(count, [stage](PairNode* node) {
        for (HardBody* body : {node->value->bodyA, node->value->bodyB})
        {
            body->setContactStage(stage);
            body->enableInContact();
        }
    });
}

void ThreadedDetection::phaseResting()
{
    int callerHits = 0;
    {
        WorkerFork fork(pool, pairWorkerCross);
        for (int k = 0; k < inUse; ++k)
        {
            if (m.partitionListsA[k].count == 0 && m.partitionListsB[k].count == 0)
                continue;
            WorkerThreadRecord& record = pool.records[k];
            record.list1 = &m.restingCandidates;
            record.list2 = &m.partitionListsA[k];
            record.list3 = &m.partitionListsB[k];
            record.stage = 0;
            record.cursor = nullptr;
            fork.start(k);
        }
        // The calling thread's share; resting bodies are only read until
        // the join (their waking and every correction come after it).
        for (NodeList<HardBody*>* movers : {&m.activeCandidates, &m.fragmentCandidates})
        {
            for (BodyNode* a = movers->sentinel->next; a; a = a->next)
            {
                for (BodyNode* b = m.restingCandidates.sentinel->next; b; b = b->next)
                {
                    if (!callerTest(a->value, b->value))
                        continue;
                    ++callerHits;
                    a->value->enableInContact();
                    a->value->setContactStage(
                        std::max(a->value->getContactStage(), b->value->getContactStage() + 1));
                }
            }
        }
        fork.join();
    }

    // Resting bodies that were hit wake up, as in the serial detection.
    visitNewestFound(callerHits, [](PairNode* node) { node->value->bodyB->activate(); });
    for (int k = 0; k < inUse; ++k)
    {
        if (pool.records[k].stage != 0)
            anyHit = true;
        for (PairNode* node = m.workerWorkLists[k].sentinel->next; node; node = node->next)
            node->value->bodyB->activate();
    }
    // The calling thread's pairs are queued in the order they were found.
    visitNewestFound(callerHits, [this](PairNode* node) {
        ContactPair* pair = node->value;
        if (m.constraintCoupling)
        {
            removeNode(m.foundPairs, node);
            m.newPairs.push(pair);
        }
        else
        {
            m.correctPenetration(pair);
        }
    });

    testRestingPairs();
    int32_t queued = 0;
    result = m.mergeNewPairs(queued);
}

void ThreadedDetection::testRestingPairs()
{
    for (BodyNode* xNode = m.restingCandidates.sentinel->next; xNode; xNode = xNode->next)
    {
        HardBody* x = xNode->value;
        for (BodyNode* yNode = xNode->next; yNode; yNode = yNode->next)
        {
            HardBody* y = yNode->value;
            FractureBody* px = x->getParent();
            FractureBody* py = y->getParent();
            if (px && (px == py || static_cast<HardBody*>(px->getParent()) == y))
                continue;
            if (py && static_cast<HardBody*>(py->getParent()) == x)
                continue;
            if (!x->hasMoved() && !y->hasMoved())
                continue;
            if (x->isActive() && y->isActive() && !x->isFirstHit(true) && !y->isFirstHit(true) && !px && !py)
                continue;
            const bool hit = x->isFirstHit(true) ? callerTest(x, y) : callerTest(y, x);
            if (!hit)
                continue;
            const int32_t stage = std::max(x->getContactStage(), y->getContactStage());
            for (HardBody* body : {x, y})
            {
                body->setContactStage(stage);
                body->enableInContact();
            }
            m.correctPenetration(m.foundPairs.sentinel->next->value);
        }
    }
}

void ThreadedDetection::gatherFront()
{
    m.contactFront.clear();
    bool fragmentReached = false;
    auto gather = [&](NodeList<HardBody*>& list, bool fragments) {
        for (BodyNode* node = list.sentinel->next; node; node = node->next)
        {
            if (!node->value->isInContact())
                continue;
            m.contactFront.push(node->value);
            fragmentReached = fragmentReached || fragments;
        }
    };
    gather(m.activeCandidates, false);
    gather(m.fragmentCandidates, true);
    for (int k = 0; k < inUse; ++k)
    {
        gather(m.partitionListsA[k], false);
        gather(m.partitionListsB[k], true);
    }
    if (fragmentReached)
    {
        // A fracture body is reached as a whole: its other fragments join the
        // front at the stage of the one that was reached.
        for (BodyNode* xNode = m.contactFront.sentinel->next; xNode; xNode = xNode->next)
        {
            HardBody* x = xNode->value;
            if (!x->getParent())
                continue;
            auto join = [&](NodeList<HardBody*>& list) {
                for (BodyNode* node = list.sentinel->next; node; node = node->next)
                {
                    HardBody* fragment = node->value;
                    if (fragment == x || fragment->isInContact() || fragment->getParent() != x->getParent())
                        continue;
                    fragment->setContactStage(x->getContactStage());
                    m.contactFront.push(fragment);
                }
            };
            join(m.fragmentCandidates);
            for (int k = 0; k < inUse; ++k)
                join(m.partitionListsB[k]);
        }
    }
    for (PairNode* node = m.newPairs.sentinel->next; node; node = node->next)
        m.correctPenetration(node->value);
    pass = 1;
}

void ThreadedDetection::phaseActive()
{
    // Worker k's cursor starts at the bodies of the partitions after its own.
    NodeList<HardBody*>& chain = m.partitionListsA[ChainSlot];
    chain.clear();
    BodyNode* cursors[kMaxWorkerThreads] = {};
    for (int k = inUse - 1; k >= 0; --k)
    {
        cursors[k] = chain.sentinel->next;
        pushAll(chain, m.partitionListsA[k]);
    }
    refreshCandidates();

    int callerHits = 0;
    {
        WorkerFork fork(pool, pairWorkerSelf);
        for (int k = 0; k < inUse; ++k)
        {
            if (m.partitionListsA[k].count == 0)
                continue;
            WorkerThreadRecord& record = pool.records[k];
            record.list1 = &m.partitionListsA[k];
            record.list2 = &m.activeCandidates;
            record.list3 = nullptr;
            record.cursor = cursors[k];
            record.stage = result;
            fork.start(k);
        }
        for (BodyNode* x = m.activeCandidates.sentinel->next; x; x = x->next)
        {
            for (BodyNode* y = x->next; y; y = y->next)
                callerHits += callerTest(x->value, y->value) ? 1 : 0;
        }
        fork.join();
    }
    setStageOfNewestFound(callerHits, pass);
    for (int k = 0; k < inUse; ++k)
        anyHit = anyHit || m.workerWorkLists[k].count > 0;
    result = m.mergeContactPairs(pass);
}

void ThreadedDetection::phaseFragments()
{
    // The calling thread's fragments join the first worker's partition.
    NodeList<HardBody*>& first = m.partitionListsB[0];
    while (BodyNode* node = m.fragmentCandidates.sentinel->next)
    {
        if (!first.push(node->value))
            break;
        removeNode(m.fragmentCandidates, node);
    }
    refreshCandidates();

    NodeList<HardBody*>& chain = m.partitionListsA[ChainSlot];
    int callerHits = 0;
    {
        WorkerFork fork(pool, pairWorkerSelf);
        for (int k = 0; k < inUse; ++k)
        {
            if (m.partitionListsB[k].count == 0)
                continue;
            WorkerThreadRecord& record = pool.records[k];
            record.list1 = &m.partitionListsB[k];
            record.list2 = &m.activeCandidates;
            record.list3 = nullptr;
            record.cursor = chain.sentinel->next;
            record.stage = result;
            fork.start(k);
        }
        // Fragments left behind when a partition node could not be made
        // stay with the calling thread and meet everything here.
        for (BodyNode* x = m.fragmentCandidates.sentinel->next; x; x = x->next)
        {
            for (BodyNode* y = x->next; y; y = y->next)
            {
                if (!sameFractureBody(x->value, y->value))
                    callerHits += callerTest(x->value, y->value) ? 1 : 0;
            }
            for (NodeList<HardBody*>* others : {&m.activeCandidates, &chain})
            {
                for (BodyNode* y = others->sentinel->next; y; y = y->next)
                    callerHits += callerTest(x->value, y->value) ? 1 : 0;
            }
            for (int k = 0; k < inUse; ++k)
            {
                for (BodyNode* y = m.partitionListsB[k].sentinel->next; y; y = y->next)
                {
                    if (!sameFractureBody(x->value, y->value))
                        callerHits += callerTest(x->value, y->value) ? 1 : 0;
                }
            }
        }
        for (int k = 0; k < inUse; ++k)
        {
            for (BodyNode* x = m.partitionListsB[k].sentinel->next; x; x = x->next)
            {
                for (int j = k + 1; j < inUse; ++j)
                {
                    for (BodyNode* y = m.partitionListsB[j].sentinel->next; y; y = y->next)
                    {
                        if (!sameFractureBody(x->value, y->value))
                            callerHits += callerTest(x->value, y->value) ? 1 : 0;
                    }
                }
            }
        }
        fork.join();
    }
    setStageOfNewestFound(callerHits, pass);
    for (int k = 0; k < inUse; ++k)
        anyHit = anyHit || m.workerWorkLists[k].count > 0;
    result = m.mergeContactPairs(pass);
}

void ThreadedDetection::propagateStages()
{
    while (m.contactFront.sentinel->next)
    {
        if (m.constraintCoupling)
            coupleNewPairs(m);
        pushAll(m.fracturePairs, m.newPairs);
        m.newPairs.clear();
        // From here activeCandidates collects the bodies this pass reaches.
        m.activeCandidates.clear();
        for (PairNode* node = m.foundPairs.sentinel->next; node;)
        {
            ContactPair* pair = node->value;
            HardBody* reachedFrom = nullptr;
            for (BodyNode* front = m.contactFront.sentinel->next; front; front = front->next)
            {
                if (front->value == pair->bodyA || front->value == pair->bodyB)
                {
                    reachedFrom = front->value;
                    break;
                }
            }
            if (!reachedFrom)
            {
                node = node->next;
                continue;
            }
            HardBody* other = reachedFrom == pair->bodyA ? pair->bodyB : pair->bodyA;
            other->setContactStage(reachedFrom->getContactStage() + 1);
            m.correctPenetration(pair);
            node = removeNode(m.foundPairs, node);
            pair->stamp = m.pairStamp;
            m.newPairs.push(pair);
            m.activeCandidates.push(other);
        }
        ++m.pairStamp;
        m.contactFront.clear();
        pushAll(m.contactFront, m.activeCandidates);
        for (BodyNode* xNode = m.contactFront.sentinel->next; xNode; xNode = xNode->next)
        {
            HardBody* x = xNode->value;
            if (!x->getParent())
                continue;
            for (int k = 0; k < inUse; ++k)
            {
                NodeList<HardBody*>& fragments = m.partitionListsB[k];
                for (BodyNode* node = fragments.sentinel->next; node;)
                {
                    HardBody* fragment = node->value;
                    if (fragment->getParent() != x->getParent())
                    {
                        node = node->next;
                        continue;
                    }
                    fragment->setContactStage(x->getContactStage());
                    m.contactFront.push(fragment);
                    node = removeNode(fragments, node);
                }
            }
        }
    }
}

void ThreadedDetection::finish()
{
    for (PairNode* node = m.foundPairs.sentinel->next; node; node = node->next)
    {
        if (!node->value->bodyA->isStatic() && !node->value->bodyB->isStatic())
            m.correctPenetration(node->value);
    }
    pushAll(m.foundPairs, m.fracturePairs);
    m.fracturePairs.clear();
    // contactPairs keeps foundPairs' order: the first propagated pairs first.
    m.contactPairs.clear();
    appendAll(m.contactPairs, m.foundPairs);
    m.foundPairs.clear();
    while (auto* node = m.usedConstraints.sentinel->next)
    {
        if (m.constraintCoupling)
            m.freeConstraints.push(node->value);
        removeNode(m.usedConstraints, node);
    }
    m.constraintsInUse = 0;
    m.activeCandidates.clear();
    m.contactFront.clear();
    for (int k = 0; k <= CollisionManager::ThreadSlots; ++k)
    {
        m.partitionListsA[k].clear();
        m.partitionListsB[k].clear();
    }
    m.collectPairRecords();
}

bool ThreadedDetection::run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
                            CollisionManager::BodyList& sleepingBodies)
{
    setUp(dynamicBodies, staticBodies, sleepingBodies);
    partition();
    refreshCandidates();
    phaseResting();
    gatherFront();
    phaseActive();
    phaseFragments();
    propagateStages();
    finish();
    return anyHit || result != 0;
}

void ThreadedDetection::abandon()
{
    // Every pair record that a list still names goes back to pairPool; the
    // records of the workers' pools follow with collectPairRecords.
    auto giveBack = [this](NodeList<ContactPair*>& list) {
        for (PairNode* node = list.sentinel->next; node; node = node->next)
        {
            node->value->state = 0;
            node->value->pooled = false;
            m.freePair(node->value, 0);
        }
        list.clear();
    };
    for (int k = 0; k < CollisionManager::ThreadSlots; ++k)
        giveBack(m.workerWorkLists[k]);
    giveBack(m.foundPairs);
    giveBack(m.newPairs);
    giveBack(m.fracturePairs);
    m.activeCandidates.clear();
    m.contactFront.clear();
    for (int k = 0; k <= CollisionManager::ThreadSlots; ++k)
    {
        m.partitionListsA[k].clear();
        m.partitionListsB[k].clear();
    }
    m.collectPairRecords();
}
}  // namespace

bool CollisionManager::detectCollisionsThreaded(BodyList& dynamicBodies, BodyList& staticBodies,
                                                BodyList& sleepingBodies)
{
    if (threadSetting == 1 || !workerPool)
        return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
    // A setting beyond the pool is held to the pool's workers; one that
    // leaves no worker detects serially rather than not at all.
    const int inUse = std::min(workerPool->maximumWorkers, threadSetting - 1);
    if (inUse < 1)
        return detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
    workerPool->workersInUse = inUse;

    CouplingGuard coupling(constraintCoupling, constraintCoupling);
    ThreadedDetection detection(*this, *workerPool, inUse);
    try
    {
        return detection.run(dynamicBodies, staticBodies, sleepingBodies);
    }
    catch (...)
    {
        detection.abandon();
        throw;
    }
}

// --- threaded resolution and impacts ---------------------------------------------------------

namespace
{
// Workers a threaded operation may use now: none when the setting is 1 or
// there is no pool.
int workersForSetting(const CollisionManager& manager)
{
    if (!manager.workerPool || manager.threadSetting <= 1)
        return 0;
    return std::clamp(manager.threadSetting - 1, 0, manager.workerPool->maximumWorkers);
}

// Runs `routine` on every worker with a non-empty work list (stage := mode),
// then `deferred` on the calling thread with index 0 after the join. Returns
// the OR of the workers' results; the work lists are emptied.
template <class RunDeferred>
unsigned forkOverWorkLists(CollisionManager& manager, int workers, vrkThreadRoutine routine, int mode,
                           RunDeferred runDeferred)
{
    WorkerPool& pool = *manager.workerPool;
    unsigned result = 0;
    try
    {
        {
            WorkerFork fork(pool, routine);
            for (int k = 0; k < workers; ++k)
            {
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
    }
    catch (...)
    {
        for (int k = 0; k < workers; ++k)
            manager.workerWorkLists[k].clear();
        throw;
    }
    for (int k = 0; k < workers; ++k)
        manager.workerWorkLists[k].clear();
    return result;
}
}  // namespace

unsigned CollisionManager::resolvePairsThreaded(NodeList<ContactPair*>& pairs, BodyList& bodies, const int* mode)
{
    const int workers = workersForSetting(*this);
    if (workers < 1 || !mode)
    {
        unsigned result = 0;
        for (PairNode* node = pairs.sentinel->next; node; node = node->next)
            result |= resolvePairContact(node->value, mode, 0);
        return result;
    }
    workerPool->workersInUse = workers;
    for (BodyNode* node = bodies.sentinel->next; node; node = node->next)
        node->value->resetProcessed();
    CouplingGuard coupling(constraintCoupling, false);
    foundPairs.clear();
    for (int k = 0; k < workers; ++k)
        workerWorkLists[k].clear();
    dealPairsToWorkers(pairs, workers, foundPairs);
    const unsigned result = forkOverWorkLists(*this, workers, resolveWorker, *mode, [&]() {
        unsigned deferredResult = 0;
        for (PairNode* node = foundPairs.sentinel->next; node; node = node->next)
            deferredResult |= resolvePairContact(node->value, mode, 0);
        return deferredResult;
    });
    foundPairs.clear();
    return result;
}

unsigned CollisionManager::resolvePairsThreadedInline(NodeList<ContactPair*>& pairs, const int* mode)
{
    BodyList noBodies;
    return resolvePairsThreaded(pairs, noBodies, mode);
}

void CollisionManager::impactFractureBodiesThreaded(NodeList<ContactPair*>& pairs)
{
    const int workers = workersForSetting(*this);
    if (workers < 1)
    {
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
