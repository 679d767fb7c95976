#pragma once

#include <cstdint>

#include "engine/threads/vrkThreadsApi.h"

// The worker layer's threading interface over the standard library
// (std::thread, mutexes and condition variables).
//
// Whatever a start routine throws is caught on its thread and kept with the
// handle; the thread that waits for it raises it again (threadFailure). The
// standard library offers no portable priorities and no forced end, so
// setThreadPriority only records its hint and terminateThread refuses.
//
// A few process-wide controls exist for tests: a count of the threads made
// so far, a limit after which creation fails, a hook run on every new thread
// before its routine (it may throw, as an allocation failure would), and an
// override of the processor count. Set them only while no thread of this
// interface runs.
class stdThreadsApi : public vrkThreadsApi {
public:
    stdThreadsApi() = default;
    stdThreadsApi(const stdThreadsApi&) = delete;
    stdThreadsApi& operator=(const stdThreadsApi&) = delete;
    ~stdThreadsApi() override = default;

    int terminateThread(vrkThread* thread, int exitCode) override;
    void exitThread(int exitCode) override;
    int waitThread(vrkThread* thread) override;
    vrkCriticalSection* newCriticalSection() override;
    void deleteCriticalSection(vrkCriticalSection*& section) override;
    vrkConditionVar* newConditionVar() override;
    void deleteConditionVar(vrkConditionVar*& condition) override;
    vrkThread* createThread(vrkThreadRoutine routine, void* argument) override;
    vrkThread* createThread(vrkThreadRoutine routine, void* argument, void (*atEnd)(void* argument)) override;
    int setThreadPriority(vrkThread* thread, int priority) override;
    std::exception_ptr threadFailure(vrkThread* thread) override;
    int threadExitCode(vrkThread* thread) override;
    void releaseThread(vrkThread*& thread) override;

    // The priority last given to the thread (vrkThreadPriorityNormal at
    // first); -1 for no thread.
    static int priorityHint(const vrkThread* thread);

    // Processors of the machine, at least 1 (the override when one is set).
    static int processorCount();
    // 0 removes the override.
    static void overrideProcessorCount(int processors);

    // Threads made by every instance since the process started.
    static int64_t threadsCreated();
    // After `count` more successful creations every creation fails; a
    // negative count removes the limit.
    static void failCreationAfter(int count);
    using StartHook = void (*)();
    // Run on each new thread before its routine; null for none.
    static void setStartHook(StartHook hook);
};
