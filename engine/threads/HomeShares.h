#pragma once
// Homes of consecutive items sized by what their items cost: the part of a
// list each thread calls its own, as a fraction of the list, so that a list
// that grew or shrank a little keeps its threads' homes where they were.
// Which thread does which item never changes a result (the work of an item
// must not depend on the thread that does it): the homes only decide which
// thread does an item first.

#include <algorithm>
#include <cstdint>

#include "engine/threads/WorkerPool.h"

class HomeShares {
public:
    // The whole list, in the fractions' units.
    static constexpr int64_t kWhole = int64_t(1) << 24;

    // Whether there are homes: none until reshaped for several threads.
    bool sized() const { return threadCount > 1; }
    // Whether a split of a list over `threads` threads takes these homes.
    bool fits(int threads) const { return sized() && threadCount == threads; }

    // The first item of thread t's home (0 .. threads) in a list of n items.
    int32_t begin(int32_t n, int t) const { return int32_t(int64_t(n) * starts[t] / kWhole); }

    // New homes for `threads` threads from what the homes cost last:
    // cost[t] for the part of the list thread t's home held (the homes
    // these shares gave, or equal parts when they gave none for that many
    // threads). The cost is taken as even within each home, and each home
    // moves halfway towards where the cumulative cost crosses its thread's
    // equal part (a cost measured high once, say, by a thread the system
    // stopped, moves the homes less); each home keeps at least an eighth of
    // an equal part, so that no thread is left without items. With no cost
    // at all, the homes are equal.
    void reshape(int threads, const int64_t cost[])
    {
        threads = std::clamp(threads, 1, kMaxWorkerThreads + 1);
        int32_t was[kMaxWorkerThreads + 2];
        for (int t = 0; t <= threads; ++t)
            was[t] = fits(threads) ? starts[t] : int32_t(kWhole * t / threads);
        double total = 0.0;
        for (int t = 0; t < threads; ++t)
            total += double(std::max<int64_t>(cost[t], 0));
        threadCount = threads;
        starts[0] = 0;
        starts[threads] = int32_t(kWhole);
        if (total <= 0.0) {
            for (int t = 1; t < threads; ++t)
                starts[t] = int32_t(kWhole * t / threads);
            return;
        }
        const int32_t least = int32_t(kWhole / (8 * threads));
        int home = 0;
        double below = 0.0;  // cost of the homes before `home`
        for (int t = 1; t < threads; ++t) {
            const double target = total * t / threads;
            while (home + 1 < threads && below + double(std::max<int64_t>(cost[home], 0)) <= target) {
                below += double(std::max<int64_t>(cost[home], 0));
                ++home;
            }
            const double homeCost = double(std::max<int64_t>(cost[home], 0));
            const double within = homeCost > 0.0 ? std::clamp((target - below) / homeCost, 0.0, 1.0) : 0.0;
            const int32_t crossing = was[home] + int32_t(within * double(was[home + 1] - was[home]));
            const int32_t at = was[t] + (crossing - was[t]) / 2;
            // Room for this home and every later one.
            const int32_t highest = int32_t(kWhole) - least * (threads - t);
            starts[t] = std::clamp(at, starts[t - 1] + least, highest);
        }
    }

private:
    int threadCount = 0;
    int32_t starts[kMaxWorkerThreads + 2] = {};
};
