/*
 * Keeps the contact pairs and contact constraint records of collision detection in recycled lists,
 * and holds the solver workspaces that go with them. Pairs move from a per-thread pool to the
 * working lists and back, while constraint records move between a free list and a used list. A
 * list of extra constraints owns those made on the heap. Lists other than the pools and that one
 * merely refer to records, so records must go back to a pool before the pool is deleted. The last
 * function resolves one impact between a point mass and a body with a small linear solve.
 */
#include "engine/collision/CollisionManager.h"

#include <algorithm>

#include <new>

#include "engine/bodies/HardBody.h"
#include "engine/collision/NodeListPool.h"
#include "engine/collision/ResolutionSchedule.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/solver/JointWorkspace.h"
#include "engine/threads/WorkerPool.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"

namespace {
// Worker entries in use in the process-wide joint-workspace table. The table
// itself is the one the joint mechanics read (DynamicStress); the manager
// registers its workspaces there.
int32_t jointWorkspaceWorkers = 0;
}  // namespace

HardBody** CollisionManager::touchingBodiesBuffer = nullptr;

JointWorkspace* CollisionManager::threadJointWorkspace(int threadIndex)
{
    if (threadIndex < 0 || threadIndex >= ThreadSlots)
        return nullptr;
    return DynamicStress::getJointWorkspace(threadIndex);
}

int32_t CollisionManager::workerJointWorkspaceCount()
{
    return jointWorkspaceWorkers;
}

CollisionManager::CollisionManager()
{
    energyScratchA = Mgc::MgcVector3(0.0, 0.0, 0.0);
    energyScratchB = Mgc::MgcVector3(0.0, 0.0, 0.0);
    constraintCoupling = false;

    contactWorkspace = new ContactWorkspace();
    jointWorkspace = new JointWorkspace();
    // Slot 0 of the process-wide table now points at this manager's workspace, replacing whatever
    // an earlier manager put there.
    DynamicStress::setJointWorkspace(0, jointWorkspace);
    convexQuery = new Pk_jump();
    pkJumpInstance = convexQuery;

    // Worker pool (engine/threads/WorkerPool.h): W workers with their
    // contact workspaces; one joint workspace per worker joins the table.
    workers = std::max(0, initWorkerPool(this));
    // Worker slots start at 1 because slot 0 belongs to the manager itself. With 3 workers, slots
    // 1 to 3 are filled, as long as they lie below ThreadSlots.
    for (int i = 1; i <= workers && i < ThreadSlots; ++i) {
        workerJointWorkspaces[i] = new JointWorkspace();
        DynamicStress::setJointWorkspace(i, workerJointWorkspaces[i]);
    }
    jointWorkspaceWorkers = workers;
    threadSetting = 1;

    // crackerPairs, freeConstraints and the resting and fragment candidates
    // start without free nodes.
    prefillNodePool(contactPairs, ListPoolSize);
    prefillNodePool(reportedPairs, ListPoolSize);
    prefillNodePool(foundPairs, ListPoolSize);
    prefillNodePool(fracturePairs, ListPoolSize);
    prefillNodePool(newPairs, ListPoolSize);
    prefillNodePool(spareList, ListPoolSize);
    prefillNodePool(pairPool, ListPoolSize);
    prefillNodePool(extraConstraints, ListPoolSize);
    prefillNodePool(usedConstraints, ListPoolSize);
    prefillNodePool(activeCandidates, ListPoolSize);
    prefillNodePool(contactFront, ListPoolSize);
}

