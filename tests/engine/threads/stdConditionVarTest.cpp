/*
 * Checks which blocked threads a condition variable releases and how it works with its lock.
 * WaiterGroup starts threads that block on one condition and returns from its constructor once
 * waiting() has reached the requested count, so a signal sent afterwards finds them there. Tests
 * then compare waiting(), the threads still blocked, with woken, the threads that got through.
 */
#include "engine/threads/stdConditionVar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/threads/stdCriticalSection.h"

namespace {
// Waiters that block on one condition variable under one lock and count
// themselves once woken.
struct WaiterGroup {
    stdCriticalSection lock;
    stdConditionVar condition;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;

    explicit WaiterGroup(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                lock.enter();
                condition.wait(&lock);
                ++woken;
                lock.leave();
            });
        }
        while (condition.waiting() < count)
            std::this_thread::yield();
    }

    void waitForWoken(int count)
    {
        // Returns once at least this many have woken, so the tests compare the exact number
        // themselves afterwards.
        while (woken.load() < count)
            std::this_thread::yield();
    }

    ~WaiterGroup()
    {
        // Tests may end with threads still blocked, such as two of four after two signals; without
        // this broadcast the joins would hang.
        condition.broadcast();
        for (std::thread& thread : threads)
            thread.join();
    }
};
}  // namespace

TEST(stdConditionVar, SignalWakesExactlyOneWaiter)
{
    WaiterGroup group(4);
    group.condition.signal();
    group.waitForWoken(1);
    // The other three are still held: nothing released them.
    EXPECT_EQ(group.condition.waiting(), 3);
    EXPECT_EQ(group.woken.load(), 1);
    group.condition.signal();
    group.waitForWoken(2);
    EXPECT_EQ(group.condition.waiting(), 2);
}

TEST(stdConditionVar, BroadcastWakesEveryWaiter)
{
    WaiterGroup group(5);
    group.condition.broadcast();
    group.waitForWoken(5);
    EXPECT_EQ(group.condition.waiting(), 0);
    EXPECT_EQ(group.woken.load(), 5);
}

TEST(stdConditionVar, WakeWithoutWaitersIsNotKept)
{
    stdConditionVar condition;
    condition.signal();
    condition.broadcast();
    EXPECT_EQ(condition.waiting(), 0);
    // A later waiter is not released by the earlier signal.
    WaiterGroup group(1);
    EXPECT_EQ(group.condition.waiting(), 1);
    EXPECT_EQ(group.woken.load(), 0);
    group.condition.signal();
    group.waitForWoken(1);
}

TEST(stdConditionVar, WaiterHoldsTheLockAgainWhenWoken)
{
    stdCriticalSection lock;
    stdConditionVar condition;
    std::atomic<bool> ready{false};
    // -1 is no depth the waiter could record while holding the lock, so it shows a waiter that
    // never stored one.
    std::atomic<int> depthAfterWake{-1};
    std::thread waiter([&] {
        lock.enter();
        ready = true;
        condition.wait(&lock);
        depthAfterWake = lock.depth();
        lock.leave();
    });
    while (condition.waiting() < 1)
        std::this_thread::yield();
    // The waiter left the lock while waiting: it can be taken here.
    EXPECT_EQ(lock.tryEnter(), 0);
    // Signalled with the lock held: the waiter needs the lock to return from wait(), so leave()
    // must come before join().
    condition.signal();
    lock.leave();
    waiter.join();
    EXPECT_TRUE(ready.load());
    EXPECT_EQ(depthAfterWake.load(), 1);
}
