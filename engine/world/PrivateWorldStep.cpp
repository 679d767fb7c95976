// Per-frame work: collision management once per host substep, the fixed-step
// integrator, the rewinds (reset, clear) and the replacement of split bodies.

#include <atomic>
#include <cassert>
#include <climits>
#include <initializer_list>
#include <new>
#include <utility>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ThreadedResolution.h"
#include "engine/threads/RangeFork.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/TraceMessage.h"

using namespace BodyListOps;

namespace {
// Collision passes of every world of the process (shown in the traces).
uint32_t collisionPassCounter = 0;
// Fewest bodies worth a thread of their own in the per-body work of a step
// (kStepBodiesPerThread); with fewer, the bodies are walked in the list, as
// without workers.
constexpr int32_t kBodiesPerThread = kStepBodiesPerThread;

// The forces of one internal step on one body (applyForces).
void applyForcesTo(HardBody* body, double h, bool damping, bool withGravity, const Mgc::MgcVector3& g)
{
    if (!body->isActive())
        return;
    body->clearDynForces();
    body->clearDynTorques();
    if (withGravity)
        body->addDynForces(g * (1.0 / body->getInvMass()));
    body->integrateVelocities(h, damping);
}

// A dynamic first-hit body that is static again: syncStaticFlags moves it to
// the static list.
bool goesBackToStatic(const HardBody* body)
{
    return body->isFirstHit(false) && body->isStatic();
}

// Times `body` is listed in `list`.
int timesListed(const PrivateWorld::BodyList& list, const HardBody* body)
{
    int times = 0;
    for (const PrivateWorld::Node* node = list.sentinel->next; node; node = node->next)
        times += node->value == body ? 1 : 0;
    return times;
}
}  // namespace

struct PrivateWorld::PassForces {
    double h;
    bool damping;
    bool withGravity;
    Mgc::MgcVector3 g;
    bool clearMarks;

    void apply(HardBody* body, bool saveFirst) const
    {
        if (saveFirst)
            body->saveDynamics();
        applyForcesTo(body, h, damping, withGravity, g);
        if (clearMarks)
            body->resetProcessed();
    }
};

template <class First, class Each>
bool PrivateWorld::splitDynamicBodiesAfter(First first, Each each, bool counted)
{
    WorkerPool* pool = collisionManager->workerPool;
    const bool reuse = pool && std::exchange(pool->reuseStepBodies, false);
    const int workers = threadedResolution::workersForSetting(*collisionManager);
    if (!stepWorkSplits())
        return false;
    std::vector<HardBody*>& bodies = pool->stepBodies;
    if (!reuse) {
        bodies.clear();
        for (Node* node = dynamicBodies.sentinel->next; node; node = node->next)
            bodies.push_back(node->value);
    }
    assert(bodies.size() == size_t(dynamicBodies.count));
    pool->stepBodiesTaken = true;
    runRangesAfter(pool, workers, int32_t(bodies.size()), kBodiesPerThread, first,
                   [&](int32_t begin, int32_t end, int threadIndex) {
                       for (int32_t i = begin; i < end; ++i)
                           each(bodies[size_t(i)]);
                       if (counted)
                           pool->stepBodyCounts[threadIndex].value += end - begin;
                   });
    return true;
}

bool PrivateWorld::stepWorkSplits() const
{
    return threadedResolution::workersForSetting(*collisionManager) >= 1 && dynamicBodies.count >= 2 * kBodiesPerThread;
}

void PrivateWorld::reuseStepSnapshot()
{
    if (WorkerPool* pool = collisionManager->workerPool)
        pool->reuseStepBodies = pool->stepBodiesTaken;
}

void PrivateWorld::noteListChange()
{
    if (WorkerPool* pool = collisionManager->workerPool) {
        pool->reuseStepBodies = false;
        pool->stepBodiesTaken = false;
    }
}

