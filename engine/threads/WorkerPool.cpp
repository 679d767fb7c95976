#include "engine/threads/WorkerPool.h"

#include <algorithm>
#include <new>

#include "engine/collision/CollisionManager.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/threads/stdThreadsApi.h"

namespace {
// The newest manager's pool; a manager's release clears it only when it is
// its own, so an older manager never takes a newer one's pool away.
WorkerPool* activePool = nullptr;

void freePool(WorkerPool* pool)
{
    if (!pool)
        return;
    delete pool->threads;
    pool->threads = nullptr;
    pool->workersInUse = 0;
    delete[] pool->records;
    pool->records = nullptr;
    delete pool;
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
    ContactWorkspace* contactWorkspaces = nullptr;
    WorkerPool* pool = nullptr;
    try {
        if (workers > 0)
            contactWorkspaces = new ContactWorkspace[workers];
        pool = new WorkerPool();
        pool->maximumWorkers = workers;
        pool->workersInUse = workers;
        pool->records = new WorkerThreadRecord[std::max(workers, 1)];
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

WorkerPool* activeWorkerPool()
{
    return activePool;
}

vrkThreadsApi* activeThreadsApi()
{
    return activePool ? activePool->threads : nullptr;
}

// --- fork and join -------------------------------------------------------------------

WorkerFork::WorkerFork(WorkerPool& pool_, vrkThreadRoutine routine_) : pool(pool_), routine(routine_) {}

WorkerFork::~WorkerFork()
{
    if (joined)
        return;
    std::exception_ptr dropped[kMaxWorkerThreads];
    waitAll(dropped);
}

void WorkerFork::start(int k)
{
    if (k < 0 || k >= pool.maximumWorkers || k >= kMaxWorkerThreads)
        return;
    WorkerThreadRecord& record = pool.records[k];
    if (!creationFailed && pool.threads) {
        vrkThread* thread = pool.threads->createThread(routine, &record);
        if (thread) {
            record.thread = thread;
            record.started = 1;
            pool.threads->setThreadPriority(thread, vrkThreadPriorityHighest);
            return;
        }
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
        pool.threads->waitThread(record.thread);
        if (std::exception_ptr failure = pool.threads->threadFailure(record.thread))
            failures[k] = failure;
        pool.threads->releaseThread(record.thread);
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
    waitAll(failures);
    joined = true;
    for (int k = 0; k < kMaxWorkerThreads; ++k) {
        if (failures[k])
            std::rethrow_exception(failures[k]);
    }
}
