#include "engine/threads/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "engine/collision/CollisionManager.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/threads/SpinHint.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/threads/vrkConditionVar.h"
#include "engine/threads/vrkCriticalSection.h"
#include "geometry/convex/ConvexContact.h"
#include "geometry/convex/Pk_jump.h"

namespace {
// The newest manager's pool; a manager's release clears it only when it is
// its own, so an older manager never takes a newer one's pool away.
WorkerPool* activePool = nullptr;

// Test control: workers wait before they claim a task while it is set.
std::atomic<bool> workersHeld{false};

// True once ready() holds, watched for kWorkerWatchMicroseconds at most.
template <class Ready>
bool watch(Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::microseconds(kWorkerWatchMicroseconds);
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
            spinHint();
        }
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
        std::this_thread::yield();
    }
}

// Waits until ready() holds: watching first, then parked on `condition`
// with `parked` set, so that whoever makes it hold and then sees `parked`
// wakes the waiter (both sides store, then load, in sequential order).
// True when it parked.
template <class Ready>
bool waitFor(WorkerThreadSlot& slot, vrkConditionVar* condition, std::atomic<bool>& parked, Ready ready)
{
    if (watch(ready))
        return false;
    slot.lock->enter();
    parked.store(true);
    while (!ready())
        condition->wait(slot.lock);
    parked.store(false);
    slot.lock->leave();
    return true;
}

// Wakes the side parked on `condition`, when it parked.
void wakeParked(WorkerThreadSlot& slot, vrkConditionVar* condition, const std::atomic<bool>& parked)
{
    if (!parked.load())
        return;
    slot.lock->enter();
    condition->broadcast();
    slot.lock->leave();
}

// A worker's thread: waits for a task, runs it, reports its end, until the
// pool ends it. A task's failure is kept for the fork's join.
int parkedWorker(void* argument)
{
    WorkerThreadSlot& slot = *static_cast<WorkerThreadSlot*>(argument);
    // The thread's query scratch is made before its first task (out of
    // memory, its first query tries again).
    try {
        reserveSeparatingSearchScratch();
        reserveConvexContactScratch();
    } catch (const std::bad_alloc&) {
    }
    slot.alive.store(true);
    wakeParked(slot, slot.done, slot.forkParked);
    for (;;) {
        const uint64_t done = slot.finished.load();
        if (waitFor(slot, slot.wake, slot.workerParked, [&] { return slot.posted.load() != done || slot.quit.load(); }))
            slot.parks.fetch_add(1, std::memory_order_relaxed);
        const uint64_t posted = slot.posted.load();
        if (posted == done)
            break;  // quit, nothing pending
        // Every earlier task was claimed before this one was posted; when the
        // fork took this one back, there is nothing to run.
        while (workersHeld.load())
            std::this_thread::yield();
        uint64_t earlier = posted - 1;
        if (!slot.claimed.compare_exchange_strong(earlier, posted)) {
            slot.finished.store(posted);
            continue;
        }
        const vrkThreadRoutine routine = slot.routine;
        void* const task = slot.argument;
        std::exception_ptr failure;
        try {
            routine(task);
        } catch (...) {
            failure = std::current_exception();
        }
        slot.failure = failure;
        slot.finished.store(posted);
        wakeParked(slot, slot.done, slot.forkParked);
    }
    return 0;
}

// The thread's last act, however it ended: a fork waiting for its task
// learns that no task will end.
void workerEnded(void* argument)
{
    WorkerThreadSlot& slot = *static_cast<WorkerThreadSlot*>(argument);
    slot.lock->enter();
    slot.ended.store(true);
    slot.done->broadcast();
    slot.lock->leave();
}

// Ends the slot's thread (after its pending task) and frees the handle.
void endWorkerThread(WorkerThreadSlot& slot)
{
    if (!slot.thread)
        return;
    slot.lock->enter();
    slot.quit.store(true);
    slot.wake->broadcast();
    slot.lock->leave();
    slot.threads->waitThread(slot.thread);
    slot.threads->releaseThread(slot.thread);
}

void freePool(WorkerPool* pool)
{
    if (!pool)
        return;
    if (pool->slots) {
        for (int k = 0; k < pool->maximumWorkers; ++k) {
            WorkerThreadSlot& slot = pool->slots[k];
            endWorkerThread(slot);
            if (pool->threads) {
                pool->threads->deleteConditionVar(slot.wake);
                pool->threads->deleteConditionVar(slot.done);
                pool->threads->deleteCriticalSection(slot.lock);
            }
        }
    }
    delete[] pool->slots;
    pool->slots = nullptr;
    delete pool->threads;
    pool->threads = nullptr;
    pool->workersInUse = 0;
    delete[] pool->records;
    pool->records = nullptr;
    delete pool;
}

