// The seed order of the shatter road: nearest first, equal distances in
// their input order (the order the C library's stable sort gave them).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "src/shatter/VoronoiCells.h"

namespace {

using Mgc::MgcVector3;

std::vector<MgcVector3> stableByDistance(std::vector<MgcVector3> points, const MgcVector3& centre)
{
    std::stable_sort(points.begin(), points.end(), [&](const MgcVector3& a, const MgcVector3& b) {
        return (a - centre).SquaredLength() < (b - centre).SquaredLength();
    });
    return points;
}

void expectSame(const std::vector<MgcVector3>& got, const std::vector<MgcVector3>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "at " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "at " << i;
        EXPECT_EQ(got[i].z, want[i].z) << "at " << i;
    }
}

TEST(SortByDistanceTo, EqualDistancesKeepTheirInputOrder)
{
    // Rings of points at one distance each, listed in mixed order.
    std::vector<MgcVector3> points = {{2, 0, 0},  {0, 1, 0},  {0, 0, -2}, {-1, 0, 0}, {0, 0, 0},
                                      {0, -2, 0}, {0, 0, 1},  {1, 0, 0},  {0, 2, 0},  {0, -1, 0},
                                      {-2, 0, 0}, {0, 0, -1}, {0, 0, 2},  {3, 0, 0},  {0, 0, 0}};
    const std::vector<MgcVector3> want = stableByDistance(points, MgcVector3(0, 0, 0));
    sortByDistanceTo(points.data(), static_cast<unsigned int>(points.size()), MgcVector3(0, 0, 0));
    expectSame(points, want);
    EXPECT_EQ(points.front().x, 0.0);
    EXPECT_EQ(points.back().x, 3.0);
}

TEST(SortByDistanceTo, RanksZeroTinyHugeAndInfiniteDistances)
{
    // Negative zeros, distances whose squares are subnormal or zero, ones
    // whose squares overflow to infinity, and ties among each.
    const double tiny = 1e-160, huge = 1e160;
    std::vector<MgcVector3> points = {{huge, 0, 0},  {-0.0, 0, 0}, {tiny, 0, 0},  {0, -huge, 0}, {1e-200, 0, 0},
                                      {0, 0, -tiny}, {0, -0.0, 0}, {2.0, 0, 0},   {0, 0, 1e300}, {-1e-200, 0, 0},
                                      {0, 2.0, 0},   {0, 0, -0.0}, {1e-300, 0, 0}};
    const std::vector<MgcVector3> want = stableByDistance(points, MgcVector3(0, 0, 0));
    sortByDistanceTo(points.data(), static_cast<unsigned int>(points.size()), MgcVector3(0, 0, 0));
    expectSame(points, want);
    EXPECT_EQ(points.back().z, 1e300);
}

TEST(SortByDistanceTo, SortsAboutAnyCentreAgainAndAgain)
{
    // A grid (many equal distances) sorted about each of its points in turn,
    // each time from the previous order, as the road sorts every cell's seeds.
    std::vector<MgcVector3> grid;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                grid.emplace_back(0.25 * i, 0.5 * j, 0.5 * k);
    std::vector<MgcVector3> order = grid;
    for (const MgcVector3& centre : grid) {
        const std::vector<MgcVector3> want = stableByDistance(order, centre);
        sortByDistanceTo(order.data(), static_cast<unsigned int>(order.size()), centre);
        expectSame(order, want);
        EXPECT_EQ((order.front() - centre).SquaredLength(), 0.0);
    }
}

}  // namespace
