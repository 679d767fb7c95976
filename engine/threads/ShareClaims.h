#pragma once
// The shares of one fork's work (one or a few per thread taking part), each
// done by the first thread that claims it: the thread it is meant for as a
// rule, or a thread that has done its own shares and takes over those of a
// thread that has not started yet (or is slower). What a share produces must
// not depend on the thread that does it.

#include <atomic>

#include "engine/threads/WorkerPool.h"

class ShareClaims {
public:
    static constexpr int MaxShares = 8 * (kMaxWorkerThreads + 1);

    // Shares 0 .. count - 1, none claimed (count at most MaxShares). Called
    // before the fork, while no thread claims.
    void reset(int count)
    {
        shares = count < MaxShares ? count : MaxShares;
        for (int t = 0; t < shares; ++t)
            taken[t].store(false, std::memory_order_relaxed);
    }

    int count() const { return shares; }

    // True for the one caller that claims share t first.
    bool claim(int t)
    {
        return t >= 0 && t < shares && !taken[t].load(std::memory_order_relaxed) &&
               !taken[t].exchange(true, std::memory_order_acq_rel);
    }

    // Claims and runs (run(t)) every share still unclaimed, starting after
    // share `after` so that threads taking over at once seldom meet.
    template <class Run>
    void takeOverRest(int after, Run run)
    {
        for (int i = 1; i <= shares; ++i) {
            const int t = (after + i) % shares;
            if (claim(t))
                run(t);
        }
    }

private:
    int shares = 0;
    std::atomic<bool> taken[MaxShares] = {};
};