// Teardown runs in a fixed order: pairs still held by working lists go back to the pool, the lists
// drop their references, and the pool is deleted near the end. Deleting the pool earlier would
// leave the lists pointing at freed records.
CollisionManager::~CollisionManager()
{
    // Records only referenced by these lists would otherwise be lost.
    returnPairsToPool(contactPairs);
    returnPairsToPool(reportedPairs);
#if ZYK_OLDER_LINE
    NodeList<ContactPair*>* pairLists[] = {&contactPairs,  &reportedPairs, &foundPairs,
                                           &fracturePairs, &newPairs,      &spareList};
#else
    returnPairsToPool(crackerPairs);

    NodeList<ContactPair*>* pairLists[] = {&crackerPairs,  &contactPairs, &reportedPairs, &foundPairs,
                                           &fracturePairs, &newPairs,     &spareList};
#endif
    for (NodeList<ContactPair*>* list : pairLists) {
        list->clear();
        deleteFreeNodes(*list);
    }
    // The used and free lists refer to records owned elsewhere, either embedded in the manager or
    // listed in extraConstraints, so nothing is deleted through them.
    usedConstraints.clear();
    deleteFreeNodes(usedConstraints);
    freeConstraints.clear();
    deleteFreeNodes(freeConstraints);
    activeCandidates.clear();
    deleteFreeNodes(activeCandidates);
    contactFront.clear();
    deleteFreeNodes(contactFront);

    releaseDetectionScratch();
    delete contactWorkspace;
    contactWorkspace = nullptr;
    // Another manager may have registered itself since: only our own entries
    // are emptied.
    if (DynamicStress::getJointWorkspace(0) == jointWorkspace)
        DynamicStress::setJointWorkspace(0, nullptr);
    delete jointWorkspace;
    jointWorkspace = nullptr;
    if (pkJumpInstance == convexQuery)
        pkJumpInstance = nullptr;
    delete convexQuery;
    convexQuery = nullptr;

    for (int i = 1; i < ThreadSlots; ++i) {
        if (workerJointWorkspaces[i] == nullptr)
            continue;
        if (DynamicStress::getJointWorkspace(i) == workerJointWorkspaces[i])
            DynamicStress::setJointWorkspace(i, nullptr);
        delete workerJointWorkspaces[i];
        workerJointWorkspaces[i] = nullptr;
    }
    if (workers > 0)
        jointWorkspaceWorkers = 0;
    // The pool, its threads interface and the worker contact workspaces.
    releaseWorkerPool(this);

    delete[] touchingBodiesBuffer;
    touchingBodiesBuffer = nullptr;
    delete[] contactPointBuffer;
    contactPointBuffer = nullptr;
    delete[] contactNormalBuffer;
    contactNormalBuffer = nullptr;
    delete[] contactDepthBuffer;
    contactDepthBuffer = nullptr;

    // Comes after the returns at the top, so the pairs handed back there are deleted too.
    releasePairRecords();
    for (NodeList<ContactPair*>& pool : workerPairPools)
        deletePooledPairs(pool);
}

// Maps index 0 to pairPool and index i to workerPairPools[i - 1], so index 2 gives
// workerPairPools[1]. A negative index or one above the worker count gives null, which allocPair
// and freePair take to mean there is no pool.
NodeList<ContactPair*>* CollisionManager::pairPoolOf(int threadIndex)
{
    if (threadIndex == 0)
        return &pairPool;
    if (threadIndex < 0 || threadIndex > workers || threadIndex > ThreadSlots)
        return nullptr;
    return &workerPairPools[threadIndex - 1];
}

// Records go to pool 0 whichever thread's pool they came from. A record listed twice is pooled
// once, since freePair skips pairs already flagged as pooled.
void CollisionManager::returnPairsToPool(NodeList<ContactPair*>& list)
{
    for (auto* node = list.sentinel->next; node; node = node->next)
        freePair(node->value, 0);
    list.clear();
}

// Deletes the records themselves, not just the references. Each node's value is nulled so that no
// node carries a dangling pointer once the list is cleared.
void CollisionManager::deletePooledPairs(NodeList<ContactPair*>& pool)
{
    for (auto* node = pool.sentinel->next; node; node = node->next) {
        if (!node->value)
            continue;
        node->value->release();
        delete node->value;
        node->value = nullptr;
    }
    pool.clear();
}

// Grows a pool by one record. When the list has no node for it, the record is deleted and false is
// returned, though the allocation count has already gone up.
bool CollisionManager::addPooledPair(NodeList<ContactPair*>& pool, int threadIndex)
{
    ContactPair* pair = new ContactPair();
    ++pairAllocationCounts[threadIndex].value;
    pair->pooled = true;
    if (!pool.push(pair)) {
        delete pair;
        return false;
    }
    return true;
}

// Takes the first record of the thread's pool and resets its two flags only, so other fields may
// still hold what the last user left.
ContactPair* CollisionManager::allocPair(int threadIndex)
{
    NodeList<ContactPair*>* pool = pairPoolOf(threadIndex);
    if (!pool)
        return nullptr;
    // An empty pool first tries the reserved pairs, and the heap is used only if that yields
    // nothing.
    if (pool->count == 0 && !takeReservedPairs(*pool)) {
        // A batch cut short is still usable: one record in the pool is enough to go on.
        for (int i = 0; i < PairBatch; ++i) {
            if (!addPooledPair(*pool, threadIndex))
                break;
        }
        if (pool->count == 0)
            return nullptr;
    }
    auto* first = pool->sentinel->next;
    ContactPair* pair = first->value;
    removeNode(*pool, first);
    pair->pooled = false;
    pair->blank = false;
    return pair;
}