template <class Test>
bool PrivateWorld::mayHoldDynamicBody(Test test)
{
    std::atomic<bool> found{false};
    const bool split = splitDynamicBodiesAfter([] {},
                                               [&](HardBody* body) {
                                                   if (test(body))
                                                       found.store(true, std::memory_order_relaxed);
                                               },
                                               false);
    return !split || found.load(std::memory_order_relaxed);
}

template <class Each>
void PrivateWorld::forEachDynamicBody(Each each)
{
    if (splitDynamicBodiesAfter([] {}, each))
        return;
    for (Node* node = dynamicBodies.sentinel->next; node; node = node->next)
        each(node->value);
}

int64_t PrivateWorld::getStepBodiesOnWorkers() const
{
    const WorkerPool* pool = collisionManager->workerPool;
    int64_t total = 0;
    for (int k = 1; pool && k <= kMaxWorkerThreads; ++k)
        total += pool->stepBodyCounts[k].value;
    return total;
}

Mgc::MgcVector3 PrivateWorld::unitGravity(const Mgc::MgcVector3& gravity)
{
    Mgc::MgcVector3 g = gravity;
    g.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    return g;
}

uint32_t PrivateWorld::getCollisionPassCount()
{
    return collisionPassCounter;
}

// --- step --------------------------------------------------------------------

bool PrivateWorld::step(double dt, int* result)
{
    if (result)
        *result = 0;
    traceMessage(this, "step %u\n", collisionPassCounter);

    double h = InternalStep;
    const double a0 = dt / h;
    // A step that is not a positive finite length, or one so long that its
    // pass count does not fit an int, is refused: it would run backwards or
    // never end.
    if (!(dt > 0.0) || !(a0 < static_cast<double>(INT_MAX)))
        return false;

    double a = a0;
    int n = static_cast<int>(a);
    if (n == 0) {
        h = dt;
        n = 1;
        a = 1.0;
    }

    // The splits of the step's per-body work walk the dynamic list once
    // while nothing changes it: from the search of syncStaticFlags, when it
    // moves no body, to the integration of the first internal pass (neither
    // the saving nor the forces nor the resting pass change a list), and
    // from the forces of each later pass to its integration. The waking
    // and retiring of the integration change the list.
    noteListChange();
    try {
        // When the first pass's forces are split over the workers, the
        // dynamic bodies that go back to the static list are looked for in
        // that same split (applyFirstForcesRestoringStatic), which then moves
        // them; otherwise syncStaticFlags moves them first.
        releaseHitFirstHitBodies();
        const bool restoreWithForces = stepWorkSplits();
        if (!restoreWithForces)
            restoreStaticFirstHitBodies();
        // Every body is saved before the first internal step's forces apply. The
        // dynamic bodies are saved in that step's own walk, each just before its
        // forces: each body's work touches nothing but the body and its
        // fragments, no two listed bodies sharing any of these, so this gives
        // the result of saving every body first. The other lists are saved first
        // (a body listed twice is still saved twice before its forces).
        for (Node* node = inactiveBodies.sentinel->next; node; node = node->next)
            node->value->saveDynamics();
        saveStaticDynamics();

        for (int i = 0; i <= n; ++i) {
            if (i == n) {
                if (a == static_cast<double>(n))
                    break;
                h = (a - static_cast<double>(n)) * InternalStep;
            }
            stepLength = h;
            reuseStepSnapshot();
            if (i == 0 && restoreWithForces)
                applyFirstForcesRestoringStatic(h);
            else
                applyForces(h, i == 0);
            resolveRestingContacts(unitGravity(gravity));
            reuseStepSnapshot();
            integrateBodies(h);
            noteListChange();
        }
    } catch (const std::bad_alloc&) {
        // The search of syncStaticFlags may grow the list of bodies split
        // over the workers, and the resting passes the impulse workspaces;
        // out of memory there is handled like out of memory in collision
        // management.
        noteListChange();
        clear();
        return false;
    }
    noteListChange();
    return true;
}

bool PrivateWorld::advance(double dt, int* result)
{
    step(dt, result);
    return true;
}

