/*
 * Exercises the thread interface through a thread's life: createThread runs a routine on its
 * argument, waitThread blocks until it ends, the exit code or stored exception is read, and
 * releaseThread gives the handle up. The creation counter, creation limit, start hook and
 * processor override are static, so they outlive the api object of a single test; tests that
 * change the last three set them back.
 */
#include "engine/threads/stdThreadsApi.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "engine/threads/vrkConditionVar.h"
#include "engine/threads/vrkCriticalSection.h"

namespace {
int addOne(void* argument)
{
    int& value = *static_cast<int*>(argument);
    value += 1;
    // Returning ten times the new value keeps the exit code apart from the argument: 4 becomes 5
    // and the code is 50.
    return value * 10;
}

int throwRange(void*)
{
    throw std::out_of_range("worker failed");
}

// A routine receives only its void pointer, used here for progress, so the interface reaches it
// through this global, set before the thread is created.
stdThreadsApi* exitingApi = nullptr;
int exitEarly(void* argument)
{
    *static_cast<int*>(argument) = 1;
    exitingApi->exitThread(7);
    *static_cast<int*>(argument) = 2;  // never reached
    return 0;
}

void failAllocation()
{
    throw std::bad_alloc();
}
}  // namespace

TEST(stdThreadsApi, ThreadRunsItsRoutineAndGivesItsExitCode)
{
    stdThreadsApi api;
    int value = 4;
    // The counter is shared by the whole process, so only its growth is compared.
    const int64_t before = stdThreadsApi::threadsCreated();
    vrkThread* thread = api.createThread(addOne, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before + 1);
    EXPECT_EQ(api.waitThread(thread), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(api.threadExitCode(thread), 50);
    EXPECT_EQ(api.threadFailure(thread), nullptr);
    api.releaseThread(thread);
    EXPECT_EQ(thread, nullptr);
}

TEST(stdThreadsApi, ExceptionOfAThreadIsCarriedToTheWaitingThread)
{
    stdThreadsApi api;
    vrkThread* thread = api.createThread(throwRange, nullptr);
    ASSERT_NE(thread, nullptr);
    api.waitThread(thread);
    // The exception is held by its own exception_ptr and rethrown here, on the waiting thread.
    std::exception_ptr failure = api.threadFailure(thread);
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::out_of_range);
    api.releaseThread(thread);
}

TEST(stdThreadsApi, ExitThreadEndsOnlyItsOwnThreads)
{
    stdThreadsApi api;
    exitingApi = &api;
    int progress = 0;
    vrkThread* thread = api.createThread(exitEarly, &progress);
    ASSERT_NE(thread, nullptr);
    api.waitThread(thread);
    EXPECT_EQ(progress, 1);
    // 7 comes from exitThread, not from the routine's return of 0, and progress stays at 1. An
    // early exit is also not reported as a failure.
    EXPECT_EQ(api.threadExitCode(thread), 7);
    EXPECT_EQ(api.threadFailure(thread), nullptr);
    api.releaseThread(thread);
    // On a thread the interface did not make it does nothing.
    EXPECT_NO_THROW(api.exitThread(3));
}

TEST(stdThreadsApi, CreationLimitAndStartHookInjectFailures)
{
    stdThreadsApi api;
    int value = 0;
    // Allows one more creation and refuses the next with null; -1 lifts the limit again.
    stdThreadsApi::failCreationAfter(1);
    vrkThread* first = api.createThread(addOne, &value);
    vrkThread* second = api.createThread(addOne, &value);
    stdThreadsApi::failCreationAfter(-1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // No waitThread comes before value is read, so this relies on releaseThread to let the routine
    // finish first.
    api.releaseThread(first);
    EXPECT_EQ(value, 1);

    stdThreadsApi::setStartHook(failAllocation);
    vrkThread* failing = api.createThread(addOne, &value);
    ASSERT_NE(failing, nullptr);
    api.waitThread(failing);
    // Cleared only after the wait, so that the new thread has already met the hook. Creation
    // itself succeeded; the hook's exception appears as the thread's failure.
    stdThreadsApi::setStartHook(nullptr);
    ASSERT_NE(api.threadFailure(failing), nullptr);
    EXPECT_THROW(std::rethrow_exception(api.threadFailure(failing)), std::bad_alloc);
    api.releaseThread(failing);
    EXPECT_EQ(value, 1) << "the routine does not run after the hook threw";
}

TEST(stdThreadsApi, PriorityIsARecordedHint)
{
    stdThreadsApi api;
    int value = 0;
    vrkThread* thread = api.createThread(addOne, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(stdThreadsApi::priorityHint(thread), vrkThreadPriorityNormal);
    EXPECT_EQ(api.setThreadPriority(thread, vrkThreadPriorityHighest), 0);
    EXPECT_EQ(stdThreadsApi::priorityHint(thread), vrkThreadPriorityHighest);
    EXPECT_EQ(api.setThreadPriority(nullptr, vrkThreadPriorityHighest), -1);
    EXPECT_EQ(api.terminateThread(thread, 1), -1) << "no forced end over the standard library";
    api.releaseThread(thread);
    EXPECT_EQ(api.waitThread(nullptr), -1);
}

TEST(stdThreadsApi, LocksAndConditionVariablesAreMadeAndDeleted)
{
    stdThreadsApi api;
    vrkCriticalSection* section = api.newCriticalSection();
    vrkConditionVar* condition = api.newConditionVar();
    ASSERT_NE(section, nullptr);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(section->enter(), 0);
    EXPECT_EQ(section->leave(), 0);
    api.deleteCriticalSection(section);
    api.deleteConditionVar(condition);
    EXPECT_EQ(section, nullptr);
    EXPECT_EQ(condition, nullptr);
}

TEST(stdThreadsApi, ProcessorCountComesFromTheMachineUnlessOverridden)
{
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; 1 is expected then.
    EXPECT_EQ(stdThreadsApi::processorCount(), machine > 0 ? static_cast<int>(machine) : 1);
    stdThreadsApi::overrideProcessorCount(40);
    EXPECT_EQ(stdThreadsApi::processorCount(), 40);
    // Zero removes the override rather than reporting no processors, so the count is at least 1
    // again.
    stdThreadsApi::overrideProcessorCount(0);
    EXPECT_GE(stdThreadsApi::processorCount(), 1);
}
