#include "engine/threads/ShareClaims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Every share is claimed by exactly one of several threads taking over the
// rest at once, whatever the grouping of the shares (one per line, a
// thread's eight per line, groups too many for the lines, which then
// grow), and a share outside the count is never claimed; a reset makes
// every share claimable again.
TEST(RangeForkShareClaims, EveryShareIsClaimedOnceWhateverTheGrouping)
{
    struct Case {
        int count;
        int perGroup;
    };
    const Case cases[] = {
        {1, 1}, {8, 1}, {32, 1}, {64, 8}, {256, 8}, {200, 1}, {256, 1}, {100, 0}, {ShareClaims::MaxShares + 5, 8},
    };
    constexpr int kThreads = 4;
    for (const Case& c : cases) {
        ShareClaims claims;
        for (int round = 0; round < 2; ++round) {
            claims.reset(c.count, c.perGroup);
            const int shares = claims.count();
            EXPECT_EQ(shares, std::min(c.count, ShareClaims::MaxShares));
            std::vector<std::atomic<int>> runs(static_cast<size_t>(shares));
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back(
                    [&, t] { claims.takeOverRest(t * shares / kThreads - 1, [&](int s) { ++runs[size_t(s)]; }); });
            }
            for (std::thread& thread : threads)
                thread.join();
            for (int s = 0; s < shares; ++s)
                ASSERT_EQ(runs[size_t(s)].load(), 1)
                    << "share " << s << " of " << c.count << " in groups of " << c.perGroup << ", round " << round;
            EXPECT_FALSE(claims.claim(-1));
            EXPECT_FALSE(claims.claim(shares));
            for (int s = 0; s < shares; ++s)
                EXPECT_FALSE(claims.claim(s)) << "share " << s << " claimed twice";
        }
    }
}