void PrivateWorld::syncStaticFlags()
{
    releaseHitFirstHitBodies();
    restoreStaticFirstHitBodies();
}

void PrivateWorld::releaseHitFirstHitBodies()
{
    // A move takes only the walked node out of its list, and the walk has
    // already read the next node, so each list is walked exactly once as it
    // stood. First-hit bodies released by a hit become dynamic.
    for (Node* node = staticBodies.sentinel->next; node;) {
        Node* next = node->next;
        HardBody* body = node->value;
        if (body->isFirstHit(false) && !body->isStatic())
            moveBody(body, true);
        node = next;
    }
}

void PrivateWorld::restoreStaticFirstHitBodies()
{
    // Dynamic first-hit bodies that are static again go back. (The workers
    // look for one first: most lists hold none, and then the walk would
    // move nothing.)
    if (!mayHoldDynamicBody(goesBackToStatic))
        return;
    noteListChange();
    for (Node* node = dynamicBodies.sentinel->next; node;) {
        Node* next = node->next;
        HardBody* body = node->value;
        if (goesBackToStatic(body))
            moveBody(body, false);
        node = next;
    }
}

void PrivateWorld::saveAllDynamics()
{
    forEachDynamicBody([](HardBody* body) { body->saveDynamics(); });
    for (Node* node = inactiveBodies.sentinel->next; node; node = node->next)
        node->value->saveDynamics();
    saveStaticDynamics();
}

void PrivateWorld::applyForces(double h, bool saveFirst)
{
    const PassForces forces = passForces(h);
    forEachDynamicBody([&](HardBody* body) { forces.apply(body, saveFirst); });
#if !ZYK_OLDER_LINE
    collisionManager->restingMarksCleared = forces.clearMarks;
#endif
}

PrivateWorld::PassForces PrivateWorld::passForces(double h) const
{
#if ZYK_OLDER_LINE
    const bool clearMarks = false;
#else
    // The resting pass that follows, when threaded, starts by clearing the
    // processed marks of every dynamic body. Each body clears its own here,
    // after its forces: nothing from here to that pass reads or sets a mark
    // (the forces and the saving touch only the body's motion, the pass's
    // set-up only the pairs' constraint records), the list is the one the
    // pass is given, and a body's marks are its own and its fragments'.
    const bool clearMarks = collisionManager->restingPassThreaded();
#endif
    return {h, isAirDampingActive(), isGravityActive(), gravity, clearMarks};
}

void PrivateWorld::applyFirstForcesRestoringStatic(double h)
{
    // The split that would look through the dynamic list for the bodies
    // that go back to the static list (restoreStaticFirstHitBodies) gives
    // every other body its forces as well, saved first: one walk of the
    // workers instead of two. It matches the serial order, the moves, then
    // the saving of the inactive and static lists, then the forces, as
    // follows. The moves change only the moved bodies and the lists, so the
    // saving of the other inactive and static bodies (before this split)
    // and the forces of the bodies that stay dynamic come out the same
    // before or after them. A body that goes back is skipped by the split
    // and, when one was found, the walk below moves it as the serial walk
    // does (in list order: the snapshot is the list as it stood); then:
    //  - a body that stays in the dynamic list (a cracker) gets what the
    //    split would have given it;
    //  - a body that was already static only leaves the dynamic list: its
    //    state and its other listings are unchanged, so the saving before
    //    the split was the serial saving;
    //  - a body that enters the static list is saved once for each time it
    //    is now listed as static or inactive, as the serial saving does
    //    after the move. Before the split it was saved only for its
    //    inactive listings; a saving copies the current state over the last
    //    and the last over the saved last, so the serial saving, once, or
    //    twice and more, ends as the earlier savings followed by these.
    // No other body's work touches a body that goes back: it was listed in
    // the split, whose bodies share nothing.
    const PassForces forces = passForces(h);
    std::atomic<bool> found{false};
    // step() asks for this split only when stepWorkSplits(), and nothing
    // since has changed the thread setting or the dynamic list.
    auto each = [&](HardBody* body) {
        if (goesBackToStatic(body))
            found.store(true, std::memory_order_relaxed);
        else
            forces.apply(body, true);
    };
    [[maybe_unused]] const bool split = splitDynamicBodiesAfter([] {}, each);
    assert(split);
#if !ZYK_OLDER_LINE
    collisionManager->restingMarksCleared = forces.clearMarks;
#endif
    if (!found.load(std::memory_order_relaxed))
        return;
    noteListChange();
    for (HardBody* body : collisionManager->workerPool->stepBodies) {
        if (!goesBackToStatic(body))
            continue;
        const bool wasStatic = contains(staticBodies, body);
        moveBody(body, false);
        if (contains(dynamicBodies, body)) {
            forces.apply(body, true);
        } else if (!wasStatic) {
            const int times = timesListed(staticBodies, body) + timesListed(inactiveBodies, body);
            for (int k = 0; k < times; ++k)
                body->saveDynamics();
        }
    }
}

