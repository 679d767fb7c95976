// The seed order of the shatter road: nearest first, equal distances in
// their input order (the order the C library's stable sort gave them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "src/shatter/VoronoiCells.h"
#include "support/DFmeshFields.h"
#include "support/SoupSolid.h"
#include "support/TestMeshes.h"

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

TEST(SortByDistanceTo, RanksDistancesThatDifferOnlyInTheirLastBits)
{
    // Hundreds of points whose squared distances share their leading bits
    // and differ a few units in the last place, many of them equal, listed
    // in a shuffled order; and the same among points spread far and near.
    std::mt19937 random(11);
    std::vector<MgcVector3> close;
    for (int i = 0; i < 300; ++i) {
        double x = 1.0;
        for (int step = static_cast<int>(random() % 6); step > 0; --step)
            x = std::nextafter(x, 2.0);
        close.emplace_back(random() % 2 == 0 ? x : -x, 0.0, 0.0);
    }
    std::vector<MgcVector3> spread;
    std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
    for (int i = 0; i < 250; ++i) {
        spread.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        if (i % 5 == 0)
            spread.push_back(-spread.back());  // an equal distance
    }
    std::shuffle(spread.begin(), spread.end(), random);
    for (std::vector<MgcVector3>* points : {&close, &spread}) {
        const std::vector<MgcVector3> want = stableByDistance(*points, MgcVector3(0, 0, 0));
        sortByDistanceTo(points->data(), static_cast<unsigned int>(points->size()), MgcVector3(0, 0, 0));
        expectSame(*points, want);
    }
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

// The cell loop taking every plane on its own: skipped when its normal is
// too short, passed over when planeMissesCell says so, cut otherwise.
bool cutPlaneByPlane(ZYK_DFmesh* cell, const MgcVector3* order, unsigned int count, VoronoiCellCounts& counts,
                     bool byPieces = false)
{
    const MgcVector3& seed = order[0];
    CellReach reach = reachOfCell(*cell, seed, byPieces);
    bool passedOver = false;
    for (unsigned int i = 1; i < count; ++i) {
        const MgcVector3 normal = seed - order[i];
        if (bisectorSkipped(normal, &counts))
            continue;
        const MgcVector3 midpoint = (seed + order[i]) * 0.5;
        if (planeMissesCell(*cell, reach, seed, order[i], normal, midpoint)) {
            passedOver = true;
            ++counts.unreached;
            continue;
        }
        if (passedOver) {
            markKeptWhole(*cell);
            passedOver = false;
        }
        const int result = cutMeshByPlane(cell, normal, midpoint, byPieces);
        ++counts.cuts;
        if (result == kCutKeptWhole)
            ++counts.unchanged;
        if (result < 0)
            return false;
        if (result != kCutKeptWhole)
            reach = reachOfCell(*cell, seed, byPieces);
    }
    if (passedOver)
        markKeptWhole(*cell);
    return true;
}

}  // namespace

