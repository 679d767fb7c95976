#include "geometry/mesh/ConvexHull3DBestPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/mesh/ConvexHull3DSearch.h"
#include "support/TestMath.h"

using convex_hull::BestPointTree;

namespace {

// The winner by a full scan: greatest key, then highest rank (the index
// when no ranks are given).
uint32_t bestByScan(const std::vector<double>& key, const std::vector<bool>& held,
                    const std::vector<uint32_t>* ranks = nullptr)
{
    auto rank = [ranks](uint32_t i) { return ranks != nullptr ? (*ranks)[i] : i; };
    uint32_t best = BestPointTree::kNone;
    for (uint32_t i = 0; i < key.size(); ++i)
        if (held[i] &&
            (best == BestPointTree::kNone || key[i] > key[best] || (key[i] == key[best] && rank(i) > rank(best))))
            best = i;
    return best;
}

// The winner of a tournament over the held points' leaves (a power of two
// of them, index order), every match played anew: the greater key wins, of
// keys neither greater the higher rank, and a match with a key that is not
// a number goes to its second player. With such keys the winner depends on
// where the points meet.
uint32_t bestByTournament(const std::vector<double>& key, const std::vector<bool>& held,
                          const std::vector<uint32_t>& ranks)
{
    size_t leaves = 1;
    while (leaves < key.size())
        leaves *= 2;
    std::vector<uint32_t> round(leaves, BestPointTree::kNone);
    for (uint32_t i = 0; i < key.size(); ++i)
        round[i] = held[i] ? i : BestPointTree::kNone;
    while (round.size() > 1) {
        std::vector<uint32_t> next(round.size() / 2);
        for (size_t m = 0; m < next.size(); ++m) {
            const uint32_t a = round[2 * m], b = round[2 * m + 1];
            bool first;
            if (b == BestPointTree::kNone)
                first = a != BestPointTree::kNone;
            else if (a == BestPointTree::kNone)
                first = false;
            else if (key[a] != key[b])
                first = key[a] > key[b];
            else
                first = ranks[a] > ranks[b];
            next[m] = first ? a : b;
        }
        round = std::move(next);
    }
    return round[0];
}

// A ranking of n points with distinct ranks in shuffled order.
std::vector<uint32_t> shuffledRanks(uint32_t n, support::Random& random)
{
    std::vector<uint32_t> ranks(n);
    for (uint32_t i = 0; i < n; ++i)
        ranks[i] = (i * 7919u) % 1000003u;
    for (uint32_t i = n; i-- > 1;)
        std::swap(ranks[i], ranks[static_cast<uint32_t>(random.integer(0, static_cast<int>(i)))]);
    return ranks;
}

}  // namespace

TEST(BestPointTree, EmptyTreeHasNoWinner)
{
    BestPointTree tree(5);
    EXPECT_EQ(tree.best(), BestPointTree::kNone);
    tree.set(3, 1.0);
    tree.clear(3);
    EXPECT_EQ(tree.best(), BestPointTree::kNone);
}

TEST(BestPointTree, EqualKeysGoToTheHigherIndex)
{
    BestPointTree tree(7);
    tree.set(2, 4.0);
    tree.set(6, 4.0);
    tree.set(4, 4.0);
    EXPECT_EQ(tree.best(), 6u);
    tree.clear(6);
    EXPECT_EQ(tree.best(), 4u);
    tree.set(0, 4.5);
    EXPECT_EQ(tree.best(), 0u);
}

// Random sets, raises, lowerings and clears (keys drawn from a few values,
// so ties are common) always agree with a scan.
TEST(BestPointTree, AgreesWithAScanThroughRandomChanges)
{
    // Up to kMostScannedPoints the keys are scanned; 1500 and 5000 points
    // keep the tree over blocks.
    for (uint32_t n : {1u, 2u, 13u, 64u, 300u, BestPointTree::kMostScannedPoints, 1500u, 5000u}) {
        support::Random random(n);
        BestPointTree tree(n);
        std::vector<double> key(n, 0.0);
        std::vector<bool> held(n, false);
        for (int step = 0; step < 2000; ++step) {
            const uint32_t i = static_cast<uint32_t>(random.integer(0, static_cast<int>(n) - 1));
            if (random.uniform(0.0, 1.0) < 0.3) {
                tree.clear(i);
                held[i] = false;
            } else {
                key[i] = random.integer(0, 5);
                held[i] = true;
                tree.set(i, key[i]);
            }
            ASSERT_EQ(tree.best(), bestByScan(key, held)) << "n " << n << " step " << step;
        }
    }
}

