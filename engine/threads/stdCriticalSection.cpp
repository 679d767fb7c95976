/*
 * Keeps a recursive lock as an owner and a depth, both changed under a briefly held mutex;
 * contenders sleep on the condition variable, not on guard.
 */
#include "engine/threads/stdCriticalSection.h"

int stdCriticalSection::enter()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(guard);
    if (entered > 0 && owner == self) {
        ++entered;
        return 0;
    }
    released.wait(lock, [this] { return entered == 0; });
    owner = self;
    entered = 1;
    return 0;
}

int stdCriticalSection::tryEnter()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(guard);
    if (entered > 0 && owner != self)
        return -1;
    owner = self;
    // A free lock goes to 1, a lock already owned gains a level.
    ++entered;
    return 0;
}

int stdCriticalSection::leave()
{
    std::lock_guard<std::mutex> lock(guard);
    if (entered == 0 || owner != std::this_thread::get_id())
        return -1;
    // Depth 2 to 1 keeps the owner; 1 to 0 clears it and wakes one waiter.
    if (--entered == 0) {
        owner = std::thread::id();
        released.notify_one();
    }
    return 0;
}

int stdCriticalSection::depth()
{
    std::lock_guard<std::mutex> lock(guard);
    return entered;
}
