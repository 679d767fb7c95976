#include "geometry/queries/ConvexHull2D.h"

#include <gtest/gtest.h>

#include "support/TestMath.h"
#include <algorithm>
#include <set>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector2;
using Mgc::MgcVector3;

namespace {

struct Hull {
    unsigned count = 0;
    std::vector<int> entries;
};

Hull hullOf(const std::vector<MgcVector3>& points, const MgcVector3& normal)
{
    int* indices = nullptr;
    Hull h;
    h.count = convexHull2D(points.data(), static_cast<unsigned>(points.size()), normal, &indices);
    if (h.count > 0)
        h.entries.assign(indices, indices + h.count);
    delete[] indices;
    return h;
}

// Reference hull vertices (strict corners only) by gift wrapping on 2D points.
std::set<int> referenceHull(const std::vector<MgcVector2>& p)
{
    int n = static_cast<int>(p.size());
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (p[i].x < p[start].x || (p[i].x == p[start].x && p[i].y < p[start].y))
            start = i;
    std::set<int> hull;
    int current = start;
    do {
        hull.insert(current);
        int next = (current + 1) % n;
        for (int i = 0; i < n; ++i) {
            MgcVector2 a = p[next] - p[current], b = p[i] - p[current];
            double cross = a.x * b.y - a.y * b.x;
            // i lies right of current->next, or on that line but farther
            if (cross < 0.0 || (cross == 0.0 && b.SquaredLength() > a.SquaredLength()))
                next = i;
        }
        current = next;
    } while (current != start && hull.size() <= p.size());
    return hull;
}

// Signed area of the hull polygon about the normal (positive when
// counter-clockwise seen from the normal's tip).
double signedAreaAbout(const std::vector<MgcVector3>& points, const std::vector<int>& loop, const MgcVector3& normal)
{
    MgcVector3 sum;
    for (size_t i = 0; i < loop.size(); ++i)
        sum += points[loop[i]].Cross(points[loop[(i + 1) % loop.size()]]);
    return 0.5 * sum.Dot(normal);
}

std::vector<int> withoutClosingRepeat(std::vector<int> entries)
{
    if (entries.size() > 1 && entries.front() == entries.back())
        entries.pop_back();
    return entries;
}

}  // namespace

TEST(ConvexHull2D, MatchesReferenceOnRandomPlanarSetsInRandomPlanes)
{
    support::Random rng(31);
    for (int trial = 0; trial < 300; ++trial) {
        int n = rng.integer(3, 60);
        std::vector<MgcVector2> flat;
        while (static_cast<int>(flat.size()) < n) {
            MgcVector2 q(rng.uniform(-10, 10), rng.uniform(-10, 10));
            bool close = false;
            for (const MgcVector2& f : flat)
                close = close || (f - q).SquaredLength() < 1e-2;
            if (!close)
                flat.push_back(q);
        }
        MgcMatrix3 frame = rng.rotation();
        MgcVector3 u = frame.GetColumn(0), v = frame.GetColumn(1), normal = frame.GetColumn(2);
        MgcVector3 origin = rng.point(5);
        std::vector<MgcVector3> points;
        for (const MgcVector2& f : flat)
            points.push_back(origin + u * f.x + v * f.y);

        Hull h = hullOf(points, normal);
        std::set<int> expected = referenceHull(flat);
        std::vector<int> loop = withoutClosingRepeat(h.entries);
        std::set<int> got(loop.begin(), loop.end());
        ASSERT_EQ(got, expected) << "trial " << trial;
        EXPECT_EQ(loop.size(), got.size()) << "trial " << trial;
        EXPECT_EQ(h.entries.size() > expected.size(), expected.size() < points.size())
            << "closing repeat only with room";
        // the hull runs clockwise about the normal
        EXPECT_LT(signedAreaAbout(points, loop, normal), 0.0) << "trial " << trial;
    }
}

TEST(ConvexHull2D, SquareInAnyOrderHasFourEntriesAndRunsClockwiseAboutTheNormal)
{
    std::vector<MgcVector3> square = {MgcVector3(0, 0, 0), MgcVector3(1, 1, 0), MgcVector3(1, 0, 0),
                                      MgcVector3(0, 1, 0)};
    Hull h = hullOf(square, MgcVector3::UNIT_Z);
    ASSERT_EQ(h.count, 4u);
    EXPECT_EQ(std::set<int>(h.entries.begin(), h.entries.end()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_LT(signedAreaAbout(square, h.entries, MgcVector3::UNIT_Z), 0.0);
}

TEST(ConvexHull2D, CentreIsLeftOutAndTheListClosesWithItsFirstEntry)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0.5, 0.5, 0),
                                      MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
    Hull h = hullOf(points, MgcVector3::UNIT_Z);
    ASSERT_EQ(h.count, 5u);
    EXPECT_EQ(h.entries.front(), h.entries.back());
    EXPECT_EQ(std::count(h.entries.begin(), h.entries.end(), 2), 0);
}

TEST(ConvexHull2D, CollinearPointsGiveTheTwoExtremes)
{
    std::vector<MgcVector3> points = {MgcVector3(1, 1, 0), MgcVector3(3, 3, 0), MgcVector3(0, 0, 0),
                                      MgcVector3(2, 2, 0)};
    Hull h = hullOf(points, MgcVector3::UNIT_Z);
    ASSERT_EQ(h.count, 3u);
    EXPECT_EQ(h.entries[0], h.entries[2]);
    EXPECT_EQ(std::set<int>(h.entries.begin(), h.entries.end()), (std::set<int>{1, 2}));

    std::vector<MgcVector3> two = {MgcVector3(0, 0, 0), MgcVector3(0, 2, 0)};
    h = hullOf(two, MgcVector3::UNIT_Z);
    ASSERT_EQ(h.count, 2u);
    EXPECT_EQ(std::set<int>(h.entries.begin(), h.entries.end()), (std::set<int>{0, 1}));
}

