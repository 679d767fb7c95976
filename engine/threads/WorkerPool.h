#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include "engine/threads/CacheLinePadded.h"
#include "engine/threads/vrkThreadsApi.h"
#include "geometry/math/NodeList.h"

#include <vector>

class CollisionManager;
class ContactPair;
class HardBody;

// Most worker threads a pool holds: the per-thread tables of bodies, joints
// and joint workspaces have 32 entries, entry 0 being the calling thread's.
inline constexpr int kMaxWorkerThreads = 31;

// Workers for a machine with the given number of processors: one less than
// the processors (the calling thread works too), at most kMaxWorkerThreads,
// never below 0.
int workerCountFor(int processors);

// One worker of the pool. Worker k (0-based) runs with thread index k + 1.
// Each record has cache lines of its own: its worker writes it while the
// others write theirs.
struct alignas(kCacheLineSize) WorkerThreadRecord {
    int32_t index = 0;            // thread index (1-based)
    vrkThread* thread = nullptr;  // while a fork runs
    uint8_t cleared = 0;          // set to 0 before each detection fork
    uint8_t started = 0;          // its thread was made in the current fork
    // Resolution: the collision step's mode. Detection: input the result so
    // far, output the worker's result code.
    int32_t stage = 0;
    // Resolution: OR of the result bits of the worker's resolutions.
    unsigned result = 0;
    NodeList<HardBody*>* list1 = nullptr;  // input lists (meaning per routine)
    NodeList<HardBody*>* list2 = nullptr;
    NodeList<HardBody*>* list3 = nullptr;
    NodeList<ContactPair*>* workList = nullptr;   // output: the manager's workerWorkLists[k]
    NodeList<HardBody*>::Node* cursor = nullptr;  // shared chain walked by pairWorkerSelf
    CollisionManager* manager = nullptr;
    // Routine-specific work description (a shared loop of the threaded
    // detection); read-only for the worker.
    const void* task = nullptr;
};

// The thread of one worker: made by the worker's first fork, waiting
// between forks and ended by the pool's release, so that a fork makes no
// thread (and allocates nothing) once every worker has one.
//
// A fork follows the last one closely (several per collision pass), so
// both sides first wait a short while by watching the counters, and only
// then park on a condition variable: a task posted to a worker that still
// watches, or a task ended while the fork still watches, costs no wake-up.
// The counters and flags are atomic; `lock` guards the parking. The task
// (routine, argument) is written before `posted` is raised and read after it
// is seen; `failure` is written before `finished` is raised and read after.
//
// Each posted task is claimed once, by whichever side comes first: the
// worker, which then runs it, or a fork that takes it back (a fork that
// takes over late shares, at its join, runs it on the calling thread). Task
// n is claimed by raising `claimed` from n - 1 to n; a fork posts task n + 1
// only once task n was claimed and, when the worker claimed it, finished.
// Each slot has cache lines of its own: its worker watches it while the
// fork posts to the next one.
struct alignas(kCacheLineSize) WorkerThreadSlot {
    vrkThread* thread = nullptr;  // null until made, and again after it ended
    vrkCriticalSection* lock = nullptr;
    vrkConditionVar* wake = nullptr;  // a task was posted, or the thread is to end
    vrkConditionVar* done = nullptr;  // a task ended, or the thread did
    vrkThreadsApi* threads = nullptr;
    vrkThreadRoutine routine = nullptr;  // the posted task: routine(argument)
    void* argument = nullptr;
    std::atomic<uint64_t> posted{0};        // tasks posted
    std::atomic<uint64_t> finished{0};      // tasks ended (run, or found taken back)
    std::atomic<uint64_t> claimed{0};       // tasks claimed by the worker or taken back
    std::atomic<bool> quit{false};          // end the thread once no task is pending
    std::atomic<bool> alive{false};         // the thread has started its loop
    std::atomic<bool> ended{false};         // the thread has ended (its last act)
    std::atomic<bool> workerParked{false};  // the thread waits on `wake`
    std::atomic<bool> forkParked{false};    // the fork waits on `done`
    std::exception_ptr failure;             // what the last task threw
    std::atomic<int64_t> parks{0};          // times the thread woke from parking on `wake`
};

// How long a worker, or a fork waiting for its workers, watches before it
// parks, in microseconds: about the serial stretch between two forks of a
// simulation step, so that the workers of a running simulation seldom park
// (a wake-up costs far more than a check), while an idle host pays little
// for watching workers after the last fork of a step. A watching thread
// yields its processor between checks, so that other threads of a loaded
// machine run.
inline constexpr int kWorkerWatchMicroseconds = 1000;

// What the forks of a pool did since the pool was made, to explain the time
// of a threaded step: how many tasks the worker threads were handed, how
// many of those the calling thread took back because their worker had not
// started them by the join (the work was then done on the calling thread,
// or by threads done early with shares of their own), and how often a
// worker, having watched in vain for kWorkerWatchMicroseconds, parked (its
// next task then costs a wake-up). A park is counted when the worker wakes
// from it, so a worker still parked is not counted yet.
struct WorkerForkCounts {
    int64_t forks = 0;
    int64_t tasksPosted = 0;
    int64_t tasksTakenBack = 0;
    int64_t workerParks = 0;
};