// The slot's lock and condition variables, made once; false when they
// cannot be made (the worker is then left over).
bool prepareSlot(WorkerThreadSlot& slot, vrkThreadsApi& threads)
{
    slot.threads = &threads;
    if (!slot.lock)
        slot.lock = threads.newCriticalSection();
    if (!slot.wake)
        slot.wake = threads.newConditionVar();
    if (!slot.done)
        slot.done = threads.newConditionVar();
    return slot.lock && slot.wake && slot.done;
}
}  // namespace

int workerCountFor(int processors)
{
    return std::clamp(processors - 1, 0, kMaxWorkerThreads);
}

int initWorkerPool(CollisionManager* manager)
{
    if (!manager)
        return -1;
    releaseWorkerPool(manager);

    const int workers = workerCountFor(stdThreadsApi::processorCount());
    CacheLinePadded<ContactWorkspace>* contactWorkspaces = nullptr;
    WorkerPool* pool = nullptr;
    try {
        if (workers > 0)
            contactWorkspaces = new CacheLinePadded<ContactWorkspace>[workers];
        pool = new WorkerPool();
        pool->maximumWorkers = workers;
        pool->workersInUse = workers;
        pool->records = new WorkerThreadRecord[std::max(workers, 1)];
        pool->slots = new WorkerThreadSlot[std::max(workers, 1)];
        for (int k = 0; k < workers; ++k) {
            WorkerThreadRecord& record = pool->records[k];
            record.cursor = nullptr;
            record.index = k + 1;
            record.manager = manager;
            record.workList = &manager->workerWorkLists[k];
        }
        pool->threads = new stdThreadsApi();
    } catch (const std::bad_alloc&) {
        delete[] contactWorkspaces;
        freePool(pool);
        return -1;
    }
    manager->workerContactWorkspaces = contactWorkspaces;
    manager->workerPool = pool;
    activePool = pool;
    return workers;
}

int releaseWorkerPool(CollisionManager* manager)
{
    if (!manager || !manager->workerPool)
        return -1;
    delete[] manager->workerContactWorkspaces;
    manager->workerContactWorkspaces = nullptr;
    if (activePool == manager->workerPool)
        activePool = nullptr;
    freePool(manager->workerPool);
    manager->workerPool = nullptr;
    return 0;
}

int setAllProcessors(CollisionManager* manager)
{
    if (!manager)
        return 0;
    if (!manager->workerPool) {
        manager->threadSetting = 1;
        return 0;
    }
    manager->threadSetting = manager->workerPool->maximumWorkers + 1;
    return manager->threadSetting;
}

void holdWorkersBeforeTasks(bool hold)
{
    workersHeld.store(hold);
}

WorkerForkCounts forkCountsOf(const WorkerPool& pool)
{
    WorkerForkCounts counts;
    counts.forks = pool.forks.load(std::memory_order_relaxed);
    counts.tasksPosted = pool.tasksPosted.load(std::memory_order_relaxed);
    counts.tasksTakenBack = pool.tasksTakenBack.load(std::memory_order_relaxed);
    for (int k = 0; pool.slots && k < pool.maximumWorkers; ++k)
        counts.workerParks += pool.slots[k].parks.load(std::memory_order_relaxed);
    return counts;
}

WorkerPool* activeWorkerPool()
{
    return activePool;
}

vrkThreadsApi* activeThreadsApi()
{
    return activePool ? activePool->threads : nullptr;
}

// --- fork and join -------------------------------------------------------------------

WorkerFork::WorkerFork(WorkerPool& pool_, vrkThreadRoutine routine_, bool takeOver_)
    : pool(pool_), routine(routine_), takeOver(takeOver_)
{
    pool.forks.fetch_add(1, std::memory_order_relaxed);
}

WorkerFork::~WorkerFork()
{
    if (joined)
        return;
    if (takeOver) {
        for (int k = 0; k < pool.maximumWorkers && k < kMaxWorkerThreads; ++k) {
            std::exception_ptr dropped;
            takeBack(k, dropped);
        }
    }
    std::exception_ptr dropped[kMaxWorkerThreads];
    waitAll(dropped);
}