TEST(ConvexHull2D, RepeatedPointIsListedOnceUnderItsEarlierIndex)
{
    // the repeated point at the right end, at the left end, and in between
    const std::vector<MgcVector3> cases[] = {
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 2, 0), MgcVector3(2, 0, 0), MgcVector3(1, 0.5, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 2, 0), MgcVector3(0, 0, 0), MgcVector3(1, 0.5, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 2, 0), MgcVector3(1, 2, 0), MgcVector3(1, 0.5, 0)},
    };
    for (const std::vector<MgcVector3>& points : cases) {
        Hull h = hullOf(points, MgcVector3::UNIT_Z);
        EXPECT_EQ(h.entries.front(), h.entries.back());
        std::vector<int> loop = withoutClosingRepeat(h.entries);
        EXPECT_EQ(std::set<int>(loop.begin(), loop.end()), (std::set<int>{0, 1, 2}));
        EXPECT_EQ(loop.size(), 3u);
    }
}

TEST(ConvexHull2D, CornerOfNearlyCoincidentPointsIsListedUnderTheEarliestOfThem)
{
    // Each corner of a square is given three times, 1e-4 apart (within the
    // coincidence distance), the copies spread over the input and some
    // earlier copies lying farther out; with interior points in between.
    const double corner[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const double shift[3][2] = {{1e-4, -1e-4}, {0, 0}, {-1e-4, 1e-4}};
    std::vector<MgcVector3> points;
    std::vector<std::vector<int>> copies(4);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 4; ++k) {
            const int c = (k + round) % 4;
            const double sx = shift[(round + c) % 3][0], sy = shift[(round + c) % 3][1];
            copies[c].push_back(static_cast<int>(points.size()));
            points.emplace_back(corner[c][0] + (c == 1 || c == 2 ? -sx : sx), corner[c][1] + (c >= 2 ? -sy : sy), 0);
            points.emplace_back(1.0 + round, 1.5 + 0.5 * k, 0);  // inside
        }
    }
    Hull h = hullOf(points, MgcVector3::UNIT_Z);
    std::vector<int> loop = withoutClosingRepeat(h.entries);
    std::set<int> earliest;
    for (const std::vector<int>& c : copies)
        earliest.insert(*std::min_element(c.begin(), c.end()));
    for (int entry : loop)
        EXPECT_EQ(earliest.count(entry), 1u) << entry;
    EXPECT_EQ(std::set<int>(loop.begin(), loop.end()), earliest);
}

TEST(ConvexHull2D, PointsAllWithinToleranceOfTheirSuccessorsGiveNoHull)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(0.001, 0, 0), MgcVector3(0.002, 0.001, 0)};
    int sentinel = 0;
    int* indices = &sentinel;
    EXPECT_EQ(convexHull2D(points.data(), 3, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, &sentinel);
    EXPECT_EQ(convexHull2D(points.data(), 1, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(convexHull2D(points.data(), 0, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, &sentinel);
}

TEST(ConvexHull2D, NonFinitePointsGiveNoHull)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, NAN, 0)};
    int* indices = nullptr;
    EXPECT_EQ(convexHull2D(points.data(), 3, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, nullptr);
}

TEST(MonotoneChain, PointAndIndexFormsAgreeAndVerticalSetsGiveThreeEntries)
{
    std::vector<MgcVector2> sorted = {MgcVector2(0, 0), MgcVector2(0, 1), MgcVector2(1, -1), MgcVector2(1, 0.5),
                                      MgcVector2(2, 0), MgcVector2(3, 0), MgcVector2(3, 2)};
    std::vector<int> indices(sorted.size());
    std::vector<MgcVector2> hull(sorted.size() + 1);
    int n = monotoneChainHullIndices(sorted.data(), static_cast<int>(sorted.size()), indices.data());
    int m = monotoneChainHull(sorted.data(), static_cast<int>(sorted.size()), hull.data());
    ASSERT_EQ(n, m);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(hull[i], sorted[indices[i]]);
    // starts at the least point and runs counter-clockwise, closing at 0
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[n - 1], 0);
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + n), (std::vector<int>{0, 2, 5, 6, 1, 0}));

    const MgcVector2 vertical[3] = {MgcVector2(1, 0), MgcVector2(1, 1), MgcVector2(1, 2)};
    int out[3];
    ASSERT_EQ(monotoneChainHullIndices(vertical, 3, out), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
    const MgcVector2 same[2] = {MgcVector2(1, 0), MgcVector2(1, 0)};
    EXPECT_EQ(monotoneChainHullIndices(same, 2, out), 2);
}

TEST(MonotoneChain, ComparatorOrdersByXThenY)
{
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 0), MgcVector2(0, 5)), 1);
    EXPECT_EQ(comparePoint2D(MgcVector2(0, 5), MgcVector2(1, 0)), -1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 2), MgcVector2(1, 3)), -1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 3), MgcVector2(1, 2)), 1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 3), MgcVector2(1, 3)), 0);
}
