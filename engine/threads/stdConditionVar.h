#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/threads/vrkConditionVar.h"

// Condition variable over the standard library with the counting of an
// auto-reset and a manual-reset event: a signal releases exactly one of the
// threads waiting at that moment, a broadcast releases all of them, and
// neither is kept for a thread that starts waiting later.
class stdConditionVar : public vrkConditionVar {
public:
    stdConditionVar() = default;
    stdConditionVar(const stdConditionVar&) = delete;
    stdConditionVar& operator=(const stdConditionVar&) = delete;
    ~stdConditionVar() override = default;

    int wait(vrkCriticalSection* lock) override;
    void signal() override;
    void broadcast() override;

    // Waiters that no signal or broadcast has released yet.
    int waiting();

private:
    std::mutex guard;
    std::condition_variable wake;
    int unreleased = 0;       // waiting and not yet released
    int pendingSignals = 0;   // released by signal, not yet gone
    uint64_t broadcasts = 0;  // generation of the last broadcast
};
