/*
 * Runs each start routine on a std::thread and keeps its outcome in a heap-allocated handle.
 * createThread fills the handle and starts runThread, which stores the exit code or exception
 * there. Joining, through waitThread or releaseThread, makes those results readable, and
 * releaseThread then frees the handle. The test controls are process-wide atomics shared by all
 * instances.
 */
#include "engine/threads/stdThreadsApi.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "engine/threads/stdConditionVar.h"
#include "engine/threads/stdCriticalSection.h"

struct vrkThread {
    std::thread thread;
    vrkThreadRoutine routine = nullptr;
    void* argument = nullptr;
    void (*atEnd)(void*) = nullptr;
    // Written by the thread, read after the join.
    int exitCode = 0;
    // Stays null after a normal return or an exitThread; set for anything else thrown.
    std::exception_ptr failure;
    int priority = vrkThreadPriorityNormal;
};

namespace {
std::atomic<int> processorOverride{0};
std::atomic<int64_t> createdCount{0};
// -1 means no limit; 0 or more is the number of creations still allowed.
std::atomic<int> creationsLeft{-1};
std::atomic<stdThreadsApi::StartHook> startHook{nullptr};

// Marks the threads made here, so that exitThread can tell them apart.
thread_local bool onOwnThread = false;

// Thrown by exitThread and caught by the thread's outermost frame only.
struct ThreadExit {
    int code;
};

// Outermost frame of each thread. The hook runs inside the try, so if it throws, the routine is
// skipped and the failure is recorded like the routine's own.
void runThread(vrkThread* self)
{
    onOwnThread = true;
    try {
        if (stdThreadsApi::StartHook hook = startHook.load())
            hook();
        self->exitCode = self->routine(self->argument);
    } catch (const ThreadExit& exit) {
        self->exitCode = exit.code;
    } catch (...) {
        self->exitCode = -1;
        self->failure = std::current_exception();
    }
    // Comes after the outcome is stored and outside the try: an exception leaving atEnd would end
    // the process through std::terminate.
    if (self->atEnd)
        self->atEnd(self->argument);
}

// Takes one creation from the test limit; false when none is left.
bool takeCreation()
{
    // With a limit of 2, two calls take it to 1 and 0 and the third is refused; -1 skips the loop.
    int left = creationsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return false;
        // A failed exchange reloads left, so the loop tests the current value again.
        if (creationsLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}
}  // namespace

int stdThreadsApi::terminateThread(vrkThread*, int)
{
    return -1;
}

void stdThreadsApi::exitThread(int exitCode)
{
    // Unwinds the stack, so destructors run on the way to runThread. A routine that catches
    // everything must rethrow, or the thread carries on.
    if (onOwnThread)
        throw ThreadExit{exitCode};
}

int stdThreadsApi::waitThread(vrkThread* thread)
{
    if (!thread)
        return -1;
    // A second wait finds nothing to join and still returns 0.
    if (thread->thread.joinable())
        thread->thread.join();
    return 0;
}

vrkCriticalSection* stdThreadsApi::newCriticalSection()
{
    return new (std::nothrow) stdCriticalSection();
}

void stdThreadsApi::deleteCriticalSection(vrkCriticalSection*& section)
{
    delete section;
    section = nullptr;
}

vrkConditionVar* stdThreadsApi::newConditionVar()
{
    return new (std::nothrow) stdConditionVar();
}

void stdThreadsApi::deleteConditionVar(vrkConditionVar*& condition)
{
    delete condition;
    condition = nullptr;
}

vrkThread* stdThreadsApi::createThread(vrkThreadRoutine routine, void* argument)
{
    return createThread(routine, argument, nullptr);
}

vrkThread* stdThreadsApi::createThread(vrkThreadRoutine routine, void* argument, void (*atEnd)(void*))
{
    if (!routine || !takeCreation())
        return nullptr;
    vrkThread* thread = new (std::nothrow) vrkThread();
    if (!thread)
        return nullptr;
    thread->routine = routine;
    thread->argument = argument;
    thread->atEnd = atEnd;
    // The handle must be complete before this point, since the new thread reads it at once. If
    // std::thread throws, no thread has started and the handle can be deleted here.
    try {
        thread->thread = std::thread(runThread, thread);
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    } catch (const std::bad_alloc&) {
        delete thread;
        return nullptr;
    }
    createdCount.fetch_add(1);
    return thread;
}

int stdThreadsApi::setThreadPriority(vrkThread* thread, int priority)
{
    if (!thread)
        return -1;
    thread->priority = priority;
    return 0;
}

std::exception_ptr stdThreadsApi::threadFailure(vrkThread* thread)
{
    // Joinable means not yet joined, even if the routine has ended; the join is what orders the
    // thread's writes before this read.
    if (!thread || thread->thread.joinable())
        return nullptr;
    return thread->failure;
}

int stdThreadsApi::threadExitCode(vrkThread* thread)
{
    // -1 also stands for a thread not yet joined, so it cannot be told from a routine that
    // returned -1.
    if (!thread || thread->thread.joinable())
        return -1;
    return thread->exitCode;
}

void stdThreadsApi::releaseThread(vrkThread*& thread)
{
    if (!thread)
        return;
    // A std::thread destroyed while joinable would end the process.
    if (thread->thread.joinable())
        thread->thread.join();
    delete thread;
    thread = nullptr;
}

int stdThreadsApi::priorityHint(const vrkThread* thread)
{
    return thread ? thread->priority : -1;
}

int stdThreadsApi::processorCount()
{
    const int forced = processorOverride.load();
    if (forced > 0)
        return forced;
    // The standard lets this return 0 when the count is unknown, hence the fallback to 1.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

void stdThreadsApi::overrideProcessorCount(int processors)
{
    processorOverride.store(processors > 0 ? processors : 0);
}

int64_t stdThreadsApi::threadsCreated()
{
    return createdCount.load();
}

void stdThreadsApi::failCreationAfter(int count)
{
    // Every negative count becomes -1, the value for no limit.
    creationsLeft.store(count < 0 ? -1 : count);
}

void stdThreadsApi::setStartHook(StartHook hook)
{
    startHook.store(hook);
}
