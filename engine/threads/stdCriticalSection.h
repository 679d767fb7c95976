#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/threads/vrkCriticalSection.h"

// Recursive lock over the standard library. The owner and the depth are kept
// explicitly so that a leave by a thread that does not hold the lock is
// refused (-1) instead of corrupting the lock.
class stdCriticalSection : public vrkCriticalSection {
public:
    stdCriticalSection() = default;
    stdCriticalSection(const stdCriticalSection&) = delete;
    stdCriticalSection& operator=(const stdCriticalSection&) = delete;
    ~stdCriticalSection() override = default;

    int enter() override;
    int tryEnter() override;
    int leave() override;

    // Times the owner has entered without leaving; 0 when free.
    int depth();

private:
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    int entered = 0;
};