void PrivateWorld::integrateBodies(double h)
{
    auto integrate = [h](HardBody* body) {
        if (body->isActive())
            body->integratePositions(h);
    };
    // The workers integrate the bodies listed now (a snapshot: the list
    // changes meanwhile). The calling thread first moves the sleepers that
    // woke into the list and integrates each of them, then retires the
    // inactive bodies: integrating a body changes no other body, nor which
    // bodies are active, and the lists' nodes are the calling thread's
    // alone, so every body moves and every list ends as when the waking,
    // the integration and the retiring come one after the other.
    WorkerPool* pool = collisionManager->workerPool;
    const bool split = splitDynamicBodiesAfter(
        [&] {
            int64_t woken = 0;
            reactivateSleepers([&](HardBody* body) {
                integrate(body);
                ++woken;
            });
            pool->stepBodyCounts[0].value += woken;
            retireInactiveBodies();
        },
        integrate);
    if (!split) {
        reactivateSleepers([](HardBody*) {});
        // Integrating a body changes no other body, nor which bodies are
        // active: the active ones are integrated first, then the others
        // leave the list.
        for (Node* node = dynamicBodies.sentinel->next; node; node = node->next)
            integrate(node->value);
        retireInactiveBodies();
    }
    syncCounts();
}

void PrivateWorld::retireInactiveBodies()
{
    for (Node* node = dynamicBodies.sentinel->next; node;) {
        Node* next = node->next;
        if (!node->value->isActive())
            retireInactiveBody(node);
        node = next;
    }
}

namespace {
// The storage of the wake-up's batches, one per thread (and one for both
// forms of reactivateSleepers).
struct WakeBatches {
    BodyListOps::RemovalBatch woken;
    BodyListOps::LinkBatch joining;
};

WakeBatches& wakeBatches()
{
    thread_local WakeBatches batches;
    return batches;
}
}  // namespace

template <class Each>
void PrivateWorld::reactivateSleepers(Each each)
{
    // Bodies woken by a contact or an impulse rejoin the dynamic list in index
    // order, so that the list keeps its order between rewinds; integrateBodies
    // integrates them in this same pass (in its walk of the list, or through
    // `each` when its workers walk the list as it stood before).
    // They join the dynamic list in one walk back from its end, as if each
    // were linked as its body woke (nothing reads the list meanwhile), and
    // their entries leave the inactive list in one walk of it after this
    // one, as if each were removed as its body woke. The batches' storage is
    // kept from step to step, one per thread so that worlds stepped on
    // different threads do not share it.
    WakeBatches& batches = wakeBatches();
    BodyListOps::RemovalBatch& woken = batches.woken;
    BodyListOps::LinkBatch& joining = batches.joining;
    woken.bodies.clear();
    joining.nodes.clear();
    bool batched = true;
    try {
        woken.bodies.reserve(size_t(sleepingBodies.count));
        joining.nodes.reserve(size_t(sleepingBodies.count));
    } catch (const std::bad_alloc&) {
        batched = false;
    }
    for (Node* node = sleepingBodies.sentinel->next; node;) {
        Node* next = node->next;
        HardBody* body = node->value;
        if (body->isActive()) {
            traceMessage(this, " %s reactivated\n", body->info.name);
            if (batched) {
                woken.bodies.push_back(body);
                joining.nodes.push_back(detach(sleepingBodies, node));
            } else {
                remove(inactiveBodies, body);
                moveInIndexOrder(sleepingBodies, node, dynamicBodies);
            }
            each(body);
        }
        node = next;
    }
    if (!batched)
        return;
    linkEachInIndexOrder(dynamicBodies, joining);
    removeEach(inactiveBodies, woken);
}

