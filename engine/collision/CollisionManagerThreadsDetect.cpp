// Threaded pair detection: the passes of the serial detection
// (CollisionManagerDetect.cpp) with the pair tests of their large loops
// shared among the calling thread and the workers, so that the threaded
// detection keeps exactly the pairs, contacts and list order of the serial
// one.
//
// Two facts make that need care. The narrow phase is not symmetric in its
// two bodies (a barely touching pair may overlap as (a, b) and not as
// (b, a)), and a correction moves a body between two of its tests, so which
// pairs touch depends on the argument order of every test and on the
// corrections made before it. Hence:
// - every test is the serial one, with the serial argument order;
// - a shared loop is split by the body whose state its tests may change
//   (the mover of the first pass, the reached body of a propagation pass,
//   the second body of the floating groups), so that each such body is
//   tested by one thread only, in the serial order, on the poses the serial
//   run would see;
// - where the serial run corrects a pair at once (constraint coupling off),
//   and before a test against a body that the pair preparation writes (a
//   resting body that is not static), the thread hands the rest of that
//   body's tests back; the calling thread continues them after the join;
// - the hits are merged after the join in the serial loop order, and every
//   list and body flag is written only then, on the calling thread.
// The smaller loops (resting bodies against each other, the front against
// itself, and every loop whose second body is a fragment of a moving
// fracture body, since a correction there moves the whole fracture body)
// run on the calling thread as in the serial detection.
//
// Before each fork the collision data of every body of the loop are brought
// up to date, so that the workers only read the bodies they do not own.
#include <algorithm>
#include <new>
#include <tuple>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/NodeListPool.h"
#include "engine/fracture/FractureBody.h"
#include "engine/threads/WorkerPool.h"

