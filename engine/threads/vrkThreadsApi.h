#pragma once

#include <exception>

class vrkCriticalSection;
class vrkConditionVar;

// A thread made by a vrkThreadsApi; opaque outside its implementation.
struct vrkThread;

// Start routine of a thread: called once with the argument given at creation;
// its result becomes the thread's exit code.
using vrkThreadRoutine = int (*)(void* argument);

// Priorities understood by setThreadPriority (the usual scale: 0 normal,
// 2 highest).
inline constexpr int vrkThreadPriorityNormal = 0;
inline constexpr int vrkThreadPriorityHighest = 2;

// Abstract threading interface of the collision manager's worker layer.
// The first virtual operations keep their historical order; thread creation,
// priority, failure and release follow.
class vrkThreadsApi {
public:
    virtual ~vrkThreadsApi() = default;
    // Forced end of a thread; -1 when the implementation cannot do it.
    virtual int terminateThread(vrkThread* thread, int exitCode) = 0;
    // Ends the calling thread with the exit code (threads of this interface
    // only; elsewhere it does nothing).
    virtual void exitThread(int exitCode) = 0;
    // Waits without time-out until the thread has finished; 0, or -1 for no
    // thread.
    virtual int waitThread(vrkThread* thread) = 0;
    virtual vrkCriticalSection* newCriticalSection() = 0;
    // Deletes the object and nulls the pointer.
    virtual void deleteCriticalSection(vrkCriticalSection*& section) = 0;
    virtual vrkConditionVar* newConditionVar() = 0;
    virtual void deleteConditionVar(vrkConditionVar*& condition) = 0;

    // A running thread calling routine(argument); null when no thread can be
    // made. The handle stays valid until releaseThread.
    virtual vrkThread* createThread(vrkThreadRoutine routine, void* argument) = 0;
    // The same; `atEnd` (when given) is called with the same argument on the
    // thread as its last act, whether the routine returned, threw or never
    // ran, so that whoever waits for the thread's work learns of its end.
    virtual vrkThread* createThread(vrkThreadRoutine routine, void* argument, void (*atEnd)(void* argument)) = 0;
    // Priority hint; 0 when taken note of, -1 for no thread. Where the
    // platform offers no portable control it changes nothing.
    virtual int setThreadPriority(vrkThread* thread, int priority) = 0;
    // After waitThread: what the start routine threw (null when it returned),
    // so that the waiting thread can raise it again.
    virtual std::exception_ptr threadFailure(vrkThread* thread) = 0;
    // After waitThread: the routine's result, or the code given to exitThread.
    virtual int threadExitCode(vrkThread* thread) = 0;
    // Waits for the thread when it still runs, frees the handle and nulls it.
    virtual void releaseThread(vrkThread*& thread) = 0;
};