// --- collision management ----------------------------------------------------------

void PrivateWorld::resetContactFlags()
{
    auto keepOnlyRestingState = [](HardBody* body) {
        if (body->getCollisionState() != EMotionState::Kept)
            body->setCollisionState(EMotionState::None);
    };

    for (Node* node = staticBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        if (body->isFirstHit(false) && !body->isStatic()) {
            body->setContactStage(0);
            body->disableInContact();
            body->disableWorldUpdate();
            body->enableStatic();
        } else {
            body->disableInContact();
        }
        keepOnlyRestingState(body);
    }
    auto resetMoving = [&](HardBody* body) {
        body->disableInContact();
        body->disableWorldUpdate();
        body->setContactStage(0);
        keepOnlyRestingState(body);
    };
#if ZYK_OLDER_LINE
    const bool clearMarks = false;
#else
    // The impact pass of this collision pass, when threaded, starts by
    // clearing the processed marks of every dynamic body. When the reset is
    // split over the workers, each body clears its own here instead, with
    // its reset, as long as nothing from here to that pass sets or reads a
    // mark: without a fracture body listed, neither the detection nor the
    // crack propagation does, and the dynamic list stays as it is (only the
    // step changes it).
    const bool clearMarks = !collisionManager->worldListedFractureBody;
#endif
    auto resetMovingClearingMarks = [&](HardBody* body) {
        resetMoving(body);
        if (clearMarks)
            body->resetProcessed();
    };
    // Each reset touches its own body alone (two of its cache lines, which
    // the workers wrote last), and the static bodies are done before, the
    // others after: the dynamic list may be split over the workers.
    const bool split = splitDynamicBodiesAfter([] {}, resetMovingClearingMarks, false);
    if (!split) {
        for (Node* node = dynamicBodies.sentinel->next; node; node = node->next)
            resetMoving(node->value);
    }
#if !ZYK_OLDER_LINE
    collisionManager->impactMarksCleared = split && clearMarks;
#endif
#if !ZYK_OLDER_LINE
    for (Node* node = crackerBodies.sentinel->next; node; node = node->next)
        resetMoving(node->value);
#endif
    for (Node* node = inactiveBodies.sentinel->next; node; node = node->next) {
        HardBody* body = node->value;
        body->disableInContact();
        body->setContactStage(0);
        const Mgc::MgcVector3 position = body->getDyn().position;
        body->setPosition(position);
        keepOnlyRestingState(body);
    }
    collisionManager->releasePairs();
}

bool PrivateWorld::manageCollisions(double dt)
{
    const bool managed = runCollisionPass(dt);
    updateCounters();
    return managed;
}

void PrivateWorld::updateCounters()
{
    counters.pairsTested = collisionManager->getPairsTested();
    counters.contactPairs = 0;
    counters.contacts = 0;
    for (auto* node = collisionManager->contactPairs.sentinel->next; node; node = node->next) {
        ++counters.contactPairs;
        counters.contacts += static_cast<int32_t>(node->value->count);
    }
    counters.awakeBodies = dynamicBodies.count;
    counters.sleepingBodies = sleepingBodies.count;
    counters.pairAllocations = collisionManager->getPairAllocations();
}

bool PrivateWorld::runDetectOnlyPass(double dt)
{
    for (const BodyList* list : {&dynamicBodies, &staticBodies}) {
        for (Node* node = list->sentinel->next; node; node = node->next)
            node->value->disableWorldUpdate();
    }
    stepLength = dt;
    resetContactFlags();
    return collisionManager->detectCollisions(dynamicBodies, staticBodies, sleepingBodies);
}