// The worker pool of one collision manager: records, the workers' threads
// and the threads interface.
struct WorkerPool {
    int32_t maximumWorkers = 0;
    int32_t workersInUse = 0;  // workers a threaded operation uses
    WorkerThreadRecord* records = nullptr;
    WorkerThreadSlot* slots = nullptr;  // one per worker
    vrkThreadsApi* threads = nullptr;
    // The per-body work of the world's step: its bodies in order (storage
    // kept from one step to the next) and the bodies each thread index did.
    std::vector<HardBody*> stepBodies;
    // Set by the world's step alone, just before a split of its per-body
    // work, when the dynamic list has not changed since stepBodies was
    // taken (stepBodiesTaken: a split took them since the step last saw the
    // list change). The walk of a long list costs the calling thread more
    // than the work it hands out.
    bool reuseStepBodies = false;
    bool stepBodiesTaken = false;
    PerThreadCount stepBodyCounts[kMaxWorkerThreads + 1];
    // Whether the collision forks and the range forks let a thread that has
    // done its own share take the shares of workers that have not started
    // theirs yet (the calling thread at the latest at the join), so that a
    // worker the system has not scheduled holds up no join. Off, every
    // started worker does its own share however late it starts (tests use
    // that to see the workers work).
    bool takeOverLateShares = true;
    // Counted by the forks (forkCountsOf adds the workers' parks).
    std::atomic<int64_t> forks{0};
    std::atomic<int64_t> tasksPosted{0};
    std::atomic<int64_t> tasksTakenBack{0};
};

// The pool's counts so far (the parks read while workers may still be
// parking).
WorkerForkCounts forkCountsOf(const WorkerPool& pool);

// Creates the manager's pool (W workers from the processor count), its W
// per-worker contact workspaces (manager->workerContactWorkspaces) and the
// threads interface; an earlier pool of the manager is
// released first. Returns W, or -1 when an allocation failed (nothing is
// then left allocated and the manager has no pool).
int initWorkerPool(CollisionManager* manager);
// Frees what initWorkerPool made; 0, or -1 when the manager has no pool.
int releaseWorkerPool(CollisionManager* manager);
// threadSetting := W + 1 and returns it; without a pool threadSetting := 1
// and returns 0.
int setAllProcessors(CollisionManager* manager);

// Test control: while held, the workers of every pool wait before they
// claim a posted task, as threads the system has not scheduled would (forks
// that take over late tasks then run them on the calling thread). Release
// before a pool is released.
void holdWorkersBeforeTasks(bool hold);

// The pool and threads interface of the newest manager; null when none.
WorkerPool* activeWorkerPool();
vrkThreadsApi* activeThreadsApi();

// One fork/join of the pool's workers with one start routine (its argument
// is the worker's record).
//
// start(k) hands the routine to worker k's thread, making that thread (at
// the highest priority) when the worker has none yet; between forks the
// thread waits for its next task. Once a thread cannot be made, that worker
// and every later one started in this fork are left over; join() runs the
// leftovers on the calling thread (in worker order, each with its own thread
// index and lists, so nothing is lost), then waits until every started
// worker has finished its task and raises again the first failure in worker
// order, whether thrown on a worker or by a leftover run. A worker whose
// thread ended without running its task (its start failed) gives that
// failure, and its next fork makes a new thread.
//
// A fork that takes over late tasks (`takeOver`) does not wait for a worker
// that has not started its task by the join: the join takes the task back and
// runs it on the calling thread (with the worker's record, so with its thread
// index, lists and pools, which the worker then never touches), before it
// waits for the workers that did start theirs. The routine must then give
// the same results wherever it runs; a worker's thread that ended without
// its task is released (its task was run by the calling thread) and made
// again by the worker's next fork.
//
// A fork that is not joined (the calling thread's own share threw) waits
// for its threads on destruction and drops their failures; one that takes
// over late tasks drops the tasks not started instead of waiting for them.
class WorkerFork {
public:
    WorkerFork(WorkerPool& pool, vrkThreadRoutine routine, bool takeOver = false);
    WorkerFork(const WorkerFork&) = delete;
    WorkerFork& operator=(const WorkerFork&) = delete;
    ~WorkerFork();

    void start(int k);
    void join();

    // Workers whose thread could not be made so far.
    int leftovers() const { return leftoverCount; }

private:
    // Waits for the task of every started worker; the first failure in
    // worker order goes into `failures`.
    void waitAll(std::exception_ptr failures[]);
    // Takes back the task of started worker k when its worker has not
    // claimed it; true when taken back (the record is then no longer
    // started).
    // A thread that ended without running its task (its start failed)
    // gives that failure; the task is then taken back but not to be run.
    bool takeBack(int k, std::exception_ptr& failure);

    WorkerPool& pool;
    vrkThreadRoutine routine;
    const bool takeOver;
    bool creationFailed = false;
    bool joined = false;
    int leftoverCount = 0;
    bool leftover[kMaxWorkerThreads] = {};
};
