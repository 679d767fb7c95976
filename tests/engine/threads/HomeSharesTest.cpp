#include "engine/threads/HomeShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// What each home of `shares` costs when item i of n costs itemCost[i].
std::vector<int64_t> homeCosts(const HomeShares& shares, int threads, const std::vector<int64_t>& itemCost)
{
    const int32_t n = int32_t(itemCost.size());
    std::vector<int64_t> cost(size_t(threads), 0);
    for (int t = 0; t < threads; ++t) {
        const int32_t from = shares.fits(threads) ? shares.begin(n, t) : int32_t(int64_t(n) * t / threads);
        const int32_t to = shares.fits(threads) ? shares.begin(n, t + 1) : int32_t(int64_t(n) * (t + 1) / threads);
        for (int32_t i = from; i < to; ++i)
            cost[size_t(t)] += itemCost[size_t(i)];
    }
    return cost;
}

// Homes of consecutive items, in order, from the first item to the last.
void expectConsecutiveHomes(const HomeShares& shares, int threads, int32_t n)
{
    EXPECT_EQ(shares.begin(n, 0), 0);
    EXPECT_EQ(shares.begin(n, threads), n);
    for (int t = 0; t < threads; ++t)
        ASSERT_LE(shares.begin(n, t), shares.begin(n, t + 1)) << "home " << t << " of " << n;
}
}  // namespace

// Homes sized again and again by what each costs, with the items' costs
// steady, come to cost about the same, whatever the costs' spread; every
// home keeps items, and the homes cover the list in order. Even costs keep
// even homes.
TEST(HomeShares, HomesComeToEqualCosts)
{
    struct Case {
        const char* name;
        int32_t items;
        int threads;
        int32_t costlyFrom;  // items from here on cost `costly`, the others 1
        int64_t costly;
        double spread;  // the costliest home at most this many times the mean
    };
    const Case cases[] = {
        {"even", 1000, 7, 1000, 1, 1.02},
        {"last tenth costly", 1000, 7, 900, 50, 1.15},
        {"last item costly", 1000, 8, 999, 100000, 10.0},
        {"second half costly", 3000, 8, 1500, 3, 1.05},
        {"two threads", 500, 2, 400, 20, 1.05},
        {"many threads", 3000, 32, 2000, 10, 1.2},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> itemCost(size_t(c.items), 1);
        for (int32_t i = c.costlyFrom; i < c.items; ++i)
            itemCost[size_t(i)] = c.costly;
        HomeShares shares;
        EXPECT_FALSE(shares.sized());
        for (int round = 0; round < 40; ++round) {
            const std::vector<int64_t> cost = homeCosts(shares, c.threads, itemCost);
            shares.reshape(c.threads, cost.data());
            ASSERT_TRUE(shares.fits(c.threads)) << c.name;
            expectConsecutiveHomes(shares, c.threads, c.items);
        }
        const std::vector<int64_t> cost = homeCosts(shares, c.threads, itemCost);
        int64_t total = 0;
        for (const int64_t x : cost)
            total += x;
        const double mean = double(total) / c.threads;
        EXPECT_LE(double(*std::max_element(cost.begin(), cost.end())), c.spread * mean) << c.name;
        // Every home keeps at least an eighth of an equal part.
        for (int t = 0; t < c.threads; ++t)
            EXPECT_GE(shares.begin(c.items, t + 1) - shares.begin(c.items, t), c.items / (8 * c.threads) - 1)
                << c.name << ", home " << t;
    }
}

// One reshape moves each home halfway towards where the costs would put
// it, from the homes it had for that many threads, or from equal homes when
// it had none (or had them for another count); no cost at all gives equal
// homes. The homes are fractions of the list: a longer list keeps them.
TEST(HomeShares, AReshapeMovesHalfwayFromTheHomesTheCostsWereOf)
{
    HomeShares shares;
    // Two homes, the first costing three times the second: the crossing at
    // a third of the list, so the home boundary moves from 1/2 to 5/12.
    const int64_t firstCostly[] = {3, 1};
    shares.reshape(2, firstCostly);
    EXPECT_NEAR(double(shares.begin(12000, 1)), 5000.0, 1.0);
    // Again with equal costs: the boundary stays.
    const int64_t even[] = {5, 5};
    shares.reshape(2, even);
    EXPECT_NEAR(double(shares.begin(12000, 1)), 5000.0, 1.0);
    EXPECT_NEAR(double(shares.begin(24000, 1)), 10000.0, 1.0);
    // Four threads: the two-thread homes are not the costs' basis.
    EXPECT_FALSE(shares.fits(4));
    const int64_t lastCostly[] = {1, 1, 1, 5};
    shares.reshape(4, lastCostly);
    ASSERT_TRUE(shares.fits(4));
    // A quarter of the cost is 2: the first crossing is where the second
    // home ends (1/2), the others 1/5 and 3/5 into the last home (4/5 and
    // 9/10); each home moves halfway there from the equal homes.
    EXPECT_NEAR(double(shares.begin(12000, 1)), 4500.0, 1.0);
    EXPECT_NEAR(double(shares.begin(12000, 2)), 7800.0, 1.0);
    EXPECT_NEAR(double(shares.begin(12000, 3)), 9900.0, 1.0);
    const int64_t none[] = {0, 0, 0, 0};
    shares.reshape(4, none);
    for (int t = 0; t <= 4; ++t)
        EXPECT_EQ(shares.begin(1000, t), 250 * t);
}
