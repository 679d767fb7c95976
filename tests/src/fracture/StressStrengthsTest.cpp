// The strength rules of a fracture body's joints, as tables.
#include "src/fracture/StressStrengths.h"

#include <gtest/gtest.h>

#include <cmath>

// Tens are cut toward zero and the result stays within 0 to 100. 39 gives 30, 150 is held at 100,
// and -15 gives 0 and not -10.
TEST(StressStrengths, RandomThresholdCountsInWholeTensFromZeroToHundred)
{
    const struct {
        int value;
        int percent;
    } cases[] = {{0, 0}, {9, 0}, {10, 10}, {39, 30}, {99, 90}, {100, 100}, {150, 100}, {-5, 0}, {-15, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(randomPercentOf(c.value), c.percent) << c.value;
}

TEST(StressStrengths, TheTreeLevelIsDepthTimesPercentTruncated)
{
    // The product is cut, not rounded: 9 levels at 90 percent make 8.1 and give 8, and 3 at 10
    // percent make 0.3 and give 0. Only 100 percent reaches the full depth.
    const struct {
        unsigned depth;
        int percent;
        unsigned level;
    } cases[] = {{6, 40, 2}, {6, 0, 0}, {0, 100, 0}, {5, 100, 5}, {7, 30, 2}, {9, 90, 8}, {3, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(treeGroupLevel(c.depth, c.percent), c.level) << c.depth << " x " << c.percent;
}

TEST(StressStrengths, ANewThresholdGivesGroupsAllAndNeighboursATenth)
{
    // The second argument wins: once it is true the strength is 0, whatever the third says.
    // Otherwise the third chooses between all of the threshold and a tenth.
    EXPECT_EQ(strengthForThreshold(50.0, false, true), 50.0);
    EXPECT_EQ(strengthForThreshold(50.0, false, false), 50.0 * 0.1);
    EXPECT_EQ(strengthForThreshold(50.0, true, true), 0.0);
    EXPECT_EQ(strengthForThreshold(50.0, true, false), 0.0);
}

TEST(StressStrengths, TheRandomPassCutsSubtreeBoundariesAndUsesTheFloatTenth)
{
    // This is the single-precision 0.1 widened to double, so 50 becomes about 5.00000007 and not
    // 5. The comparisons are exact, so the plain 0.1 would fail here.
    const double floatTenth = 0.10000000149011612;
    const struct {
        const char* name;
        bool staticEnd, sameSubtree, sameGroup;
        double strength;
    } cases[] = {
        {"different subtree, same group", false, false, true, 0.0},
        {"different subtree, other group", false, false, false, 0.0},
        {"same subtree, same group", false, true, true, 50.0},
        {"same subtree, other group", false, true, false, 50.0 * floatTenth},
        {"static end", true, true, true, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strengthForTreeGroups(50.0, c.staticEnd, c.sameSubtree, c.sameGroup), c.strength) << c.name;
    // Proves that the two tenths really differ for 50; otherwise the table could not tell which
    // one the rule uses.
    EXPECT_NE(50.0 * floatTenth, 50.0 * 0.1);
}

TEST(StressStrengths, MassFactorIsTheClampedFourthRootOfTheMassRatio)
{
    // The fourth root of 0.0625 is 0.5. That of 0.001 is about 0.178, below the limit of 0.3, so
    // the factor drops to 0. A ratio of 2 is held at 1.
    const struct {
        double ratio;
        double factor;
    } cases[] = {{0.0625, 0.5}, {0.001, 0.0}, {2.0, 1.0}, {1.0, 1.0}, {0.0081, 0.3}, {0.5, std::sqrt(std::sqrt(0.5))}};
    // Scaling both masses by 8, a power of two, leaves the ratio exact, so the limit case 0.0081
    // is not disturbed by rounding.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(massStrengthFactor(c.ratio * 8.0, 8.0), c.factor) << c.ratio;
    // Just below 0.3 the joint loses all strength.
    EXPECT_EQ(massStrengthFactor(0.0080, 1.0), 0.0);
    // A zero second mass has no ratio; the expected factor is then full strength.
    EXPECT_EQ(massStrengthFactor(1.0, 0.0), 1.0);
}