// The pooled flag guards against a double return, which would list one record twice and later hand
// it to two users.
void CollisionManager::freePair(ContactPair* pair, int threadIndex)
{
    NodeList<ContactPair*>* pool = pairPoolOf(threadIndex);
    if (!pair || !pool || pair->pooled)
        return;
    pair->pooled = true;
    if (!pool->push(pair)) {
        // No node for it: the record cannot be kept, so it goes now.
        pair->release();
        delete pair;
    }
}

ContactPair* CollisionManager::allocWorkerPair(int threadIndex)
{
    if (threadIndex != 1)
        return nullptr;
    ContactPair* pair = allocPair(0);
    if (!pair)
        return nullptr;
    // allocPair hands out recycled records, so the previous pair's bodies, cached nodes,
    // constraints and counts are wiped here.
    pair->bodyA = nullptr;
    pair->bodyB = nullptr;
    pair->cachedNodeA = nullptr;
    pair->cachedNodeB = nullptr;
    pair->energy = 0.0;
    pair->constraints.clear();
    pair->constraintCount = 0;
    pair->state = 0;
    pair->count = 0;
    pair->keptCount = 0;
    return pair;
}

bool CollisionManager::pushFoundPair(ContactPair* pair)
{
    foundPairs.push(pair);
    return true;
}

// Brings the manager back to an empty state. The free list is rebuilt from the embedded records
// alone, so it holds no pointer to the extra constraints deleted further down.
void CollisionManager::clear()
{
    freeConstraints.clear();
    for (ContactConstraint& record : embeddedConstraints)
        freeConstraints.push(&record);

    // Pairs in contact, reported copies and cracker pairs are records of
    // their own: they go back to the pool so that the pool's deletion below
    // frees them (a rewind would otherwise lose them all).
    returnPairsToPool(contactPairs);
    returnPairsToPool(reportedPairs);
#if !ZYK_OLDER_LINE
    returnPairsToPool(crackerPairs);
#endif

    if (pairPool.count > 0) {
        deletePooledPairs(pairPool);
        deleteFreeNodes(pairPool);
        prefillNodePool(pairPool, ListPoolSize);
    }
    if (extraConstraints.count > 0) {
        for (auto* node = extraConstraints.sentinel->next; node; node = node->next) {
            delete node->value;
            node->value = nullptr;
        }
        extraConstraints.clear();
        deleteFreeNodes(extraConstraints);
        prefillNodePool(extraConstraints, ListPoolSize);
    }

    foundPairs.clear();
    for (int i = 0; i < threadSetting && i < ThreadSlots; ++i)
        workerWorkLists[i].clear();
    spareList.clear();
    usedConstraints.clear();

    constraintsInUse = 0;
    pairCount = 0;
}

// Unlike releaseContactConstraints, this hands back the constraint records without touching the
// in-contact state of their bodies. Contact pairs and constraints are skipped when pairCount is
// zero.
void CollisionManager::releasePairs()
{
    // A new collision pass starts: its pair tests are counted afresh.
    resetPairsTested();
    if (pairCount != 0) {
        returnPairsToPool(contactPairs);
        pairCount = 0;
        // Takes the head node each time, because removing a node would invalidate a walk through
        // the list. The value is read before its node is removed.
        while (auto* node = usedConstraints.sentinel->next) {
            freeConstraints.push(node->value);
            removeNode(usedConstraints, node);
            --constraintsInUse;
        }
    }
#if !ZYK_OLDER_LINE
    if (crackerPairs.count > 0)
        returnPairsToPool(crackerPairs);
#endif
}

// Frees the used constraints and also ends the in-contact state of each record's body; a record
// without a body is simply recycled.
void CollisionManager::releaseContactConstraints()
{
    if (constraintsInUse == 0)
        return;
    while (auto* node = usedConstraints.sentinel->next) {
        ContactConstraint* record = node->value;
        freeConstraints.push(record);
        removeNode(usedConstraints, node);
        --constraintsInUse;
        if (record && record->body)
            record->body->disableInContact();
    }
}

// Takes a record from the free list, adding up to ConstraintBatch new ones when it is empty. It
// changes neither usedConstraints nor constraintsInUse; since the release functions count down
// once per used node, the caller must list the record and count it.
ContactConstraint* CollisionManager::allocContactConstraint()
{
    if (freeConstraints.count == 0) {
        for (int i = 0; i < ConstraintBatch; ++i) {
            ContactConstraint* record = new (std::nothrow) ContactConstraint();
            if (!record)
                break;
            // Listed in extraConstraints or not kept at all, so that clear
            // and destruction find every record they must delete.
            if (!extraConstraints.push(record)) {
                delete record;
                break;
            }
            freeConstraints.push(record);
        }
    }
    auto* first = freeConstraints.sentinel->next;
    if (!first)
        return nullptr;
    ContactConstraint* record = first->value;
    removeNode(freeConstraints, first);
    return record;
}