bool WorkerFork::takeBack(int k, std::exception_ptr& failure)
{
    WorkerThreadRecord& record = pool.records[k];
    if (!record.started)
        return false;
    WorkerThreadSlot& slot = pool.slots[k];
    // A thread made by this fork is waited for until it runs or has ended,
    // so that a thread that cannot start gives its failure as without the
    // take-over (once per thread: it is kept for the later forks).
    waitFor(slot, slot.done, slot.forkParked, [&] { return slot.alive.load() || slot.ended.load(); });
    const uint64_t task = slot.posted.load();
    uint64_t earlier = task - 1;
    if (!slot.claimed.compare_exchange_strong(earlier, task))
        return false;  // the worker runs it
    if (slot.ended.load()) {
        // The thread ended without running a task (its start failed): that
        // failure stands for the task's, and the next fork makes a new
        // thread.
        pool.threads->waitThread(slot.thread);
        failure = pool.threads->threadFailure(slot.thread);
        if (!failure)
            failure = std::make_exception_ptr(std::runtime_error("worker thread ended"));
        pool.threads->releaseThread(slot.thread);
        slot.finished.store(task);
    }
    record.thread = nullptr;
    record.started = 0;
    pool.tasksTakenBack.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void WorkerFork::start(int k)
{
    if (k < 0 || k >= pool.maximumWorkers || k >= kMaxWorkerThreads)
        return;
    WorkerThreadRecord& record = pool.records[k];
    WorkerThreadSlot& slot = pool.slots[k];
    if (!creationFailed && pool.threads && prepareSlot(slot, *pool.threads)) {
        slot.routine = routine;
        slot.argument = &record;
        slot.failure = nullptr;
        slot.posted.fetch_add(1);
        wakeParked(slot, slot.wake, slot.workerParked);
        if (!slot.thread) {
            slot.alive.store(false);
            slot.ended.store(false);
            slot.quit.store(false);
            slot.thread = pool.threads->createThread(parkedWorker, &slot, workerEnded);
            if (slot.thread)
                pool.threads->setThreadPriority(slot.thread, vrkThreadPriorityHighest);
        }
        if (slot.thread) {
            record.thread = slot.thread;
            record.started = 1;
            pool.tasksPosted.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Nobody will run it: the task is left over.
        slot.claimed.store(slot.posted.load());
        slot.finished.store(slot.posted.load());
        creationFailed = true;
    }
    if (!leftover[k]) {
        leftover[k] = true;
        ++leftoverCount;
    }
}

void WorkerFork::waitAll(std::exception_ptr failures[])
{
    for (int k = 0; k < pool.maximumWorkers && k < kMaxWorkerThreads; ++k) {
        WorkerThreadRecord& record = pool.records[k];
        if (!record.started)
            continue;
        WorkerThreadSlot& slot = pool.slots[k];
        waitFor(slot, slot.done, slot.forkParked,
                [&] { return slot.finished.load() == slot.posted.load() || slot.ended.load(); });
        const bool ran = slot.finished.load() == slot.posted.load();
        if (ran && slot.failure)
            failures[k] = slot.failure;
        slot.failure = nullptr;
        if (!ran) {
            // The thread ended before running the task: its failure stands
            // for the task's, and the next fork makes a new thread.
            pool.threads->waitThread(slot.thread);
            failures[k] = pool.threads->threadFailure(slot.thread);
            if (!failures[k])
                failures[k] = std::make_exception_ptr(std::runtime_error("worker thread ended"));
            pool.threads->releaseThread(slot.thread);
            slot.claimed.store(slot.posted.load());
            slot.finished.store(slot.posted.load());
        }
        record.thread = nullptr;
        record.started = 0;
    }
}

void WorkerFork::join()
{
    if (joined)
        return;
    std::exception_ptr failures[kMaxWorkerThreads];
    // The leftovers run while the started workers still work: each uses only
    // its own record, lists, pool and thread index.
    for (int k = 0; k < pool.maximumWorkers && k < kMaxWorkerThreads; ++k) {
        if (!leftover[k])
            continue;
        leftover[k] = false;
        try {
            routine(&pool.records[k]);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    }
    leftoverCount = 0;
    // The tasks of workers that have not started them are run here, while
    // the others work.
    for (int k = 0; takeOver && k < pool.maximumWorkers && k < kMaxWorkerThreads; ++k) {
        if (!takeBack(k, failures[k]) || failures[k])
            continue;
        try {
            routine(&pool.records[k]);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    }
    waitAll(failures);
    joined = true;
    for (int k = 0; k < kMaxWorkerThreads; ++k) {
        if (failures[k])
            std::rethrow_exception(failures[k]);
    }
}