TEST(VoronoiCellPlanes, CellsEqualThoseCutPlaneByPlaneInAnySeedOrder)
{
    // Seeds in and around the pebble, a far ring of large coordinates, and
    // pairs at one distance from a seed with different coordinate sizes.
    std::mt19937 random(31);
    std::uniform_real_distribution<double> along(-1.5, 1.5);
    std::vector<MgcVector3> seeds;
    for (int i = 0; i < 24; ++i) {
        const double x = along(random), y = along(random), z = along(random);
        seeds.emplace_back(x, y, z);
    }
    for (int i = 0; i < 6; ++i)
        seeds.emplace_back(1e6 * (i % 2 == 0 ? 1.0 : -1.0), 1e5 * i, 3.0);
    seeds.emplace_back(0.9, 0.0, 0.0);
    seeds.emplace_back(4.9, 0.0, 0.0);
    seeds.emplace_back(-3.1, 0.0, 0.0);
    seeds.push_back(seeds[3]);  // a repeated seed: its plane is skipped
    const unsigned count = static_cast<unsigned>(seeds.size());
    const support::DFMeshPtr source = support::dfMeshOf(support::solidOf(organic::pebble(16, 12)), 1);
    std::vector<std::string> orders = {"nearest first", "farthest first", "shuffled"};
    for (const std::string& name : orders) {
        VoronoiCellCounts counts, reference;
        unsigned made = 0;
        for (unsigned k = 0; k < count; k += 3) {
            std::vector<MgcVector3> order = seeds;
            sortByDistanceTo(order.data(), count, seeds[k]);
            if (name == "farthest first")
                std::reverse(order.begin() + 1, order.end());
            else if (name == "shuffled")
                std::shuffle(order.begin() + 1, order.end(), random);
            support::DFMeshPtr cell(copyDFMesh(source.get()));
            support::DFMeshPtr want(copyDFMesh(source.get()));
            const bool got = cutVoronoiCell(cell.get(), order.data(), count, false, &counts);
            ASSERT_EQ(got, cutPlaneByPlane(want.get(), order.data(), count, reference)) << name << " cell " << k;
            if (got) {
                ++made;
                ASSERT_EQ(support::meshFieldDifference(*cell, *want), "") << name << " cell " << k;
            }
        }
        EXPECT_GT(made, 4u) << name;
        EXPECT_GT(reference.unreached, 0u) << name;
        EXPECT_EQ(counts.cuts, reference.cuts) << name;
        EXPECT_EQ(counts.unchanged, reference.unchanged) << name;
        EXPECT_EQ(counts.skipped, reference.skipped) << name;
        EXPECT_EQ(counts.unreached, reference.unreached) << name;
    }
}

// Seeds so far or so odd that their planes cannot be judged by distance: an
// infinite coordinate, a difference whose square overflows, a coordinate
// that is not a number, and zeros of either sign. Whole and part by part
// (where the cell's reach tells nothing and every plane is cut), each cell
// and every count equal those of the plane-by-plane loop.
TEST(VoronoiCellPlanes, FarAndNonFiniteSeedsGiveThePlaneByPlaneCells)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<MgcVector3>> orders = {
        {{0.1, 0.2, 0.3}, {0.6, 0.2, 0.3}, {inf, 0.0, 0.0}},
        {{0.1, 0.2, 0.3}, {0.6, 0.2, 0.3}, {1e160, 0.0, 0.0}},
        {{0.1, 0.2, 0.3}, {0.6, 0.2, 0.3}, {5.0, 0.0, 0.0}, {1e160, 0.0, 0.0}, {0.3, -inf, 0.0}, {0.2, 0.7, 0.3}},
        {{-0.0, -0.0, -0.0}, {0.6, -0.0, 0.0}, {5.0, -0.0, 0.0}, {nan, 0.0, 0.0}, {7.0, 0.0, 0.0}, {-9.0, 0.0, 0.0}},
        {{0.1, 0.2, 0.3}, {0.6, 0.2, 0.3}, {5.0, 0.0, 0.0}, {6.0, 0.0, 0.0}, {-0.0, 40.0, -0.0}, {1e100, 0.0, 0.0}},
    };
    for (bool byPieces : {false, true}) {
        for (std::size_t k = 0; k < orders.size(); ++k) {
            const std::vector<MgcVector3>& order = orders[k];
            const unsigned count = static_cast<unsigned>(order.size());
            const support::DFMeshPtr cell = support::dfMeshOf(support::unitCube(), 1);
            const support::DFMeshPtr want = support::dfMeshOf(support::unitCube(), 1);
            VoronoiCellCounts counts, reference;
            const bool got = cutVoronoiCell(cell.get(), order.data(), count, byPieces, &counts);
            ASSERT_EQ(got, cutPlaneByPlane(want.get(), order.data(), count, reference, byPieces))
                << "order " << k << ", part by part " << byPieces;
            if (got) {
                EXPECT_EQ(support::meshFieldDifference(*cell, *want), "")
                    << "order " << k << ", part by part " << byPieces;
            }
            EXPECT_EQ(counts.cuts, reference.cuts) << "order " << k << ", part by part " << byPieces;
            EXPECT_EQ(counts.unchanged, reference.unchanged) << "order " << k << ", part by part " << byPieces;
            EXPECT_EQ(counts.skipped, reference.skipped) << "order " << k << ", part by part " << byPieces;
            EXPECT_EQ(counts.unreached, reference.unreached) << "order " << k << ", part by part " << byPieces;
        }
    }
}