// Deletes only pairs that are in pairPool at this moment, so pairs still in use must have been
// returned first.
void CollisionManager::releasePairRecords()
{
    deletePooledPairs(pairPool);
    deleteFreeNodes(pairPool);
    for (auto* node = extraConstraints.sentinel->next; node; node = node->next) {
        delete node->value;
        node->value = nullptr;
    }
    extraConstraints.clear();
    deleteFreeNodes(extraConstraints);
}

void CollisionManager::reserveConvexQuery(int32_t& /*count*/)
{
    if (convexQuery)
        convexQuery->reserve();
}

// Solves for the impulse that stops sliding and reverses the normal speed scaled by restitution,
// then limits it by friction. The point's velocity is updated in place and the body gets the
// opposite impulse. On an early return both stay unchanged.
void CollisionManager::applyImpulseAtPoint(HardBody* body, double restitution, double friction,
                                           const Mgc::MgcVector3& point, double mass, const Mgc::MgcVector3& normal,
                                           Mgc::MgcVector3& velocity)
{
    // A massless object would divide its impulse by zero.
    if (!body || !jointWorkspace || !(mass > 0.0))
        return;
    const RBDynamics& dyn = body->getDyn();
    const Mgc::MgcVector3 r = point - dyn.position;
    // The lower restitution and the higher friction of the two sides win.
    const double e = std::min(restitution, body->getRestitutionCoeff());
    const double mu = std::max(body->getFrictionCoeff(), friction);

    Mgc::MgcVector3 u = velocity;
    // A body with next to no energy counts as at rest, so the point's own velocity is then the
    // relative one.
    if (body->computeEnergy() > zyk::kTolerance)
        u -= dyn.velocity + dyn.angularVelocity.Cross(r);
    const double h = u.Dot(normal);
    if (h > zyk::kTolerance)
        return;  // separating

    const bool isStatic = body->isStatic();
    // Both sides of the equation are scaled by the masses, which avoids fractions: for masses 2
    // and 3, 1/2 + 1/3 becomes 5 after multiplying by 6. Against a static body the matrix stays
    // the identity and only the point's mass counts.
    double mm = mass;
    if (!isStatic)
        mm *= body->getMass();

    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!jointWorkspace->prepare(3, A, b, x))
        return;
    Mgc::MgcMatrix3 K = Mgc::MgcMatrix3::IDENTITY;
    if (!isStatic) {
        const Mgc::MgcMatrix3 skew = Mgc::SkewSymmetric(r);
        K = Mgc::MgcMatrix3::IDENTITY * (body->getMass() + mass) - skew * (dyn.invWorldInertia * mass) * skew;
    }
    // Static example: mass 2, u = (3, 0, -4), normal (0, 0, 1) and e = 0.5 give h = -4 and J =
    // (-6, 0, 12), which leaves a velocity of (0, 0, 2).
    const Mgc::MgcVector3 rhs = (normal * (-e * h) - u) * mm;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            A->at(i, j) = K(i, j);
        (*b)[i] = rhs[i];
    }
    jointWorkspace->solve(A, b, x);
    Mgc::MgcVector3 J((*x)[0], (*x)[1], (*x)[2]);

    // Coulomb friction: outside the cone, slide along the tangent.
    Mgc::MgcVector3 t = u - normal * h;
    const double tangentLength = t.Length();
    if (tangentLength > zyk::kTolerance) {
        t /= tangentLength;
        const double jn = J.Dot(normal);
        if ((J - normal * jn).Length() > mu * jn) {
            // Continuing that example with mu = 0.4, the tangential 6 exceeds 0.4 * 12 = 4.8. The
            // denominator is 1, J becomes (-4.8, 0, 12) and the velocity ends at (0.6, 0, 2),
            // still sliding.
            const Mgc::MgcVector3 slide = normal - t * mu;
            const double denominator = normal.Dot(K * slide);
            // With a zero denominator the sticking impulse is kept.
            if (denominator != 0.0)
                J = (t * mu - normal) * (mm * h * (1.0 + e) / denominator);
        }
    }

    velocity += J / mass;
    if (!isStatic)
        body->applyImpulse(-J, point);
}