void PrivateWorld::countCollisionPass()
{
    ++collisionPassCounter;
    traceMessage(this, "collision pass %u\n", collisionPassCounter);
}

// --- split fracture bodies -------------------------------------------------------------

void PrivateWorld::replaceSplitBodies()
{
    // Only a fracture body is ever split: without one listed, the walks
    // below would replace nothing.
    if (!collisionManager->worldListedFractureBody) {
        syncCounts();
        return;
    }
    // A body split while asleep (the host breaks joints by frame whether the
    // body moves or not) is replaced the same way. The sleeping list is
    // walked first, so that the parts it brings in are seen by the walks
    // after it.
    for (BodyList* list : {&sleepingBodies, &dynamicBodies, &staticBodies}) {
        for (Node* node = list->sentinel->next; node;) {
            HardBody* body = node->value;
            if (!isSplitFractureBody(body)) {
                node = node->next;
                continue;
            }
            // Its parts enter the world, awake; those inserted behind this
            // node are visited by this same walk.
            activateBody(body);
            Node* next = node->next;
            // The body goes to the inactive list, where a sleeper is
            // already held.
            if (list == &sleepingBodies && contains(inactiveBodies, body))
                release(*list, node);
            else
                moveToFront(*list, node, inactiveBodies);
            takeOutOfPlay(body);
            node = next;
        }
    }
    syncCounts();
}

bool PrivateWorld::activateBody(HardBody* body)
{
    if (!body)
        return false;
    if (body->getType() != eHBodyType::FractureBody) {
        enableBody(body);
        return true;
    }
    if (!isSplitFractureBody(body)) {
        if (body->isActive())
            enableBody(body);
        return true;
    }
    activateFractureParts(body);
    return true;
}

// --- rewinds -------------------------------------------------------------------------------

bool PrivateWorld::reset()
{
    int32_t hint = 8;
    collisionManager->reserveConvexQuery(hint);
    deleteAllBodies();
    clear();
    return true;
}

void PrivateWorld::clear()
{
    traceMessage(this, "clear\n");
    try {
        collisionManager->clear();
    } catch (const std::bad_alloc&) {
        // The manager's pools are refilled on demand later; the rewind of the
        // body lists below allocates nothing and goes on.
    }

    // Split fracture bodies leave the world; the host handles their parts.
    for (Node* node = inactiveBodies.sentinel->next; node;) {
        Node* next = node->next;
        if (isSplitFractureBody(node->value)) {
            remove(sleepingBodies, node->value);
            release(inactiveBodies, node);
        }
        node = next;
    }

    // Every sleeper wakes up.
    for (Node* node = sleepingBodies.sentinel->next; node;) {
        Node* next = node->next;
        HardBody* body = node->value;
        body->activate();
        remove(inactiveBodies, body);
        moveToFront(sleepingBodies, node, dynamicBodies);
        node = next;
    }

    // First-hit bodies start static again; the rest return to index order.
    for (Node* node = dynamicBodies.sentinel->next; node;) {
        Node* next = node->next;
        if (node->value->isFirstHit(false))
            moveToFront(dynamicBodies, node, staticBodies);
        node = next;
    }
    // Nor does any body keep the contact flag and stage of the last pass,
    // so that a rewound run starts from the state the first run started from.
    sortByIndex(dynamicBodies);
    for (Node* node = dynamicBodies.sentinel->next; node; node = node->next) {
        node->value->activate();
        node->value->setCollisionState(EMotionState::None);
        node->value->disableInContact();
        node->value->setContactStage(0);
    }

    sortByIndex(staticBodies);
    for (Node* node = staticBodies.sentinel->next; node; node = node->next) {
        node->value->activate();
        node->value->disableInContact();
        node->value->setContactStage(0);
    }

    syncCounts();
    elapsedTime = 0.0;
}
