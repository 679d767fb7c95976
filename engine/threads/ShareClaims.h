#pragma once
// The shares of one fork's work (one or a few per thread taking part), each
// done by the first thread that claims it: the thread it is meant for as a
// rule, or a thread that has done its own shares and takes over those of a
// thread that has not started yet (or is slower). What a share produces must
// not depend on the thread that does it.

#include <atomic>

#include "engine/threads/CacheLinePadded.h"
#include "engine/threads/WorkerPool.h"

class ShareClaims {
public:
    static constexpr int MaxShares = 8 * (kMaxWorkerThreads + 1);

    // The claims are written by reset alone (a fork's claims are made on
    // the stack, and zeroing every line each time would cost the calling
    // thread more than the claims it resets).
    ShareClaims() {}

    // Shares 0 .. count - 1, none claimed (count at most MaxShares), in
    // groups of `perGroup` consecutive shares (the shares one thread starts
    // with). Each group's claims have a cache line of their own, so that a
    // thread claiming its own shares one after the other takes no line from
    // the threads claiming theirs. Called before the fork, while no thread
    // claims.
    void reset(int count, int perGroup = 1)
    {
        shares = count < MaxShares ? count : MaxShares;
        group = perGroup > 0 ? perGroup : 1;
        // More groups than lines: the groups grow until the lines hold them.
        while (group * kGroups < shares)
            ++group;
        for (int t = 0; t < shares; ++t)
            flagOf(t).store(false, std::memory_order_relaxed);
    }

    int count() const { return shares; }

    // True for the one caller that claims share t first.
    bool claim(int t)
    {
        if (t < 0 || t >= shares)
            return false;
        const std::atomic_ref<bool> taken = flagOf(t);
        return !taken.load(std::memory_order_relaxed) && !taken.exchange(true, std::memory_order_acq_rel);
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
    // Lines of claims, one per group, and the claims a line holds.
    static constexpr int kGroups = kMaxWorkerThreads + 1;
    static constexpr int kPerLine = int(kCacheLineSize);
    static_assert(MaxShares <= kGroups * kPerLine, "every share has a claim");
    static_assert(std::atomic_ref<bool>::required_alignment == 1, "a claim is any byte of its line");

    struct alignas(kCacheLineSize) Line {
        bool taken[kPerLine];
    };

    std::atomic_ref<bool> flagOf(int t) { return std::atomic_ref<bool>(lines[t / group].taken[t % group]); }

    int shares = 0;
    int group = 1;  // shares per line (at most kPerLine)
    Line lines[kGroups];
};