namespace
{
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;
using ConstraintNode = NodeList<ContactConstraint*>::Node;

// The calling thread and at most 31 workers.
constexpr int MaxParts = kMaxWorkerThreads + 1;

FractureBody* asFractureBody(HardBody* body)
{
    if (body && body->getType() == eHBodyType::FractureBody)
        return static_cast<FractureBody*>(body);
    return nullptr;
}

void listCandidate(NodeList<HardBody*>& list, HardBody* body, int32_t stage)
{
    body->disableInContact();
    body->setContactStage(stage);
    list.push(body);
}

void listCandidateOrFragments(NodeList<HardBody*>& list, HardBody* body, int32_t stage)
{
    if (FractureBody* fracture = asFractureBody(body))
    {
        fracture->resetCrackCount();
        for (HardBody* fragment = fracture->getFirstBody(); fragment; fragment = fracture->getNextBody())
            listCandidate(list, fragment, stage);
        return;
    }
    listCandidate(list, body, stage);
}

bool sameFractureBody(const HardBody* x, const HardBody* y)
{
    return x->getParent() && x->getParent() == y->getParent();
}

bool restingPairBelongsTogether(const HardBody* x, const HardBody* y)
{
    if (const FractureBody* p = x->getParent())
    {
        if (p == y->getParent() || p->getParent() == y)
            return true;
    }
    return y->getParent() && y->getParent()->getParent() == x;
}

BodyNode* moveBodyNode(NodeList<HardBody*>& from, BodyNode* node, NodeList<HardBody*>& to)
{
    HardBody* body = node->value;
    BodyNode* next = removeNode(from, node);
    to.push(body);
    return next;
}

void moveBodiesInContact(NodeList<HardBody*>& from, NodeList<HardBody*>& to)
{
    for (BodyNode* node = from.sentinel->next; node;)
    {
        if (node->value->isInContact())
            node = moveBodyNode(from, node, to);
        else
            node = node->next;
    }
}

void moveConstraints(NodeList<ContactConstraint*>& from, NodeList<ContactConstraint*>& to)
{
    while (ConstraintNode* node = from.sentinel->next)
    {
        to.push(node->value);
        removeNode(from, node);
    }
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

std::vector<HardBody*> snapshot(const NodeList<HardBody*>& list)
{
    std::vector<HardBody*> bodies;
    bodies.reserve(size_t(std::max(list.count, 0)));
    for (const BodyNode* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// Brings the collision data that pair tests read up to date: the box (and
// whatever else the kind keeps in world space) and, for capsule kinds, the
// placed capsule, which a test otherwise places again when it is stale.
void refreshCollisionData(const std::vector<HardBody*>& bodies)
{
    for (HardBody* body : bodies)
    {
        if (!body->isWorldModified())
            body->updateCollisionData();
        if (body->getType() == eHBodyType::CapsuleBody || body->getType() == eHBodyType::ZykCrackerBody)
            body->getCapsule(true);
    }
}

// One pair test with a record of thread index `index`: the kept record, or
// null (the record went back to the pool).
ContactPair* tryPair(CollisionManager& manager, HardBody* a, HardBody* b, int index)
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

// A kept pair of a shared loop and its place in the serial order.
struct LoopHit
{
    int loop;
    int32_t row;
    int32_t column;
    ContactPair* pair;
};

bool inSerialOrder(const LoopHit& x, const LoopHit& y)
{
    return std::tie(x.loop, x.row, x.column) < std::tie(y.loop, y.row, y.column);
}

// The rest of one body's tests, for the calling thread after the join: the
// body's index in the split list, the next index of the other list, and the
// pair to correct before going on (null when none).
struct HandBack
{
    int32_t owned;
    int32_t next;
    ContactPair* correct;
};

// What one thread of a shared loop produced.
struct LoopPart
{
    std::vector<LoopHit> hits;
    std::vector<HandBack> handBacks;

    // Keeps a hit; the record goes back to the thread's pool when it cannot
    // be listed.
    void keep(CollisionManager& manager, int index, const LoopHit& hit)
    {
        try
        {
            hits.push_back(hit);
        }
        catch (...)
        {
            manager.freePair(hit.pair, index);
            throw;
        }
    }
};

// Boundaries of `parts` consecutive ranges of [0, n) with about equal total
// weight (weight(i) >= 0 is the work of index i).
template <class Weight>
std::vector<int32_t> splitRange(int32_t n, int parts, Weight weight)
{
    std::vector<int32_t> bounds(size_t(parts) + 1, n);
    bounds[0] = 0;
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i)
        total += weight(i) + 1.0;
    double reached = 0.0;
    int32_t i = 0;
    for (int p = 1; p < parts; ++p)
    {
        const double target = total * p / parts;
        while (i < n && reached + weight(i) + 1.0 <= target)
        {
            reached += weight(i) + 1.0;
            ++i;
        }
        bounds[size_t(p)] = i;
    }
    return bounds;
}

// One loop shared by the calling thread (part 0) and the workers (part k
// on the worker of thread index k): run(part, index, out) does the part's
// share with thread index `index` into `out`.
class SharedLoop
{
public:
    virtual ~SharedLoop() = default;
    virtual void run(int part, int index, LoopPart& out) const = 0;
    // True when the part has nothing to do (no thread is made for it).
    virtual bool idle(int part) const = 0;

    LoopPart* outputs = nullptr;
};

int sharedLoopWorker(void* argument)
{
    WorkerThreadRecord& record = *static_cast<WorkerThreadRecord*>(argument);
    const SharedLoop& loop = *static_cast<const SharedLoop*>(record.task);
    loop.run(record.index, record.index, loop.outputs[record.index]);
    return 0;
}

// Fork, the calling thread's part, join. Whatever a worker threw is raised
// here after every worker has finished.
void runShared(WorkerPool& pool, int workers, SharedLoop& loop)
{
    WorkerFork fork(pool, sharedLoopWorker);
    for (int k = 0; k < workers; ++k)
    {
        if (loop.idle(k + 1))
            continue;
        pool.records[k].task = &loop;
        fork.start(k);
    }
    loop.run(0, 0, loop.outputs[0]);
    fork.join();
}

// The movers of the first pass against the resting bodies, split by mover.
class MoverLoop : public SharedLoop
{
public:
    MoverLoop(CollisionManager& manager_, const std::vector<HardBody*>& movers_,
              const std::vector<HardBody*>& resting_, int parts)
        : manager(manager_), movers(movers_), resting(resting_),
          bounds(splitRange(int32_t(movers_.size()), parts, [](int32_t) { return 0.0; }))
    {
    }

    bool idle(int part) const override { return bounds[size_t(part)] == bounds[size_t(part) + 1]; }

    void run(int part, int index, LoopPart& out) const override
    {
        for (int32_t i = bounds[size_t(part)]; i < bounds[size_t(part) + 1]; ++i)
            testMover(i, 0, index, out, true);
    }

    // Tests mover i against the resting bodies from index `from` on. A
    // shared run hands the rest back before a resting body that is not
    // static (preparing its pair writes it) and after a hit that the
    // serial detection corrects at once.
    void testMover(int32_t i, int32_t from, int index, LoopPart& out, bool shared) const
    {
        HardBody* a = movers[size_t(i)];
        for (int32_t j = from; j < int32_t(resting.size()); ++j)
        {
            HardBody* b = resting[size_t(j)];
            if (shared && !b->isStatic())
            {
                out.handBacks.push_back({i, j, nullptr});
                return;
            }
            ContactPair* pair = tryPair(manager, a, b, index);
            if (!pair)
                continue;
            a->setContactStage(std::max(a->getContactStage(), b->getContactStage() + 1));
            a->enableInContact();
            out.keep(manager, index, {0, i, j, pair});
            if (manager.constraintCoupling)
                continue;
            if (shared)
            {
                out.handBacks.push_back({i, j + 1, pair});
                return;
            }
            manager.correctPenetration(pair);
        }
    }

private:
    CollisionManager& manager;
    const std::vector<HardBody*>& movers;
    const std::vector<HardBody*>& resting;
    std::vector<int32_t> bounds;
};

// A propagation pass's front against the active candidates, split by
// candidate (the body a hit reaches and corrects).
class FrontLoop : public SharedLoop
{
public:
    FrontLoop(CollisionManager& manager_, const std::vector<HardBody*>& front_,
              const std::vector<HardBody*>& candidates_, int parts)
        : manager(manager_), front(front_), candidates(candidates_),
          bounds(splitRange(int32_t(candidates_.size()), parts, [](int32_t) { return 0.0; }))
    {
    }

    bool idle(int part) const override { return bounds[size_t(part)] == bounds[size_t(part) + 1]; }

    void run(int part, int index, LoopPart& out) const override
    {
        for (int32_t c = bounds[size_t(part)]; c < bounds[size_t(part) + 1]; ++c)
            testCandidate(c, 0, index, out, true);
    }

    void testCandidate(int32_t c, int32_t from, int index, LoopPart& out, bool shared) const
    {
        HardBody* y = candidates[size_t(c)];
        for (int32_t r = from; r < int32_t(front.size()); ++r)
        {
            HardBody* x = front[size_t(r)];
            ContactPair* pair = tryPair(manager, x, y, index);
            if (!pair)
                continue;
            y->setContactStage(std::max(y->getContactStage(), x->getContactStage() + 1));
            y->enableInContact();
            out.keep(manager, index, {0, r, c, pair});
            if (manager.constraintCoupling)
                continue;
            if (shared)
            {
                out.handBacks.push_back({c, r + 1, pair});
                return;
            }
            manager.correctPenetration(pair);
        }
    }

private:
    CollisionManager& manager;
    const std::vector<HardBody*>& front;
    const std::vector<HardBody*>& candidates;
    std::vector<int32_t> bounds;
};

// The floating groups' three loops (active against active, fragment against
// fragment, active against fragment; loops 0, 1, 2), split by their second
// body. Nothing is corrected here, so nothing is handed back.
class FloatingLoop : public SharedLoop
{
public:
    FloatingLoop(CollisionManager& manager_, const std::vector<HardBody*>& actives_,
                 const std::vector<HardBody*>& fragments_, int parts)
        : manager(manager_), actives(actives_), fragments(fragments_),
          activeBounds(splitRange(int32_t(actives_.size()), parts, [](int32_t c) { return double(c); })),
          fragmentBounds(splitRange(int32_t(fragments_.size()), parts, [this](int32_t c) {
              return double(c) + double(actives.size());
          }))
    {
    }

    bool idle(int part) const override
    {
        const size_t p = size_t(part);
        return activeBounds[p] == activeBounds[p + 1] && fragmentBounds[p] == fragmentBounds[p + 1];
    }

    void run(int part, int index, LoopPart& out) const override
    {
        const size_t p = size_t(part);
        for (int32_t c = activeBounds[p]; c < activeBounds[p + 1]; ++c)
        {
            for (int32_t r = 0; r < c; ++r)
                test(0, r, c, actives[size_t(r)], actives[size_t(c)], index, out);
        }
        for (int32_t c = fragmentBounds[p]; c < fragmentBounds[p + 1]; ++c)
        {
            HardBody* y = fragments[size_t(c)];
            for (int32_t r = 0; r < c; ++r)
            {
                if (!sameFractureBody(fragments[size_t(r)], y))
                    test(1, r, c, fragments[size_t(r)], y, index, out);
            }
            for (int32_t r = 0; r < int32_t(actives.size()); ++r)
                test(2, r, c, actives[size_t(r)], y, index, out);
        }
    }

private:
    void test(int loop, int32_t r, int32_t c, HardBody* x, HardBody* y, int index, LoopPart& out) const
    {
        if (ContactPair* pair = tryPair(manager, x, y, index))
            out.keep(manager, index, {loop, r, c, pair});
    }

    CollisionManager& manager;
    const std::vector<HardBody*>& actives;
    const std::vector<HardBody*>& fragments;
    std::vector<int32_t> activeBounds;
    std::vector<int32_t> fragmentBounds;
};

// One threaded detection; the caller finishes the result lists.
class ThreadedDetection
{
public:
    ThreadedDetection(CollisionManager& manager_, WorkerPool& pool_, int workers_)
        : m(manager_), pool(pool_), workers(workers_), parts(workers_ + 1)
    {
    }

    // Everything up to the ordered foundPairs; true when any pair was kept.
    bool run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
             CollisionManager::BodyList& sleepingBodies);
    // After a failure: every pair record still held goes back to pairPool.
    void abandon();

private:
    void listCandidates(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
                        CollisionManager::BodyList& sleepingBodies);
    void activeMovers();
    void fragmentMovers();
    void restingPairs();
    void propagate();
    void frontAgainstActive();
    void floatingGroups();
    void reachWholeFractureBodies();
    // With coupling the pair that a test left at the front of foundPairs
    // waits in newPairs; without, it is corrected at once.
    void queueFoundPair();
    // Every hit of the parts, in the serial loop order; the parts are
    // emptied.
    std::vector<LoopHit> collectHits();

    CollisionManager& m;
    WorkerPool& pool;
    const int workers;
    const int parts;
    bool anyHit = false;
    bool fragmentReached = false;
    int32_t pass = 0;
    LoopPart outputs[MaxParts];
};

void ThreadedDetection::queueFoundPair()
{
    PairNode* node = m.foundPairs.sentinel->next;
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
}

std::vector<LoopHit> ThreadedDetection::collectHits()
{
    std::vector<LoopHit> hits;
    for (int p = 0; p < parts; ++p)
    {
        hits.insert(hits.end(), outputs[p].hits.begin(), outputs[p].hits.end());
        outputs[p].hits.clear();
        outputs[p].handBacks.clear();
    }
    std::stable_sort(hits.begin(), hits.end(), inSerialOrder);
    return hits;
}

void ThreadedDetection::reachWholeFractureBodies()
{
    for (BodyNode* x = m.contactFront.sentinel->next; x; x = x->next)
    {
        HardBody* reached = x->value;
        if (!reached->getParent())
            continue;
        for (BodyNode* f = m.fragmentCandidates.sentinel->next; f;)
        {
            if (f->value->getParent() == reached->getParent())
            {
                f->value->setContactStage(reached->getContactStage());
                f = moveBodyNode(m.fragmentCandidates, f, m.contactFront);
            }
            else
            {
                f = f->next;
            }
        }
    }
}

void ThreadedDetection::listCandidates(CollisionManager::BodyList& dynamicBodies,
                                       CollisionManager::BodyList& staticBodies,
                                       CollisionManager::BodyList& sleepingBodies)
{
    m.foundPairs.clear();
    m.restingCandidates.clear();
    for (CollisionManager::BodyList* list : {&staticBodies, &sleepingBodies})
    {
        for (BodyNode* node = list->sentinel->next; node; node = node->next)
            listCandidateOrFragments(m.restingCandidates, node->value, 0);
    }
    m.activeCandidates.clear();
    m.fragmentCandidates.clear();
    for (BodyNode* node = dynamicBodies.sentinel->next; node; node = node->next)
    {
        HardBody* body = node->value;
        if (FractureBody* fracture = asFractureBody(body))
        {
            listCandidateOrFragments(m.fragmentCandidates, fracture, -1);
            fracture->disableInContact();
            fracture->setContactStage(-1);
        }
        else
        {
            listCandidate(m.activeCandidates, body, -1);
        }
    }
    if (m.constraintCoupling)
    {
        moveConstraints(m.usedConstraints, m.freeConstraints);
        m.constraintsInUse = 0;
        m.pairStamp = 0;
    }
    m.contactFront.clear();
    m.newPairs.clear();
}

void ThreadedDetection::activeMovers()
{
    const std::vector<HardBody*> movers = snapshot(m.activeCandidates);
    const std::vector<HardBody*> resting = snapshot(m.restingCandidates);
    refreshCollisionData(movers);
    refreshCollisionData(resting);
    MoverLoop loop(m, movers, resting, parts);
    loop.outputs = outputs;
    runShared(pool, workers, loop);

    // The movers handed back go on here, each on its own.
    std::vector<HandBack> handBacks;
    for (int p = 0; p < parts; ++p)
        handBacks.insert(handBacks.end(), outputs[p].handBacks.begin(), outputs[p].handBacks.end());
    for (const HandBack& rest : handBacks)
    {
        if (rest.correct)
            m.correctPenetration(rest.correct);
        loop.testMover(rest.owned, rest.next, 0, outputs[0], false);
    }

    std::vector<char> reached(movers.size(), 0);
    for (const LoopHit& hit : collectHits())
    {
        ++m.pairCount;
        anyHit = true;
        resting[size_t(hit.column)]->activate();
        if (m.constraintCoupling)
            m.newPairs.push(hit.pair);
        else
            m.foundPairs.push(hit.pair);
        reached[size_t(hit.row)] = 1;
    }
    size_t i = 0;
    for (BodyNode* node = m.activeCandidates.sentinel->next; node; ++i)
        node = reached[i] ? moveBodyNode(m.activeCandidates, node, m.contactFront) : node->next;
}

void ThreadedDetection::fragmentMovers()
{
    for (BodyNode* node = m.fragmentCandidates.sentinel->next; node;)
    {
        HardBody* a = node->value;
        bool hit = false;
        for (BodyNode* r = m.restingCandidates.sentinel->next; r; r = r->next)
        {
            HardBody* b = r->value;
            if (m.testBodyPair(a, b) == 0)
                continue;
            hit = true;
            anyHit = true;
            a->setContactStage(std::max(a->getContactStage(), b->getContactStage() + 1));
            a->enableInContact();
            b->activate();
            queueFoundPair();
        }
        if (hit)
        {
            fragmentReached = true;
            node = moveBodyNode(m.fragmentCandidates, node, m.contactFront);
        }
        else
        {
            node = node->next;
        }
    }
}

void ThreadedDetection::restingPairs()
{
    for (BodyNode* xn = m.restingCandidates.sentinel->next; xn; xn = xn->next)
    {
        HardBody* x = xn->value;
        for (BodyNode* yn = xn->next; yn; yn = yn->next)
        {
            HardBody* y = yn->value;
            if (restingPairBelongsTogether(x, y))
                continue;
            if (!x->hasMoved() && !y->hasMoved())
                continue;
            if (x->isActive() && y->isActive() && !x->isFirstHit(true) && !y->isFirstHit(true) &&
                !x->getParent() && !y->getParent())
                continue;
            const bool xFirst = x->isFirstHit(true);
            if (m.testBodyPair(xFirst ? x : y, xFirst ? y : x) == 0)
                continue;
            anyHit = true;
            const int32_t stage = std::max(x->getContactStage(), y->getContactStage());
            x->setContactStage(stage);
            y->setContactStage(stage);
            x->enableInContact();
            y->enableInContact();
            m.correctPenetration(m.foundPairs.sentinel->next->value);
        }
    }
}

void ThreadedDetection::frontAgainstActive()
{
    const std::vector<HardBody*> front = snapshot(m.contactFront);
    const std::vector<HardBody*> candidates = snapshot(m.activeCandidates);
    if (front.empty() || candidates.empty())
        return;
    refreshCollisionData(front);
    refreshCollisionData(candidates);
    FrontLoop loop(m, front, candidates, parts);
    loop.outputs = outputs;
    runShared(pool, workers, loop);

    std::vector<HandBack> handBacks;
    for (int p = 0; p < parts; ++p)
        handBacks.insert(handBacks.end(), outputs[p].handBacks.begin(), outputs[p].handBacks.end());
    for (const HandBack& rest : handBacks)
    {
        if (rest.correct)
            m.correctPenetration(rest.correct);
        loop.testCandidate(rest.owned, rest.next, 0, outputs[0], false);
    }

    for (const LoopHit& hit : collectHits())
    {
        ++m.pairCount;
        anyHit = true;
        if (m.constraintCoupling)
            m.newPairs.push(hit.pair);
        else
            m.foundPairs.push(hit.pair);
    }
}

void ThreadedDetection::propagate()
{
    while (m.contactFront.count > 0)
    {
        ++pass;
        if (m.constraintCoupling)
        {
            m.correctNewPairs();
            m.newPairs.clear();
        }

        for (BodyNode* xn = m.contactFront.sentinel->next; xn; xn = xn->next)
        {
            for (BodyNode* yn = xn->next; yn; yn = yn->next)
            {
                if (sameFractureBody(xn->value, yn->value))
                    continue;
                if (m.testBodyPair(xn->value, yn->value) == 0)
                    continue;
                anyHit = true;
                m.correctPenetration(m.foundPairs.sentinel->next->value);
            }
        }

        fragmentReached = false;
        frontAgainstActive();
        for (BodyNode* xn = m.contactFront.sentinel->next; xn; xn = xn->next)
        {
            HardBody* x = xn->value;
            for (BodyNode* yn = m.fragmentCandidates.sentinel->next; yn; yn = yn->next)
            {
                HardBody* y = yn->value;
                if (m.testBodyPair(x, y) == 0)
                    continue;
                anyHit = true;
                y->setContactStage(std::max(y->getContactStage(), x->getContactStage() + 1));
                y->enableInContact();
                queueFoundPair();
                fragmentReached = true;
            }
        }

        m.contactFront.clear();
        moveBodiesInContact(m.activeCandidates, m.contactFront);
        moveBodiesInContact(m.fragmentCandidates, m.contactFront);
        if (fragmentReached)
            reachWholeFractureBodies();
    }
}

void ThreadedDetection::floatingGroups()
{
    const int32_t finalStage = pass + 1;
    const std::vector<HardBody*> actives = snapshot(m.activeCandidates);
    const std::vector<HardBody*> fragments = snapshot(m.fragmentCandidates);
    refreshCollisionData(actives);
    refreshCollisionData(fragments);
    FloatingLoop loop(m, actives, fragments, parts);
    loop.outputs = outputs;
    runShared(pool, workers, loop);
    for (const LoopHit& hit : collectHits())
    {
        ++m.pairCount;
        anyHit = true;
        m.foundPairs.push(hit.pair);
        for (HardBody* body : {hit.pair->bodyA, hit.pair->bodyB})
        {
            body->setContactStage(finalStage);
            body->enableInContact();
        }
    }

    // The floating pairs are the newest in foundPairs.
    m.newPairs.clear();
    for (PairNode* node = m.foundPairs.sentinel->next; node;)
    {
        ContactPair* pair = node->value;
        if (pair->bodyA->getContactStage() < finalStage || pair->bodyB->getContactStage() < finalStage)
            break;
        if (m.constraintCoupling)
        {
            node = removeNode(m.foundPairs, node);
            pair->stamp = m.pairStamp;
            ++m.pairStamp;
            m.newPairs.push(pair);
        }
        else
        {
            m.correctPenetration(pair);
            node = node->next;
        }
    }
    if (m.newPairs.count > 0)
    {
        int32_t stage = finalStage;
        m.orderPairsByEnergy(m.newPairs, m.foundPairs, stage);
    }
}

bool ThreadedDetection::run(CollisionManager::BodyList& dynamicBodies, CollisionManager::BodyList& staticBodies,
                            CollisionManager::BodyList& sleepingBodies)
{
    // The pair tests of this detection are counted afresh, as in the serial
    // one (pairs with a body kind that has no pair code are skipped
    // untested on the shared loops, so they are not counted there).
    m.resetPairsTested();
    listCandidates(dynamicBodies, staticBodies, sleepingBodies);
    m.distributePairRecords();
    activeMovers();
    fragmentMovers();
    restingPairs();
    if (fragmentReached)
        reachWholeFractureBodies();
    propagate();
    floatingGroups();
    m.collectPairRecords();
    return anyHit;
}

void ThreadedDetection::abandon()
{
    for (int p = 0; p < parts; ++p)
    {
        for (const LoopHit& hit : outputs[p].hits)
            m.freePair(hit.pair, 0);
        outputs[p].hits.clear();
        outputs[p].handBacks.clear();
    }
    for (NodeList<ContactPair*>* list : {&m.foundPairs, &m.newPairs})
    {
        for (PairNode* node = list->sentinel->next; node; node = node->next)
            m.freePair(node->value, 0);
        list->clear();
    }
    m.activeCandidates.clear();
    m.fragmentCandidates.clear();
    m.contactFront.clear();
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

    ThreadedDetection detection(*this, *workerPool, inUse);
    bool anyHit = false;
    try
    {
        anyHit = detection.run(dynamicBodies, staticBodies, sleepingBodies);
    }
    catch (...)
    {
        detection.abandon();
        throw;
    }

    // Result: the pairs in the order in which they were found, as in the
    // serial detection.
    returnPairsToPool(contactPairs);
    for (PairNode* node = foundPairs.sentinel->next; node; node = node->next)
        contactPairs.push(node->value);
    foundPairs.clear();
    if (constraintCoupling)
        moveConstraints(usedConstraints, freeConstraints);
    usedConstraints.clear();
    constraintsInUse = 0;
    return anyHit;
}
