/*
 * Checks that the lock is re-entrant for its owner, closed to other threads, and released only
 * when leaves match enters. Calls report 0 for success and -1 for refusal.
 */
#include "engine/threads/stdCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(stdCriticalSection, OwnerEntersAgainAndLeavesAsOften)
{
    stdCriticalSection lock;
    EXPECT_EQ(lock.enter(), 0);
    EXPECT_EQ(lock.tryEnter(), 0);
    EXPECT_EQ(lock.enter(), 0);
    EXPECT_EQ(lock.depth(), 3);
    EXPECT_EQ(lock.leave(), 0);
    EXPECT_EQ(lock.leave(), 0);
    EXPECT_EQ(lock.leave(), 0);
    EXPECT_EQ(lock.depth(), 0);
    EXPECT_EQ(lock.leave(), -1) << "leaving a free lock is refused";
}

TEST(stdCriticalSection, TryEnterFailsWhileAnotherThreadHoldsTheLock)
{
    stdCriticalSection lock;
    // The two flags fix the order: the holder surely owns the lock before the refusals are tested,
    // and keeps it until release is set, which must precede join().
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        lock.enter();
        held = true;
        while (!release)
            std::this_thread::yield();
        lock.leave();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_EQ(lock.tryEnter(), -1);
    EXPECT_EQ(lock.leave(), -1) << "a thread that does not hold the lock cannot leave it";
    release = true;
    holder.join();
    EXPECT_EQ(lock.tryEnter(), 0) << "free again once the holder has left";
    EXPECT_EQ(lock.leave(), 0);
}

TEST(stdCriticalSection, EnterWaitsForTheHolderAndKeepsCountsExclusive)
{
    stdCriticalSection lock;
    int counter = 0;  // guarded by the lock only
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            lock.enter();
            // Entering twice means the first leave() must only lower the depth; freeing the lock
            // there would let another thread in early.
            lock.enter();
            ++counter;
            lock.leave();
            lock.leave();
        }
    };
    std::thread a(work);
    std::thread b(work);
    work();
    a.join();
    b.join();
    // Two started threads and the test's own add 2000 each; a lost update would leave less than
    // 6000.
    EXPECT_EQ(counter, 6000);
}