// With ranks given, equal keys go to the higher rank, not the higher index:
// random changes (few distinct keys, so ties are common) agree with a scan
// under a shuffled ranking.
TEST(BestPointTree, EqualKeysGoToTheHigherRankWhenRanked)
{
    for (uint32_t n : {1u, 5u, 64u, 301u, 4099u}) {
        support::Random random(100 + n);
        const std::vector<uint32_t> ranks = shuffledRanks(n, random);
        BestPointTree tree(n, ranks.data());
        std::vector<double> key(n, 0.0);
        std::vector<bool> held(n, false);
        for (int step = 0; step < 2000; ++step) {
            const uint32_t i = static_cast<uint32_t>(random.integer(0, static_cast<int>(n) - 1));
            if (random.uniform(0.0, 1.0) < 0.3) {
                tree.clear(i);
                held[i] = false;
            } else {
                key[i] = random.integer(0, 3);
                held[i] = true;
                tree.set(i, key[i]);
            }
            ASSERT_EQ(tree.best(), bestByScan(key, held, &ranks)) << "n " << n << " step " << step;
        }
    }
}

// Scanned keys (few points ranked by index) and the tree (the same points
// with their indices given as ranks) choose alike through random changes,
// also once keys that are not numbers, infinities and signed zeros come in
// (the scan then gives way to the tree, which is position-dependent with
// such keys), with the vector scan and without it.
TEST(BestPointTree, ScannedKeysChooseAsTheTreeDoes)
{
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity(), 0.0, -0.0};
    for (bool vector : {true, false}) {
        convex_hull::vectorLeafTestsEnabled = vector;
        for (uint32_t n : {1u, 3u, 4u, 5u, 31u, 512u}) {
            for (int withNaN = 0; withNaN < 2; ++withNaN) {
                support::Random random(7 * n + static_cast<uint32_t>(withNaN));
                std::vector<uint32_t> ranks(n);
                for (uint32_t i = 0; i < n; ++i)
                    ranks[i] = i;
                BestPointTree scanned(n), tree(n, ranks.data());
                for (int step = 0; step < 1500; ++step) {
                    const uint32_t i = static_cast<uint32_t>(random.integer(0, static_cast<int>(n) - 1));
                    const double draw = random.uniform(0.0, 1.0);
                    if (draw < 0.3) {
                        scanned.clear(i);
                        tree.clear(i);
                    } else {
                        double key = random.integer(-2, 2);
                        if (draw > 0.9) {
                            const int pick = random.integer(withNaN != 0 ? 0 : 1, 4);
                            key = specials[pick];
                        }
                        scanned.set(i, key);
                        tree.set(i, key);
                    }
                    ASSERT_EQ(scanned.best(), tree.best()) << "n " << n << " step " << step << " vector " << vector;
                }
            }
        }
    }
    convex_hull::vectorLeafTestsEnabled = true;
}

// The points kept in blocks choose as a tournament over all points does,
// through random changes with few distinct keys, with infinities and
// signed zeros, and once a key that is not a number comes in (the blocks
// then give way to the tree over points), with the vector scan and
// without it.
TEST(BestPointTree, BlocksChooseAsATournamentOverThePoints)
{
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity(), 0.0, -0.0};
    for (bool vector : {true, false}) {
        convex_hull::vectorLeafTestsEnabled = vector;
        for (uint32_t n : {1u, 16u, 17u, 32u, 33u, 100u, BestPointTree::kMostScannedPoints + 1, 3000u}) {
            for (int withNaN = 0; withNaN < 2; ++withNaN) {
                support::Random random(11 * n + static_cast<uint32_t>(withNaN));
                const std::vector<uint32_t> ranks = shuffledRanks(n, random);
                BestPointTree tree(n, ranks.data());
                std::vector<double> key(n, 0.0);
                std::vector<bool> held(n, false);
                for (int step = 0; step < 1500; ++step) {
                    // A few changes between questions, as a step of the
                    // hull makes.
                    const int changes = random.integer(1, 6);
                    for (int c = 0; c < changes; ++c) {
                        const uint32_t i = static_cast<uint32_t>(random.integer(0, static_cast<int>(n) - 1));
                        const double draw = random.uniform(0.0, 1.0);
                        if (draw < 0.3) {
                            tree.clear(i);
                            held[i] = false;
                            continue;
                        }
                        key[i] = random.integer(-2, 2);
                        // Rarely a key that is not a number: the tree
                        // over points then decides every later step.
                        if (draw > 0.9)
                            key[i] = specials[random.integer(withNaN != 0 && draw > 0.995 ? 0 : 1, 4)];
                        held[i] = true;
                        tree.set(i, key[i]);
                    }
                    ASSERT_EQ(tree.best(), bestByTournament(key, held, ranks))
                        << "n " << n << " step " << step << " vector " << vector;
                }
            }
        }
    }
    convex_hull::vectorLeafTestsEnabled = true;
}
