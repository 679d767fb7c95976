/*
 * Waiters count themselves in unreleased; signal moves one count to pendingSignals, while
 * broadcast clears both and starts a new generation.
 */
#include "engine/threads/stdConditionVar.h"

#include "engine/threads/vrkCriticalSection.h"

int stdConditionVar::wait(vrkCriticalSection* lock)
{
    std::unique_lock<std::mutex> hold(guard);
    ++unreleased;
    const uint64_t generation = broadcasts;
    // Left while the internal guard is held: a signal given right after
    // cannot pass before this thread is counted.
    if (lock)
        lock->leave();
    // Rechecked under guard, so a spurious wake-up sleeps again.
    wake.wait(hold, [&] { return pendingSignals > 0 || broadcasts != generation; });
    // A broadcast has already zeroed pendingSignals; only a signalled waiter takes one off.
    if (broadcasts == generation)
        --pendingSignals;
    // Dropped before enter, which may block: the lock's owner may itself need guard to signal.
    hold.unlock();
    if (lock)
        lock->enter();
    return 0;
}

void stdConditionVar::signal()
{
    std::lock_guard<std::mutex> hold(guard);
    if (unreleased == 0)
        return;
    --unreleased;
    ++pendingSignals;
    wake.notify_one();
}

void stdConditionVar::broadcast()
{
    std::lock_guard<std::mutex> hold(guard);
    if (unreleased == 0)
        return;
    unreleased = 0;
    pendingSignals = 0;
    ++broadcasts;
    wake.notify_all();
}

int stdConditionVar::waiting()
{
    std::lock_guard<std::mutex> hold(guard);
    return unreleased;
}
