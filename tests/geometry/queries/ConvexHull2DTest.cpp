/*
 * Computes planar convex hulls as lists of point indices and compares them with a simple
 * gift-wrapping reference and with small worked sets. Hull entries are compared mostly as sets,
 * because the starting corner is not fixed; the direction is checked apart, through a signed area.
 * A list may end by repeating its first entry, so a helper strips that before loops are compared.
 * Later tests take the steps singly: the monotone chain, the point order, and the projection and
 * sort.
 */
#include "geometry/queries/ConvexHull2D.h"

#include <gtest/gtest.h>

#include "support/TestMath.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector2;
using Mgc::MgcVector3;

namespace {

// Holds the returned count and a copy of the index list, which stays empty when there is no hull.
struct Hull {
    unsigned count = 0;
    std::vector<int> entries;
};

// The hull call allocates the index array and leaves it to the caller, so it is copied and
// released here. Without a hull the pointer is still null, and delete[] on null does nothing.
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
    // The leftmost point, lowest on a tie, is sure to be a corner, so the walk can start there and
    // end on coming back to it.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (p[i].x < p[start].x || (p[i].x == p[start].x && p[i].y < p[start].y))
            start = i;
    std::set<int> hull;
    int current = start;
    do {
        hull.insert(current);
        int next = (current + 1) % n;
        // After this pass no point lies to the right of the step from current to next, so the walk
        // goes counter-clockwise. On a tie the farther point wins, which drops points in the
        // middle of an edge: from (0, 0), (2, 0) replaces (1, 0). The current point itself has
        // zero length and is not picked.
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
    // Half the sum of the cross products of successive corners is the polygon's area vector. The
    // loop closes through the modulo, so the result does not depend on where the origin lies.
    MgcVector3 sum;
    for (size_t i = 0; i < loop.size(); ++i)
        sum += points[loop[i]].Cross(points[loop[(i + 1) % loop.size()]]);
    return 0.5 * sum.Dot(normal);
}

// A list with a single entry is left alone, since its front and back are the same element.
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
        // Draws closer than 0.1 to an accepted point are thrown away (1e-2 is the squared
        // distance). Near-coincident points may be merged by the hull, while the reference keeps
        // them apart, so they would make the two disagree.
        while (static_cast<int>(flat.size()) < n) {
            MgcVector2 q(rng.uniform(-10, 10), rng.uniform(-10, 10));
            bool close = false;
            for (const MgcVector2& f : flat)
                close = close || (f - q).SquaredLength() < 1e-2;
            if (!close)
                flat.push_back(q);
        }
        MgcMatrix3 frame = rng.rotation();
        // The flat points are placed in a tilted plane in their original order, so an index means
        // the same point in the reference and in the hull.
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
        // A set hides repeats, so the sizes are compared to show that no corner is listed twice.
        EXPECT_EQ(loop.size(), got.size()) << "trial " << trial;
        // The list closes with its first entry just when some input is not a corner, as it holds
        // no more entries than there are inputs. Four corners among five points give five entries;
        // four among four give four.
        EXPECT_EQ(h.entries.size() > expected.size(), expected.size() < points.size())
            << "closing repeat only with room";
        // the hull runs clockwise about the normal
        EXPECT_LT(signedAreaAbout(points, loop, normal), 0.0) << "trial " << trial;
    }
}

TEST(ConvexHull2D, SquareInAnyOrderHasFourEntriesAndRunsClockwiseAboutTheNormal)
{
    // The order zigzags across the diagonals, so returning the input unchanged would not give a
    // valid boundary. All four points are corners, which leaves no room for a closing repeat.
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
    // Four corners and the closing repeat make five; the centre, index 2, is not among them.
    ASSERT_EQ(h.count, 5u);
    EXPECT_EQ(h.entries.front(), h.entries.back());
    EXPECT_EQ(std::count(h.entries.begin(), h.entries.end(), 2), 0);
}

TEST(ConvexHull2D, CollinearPointsGiveTheTwoExtremes)
{
    std::vector<MgcVector3> points = {MgcVector3(1, 1, 0), MgcVector3(3, 3, 0), MgcVector3(0, 0, 0),
                                      MgcVector3(2, 2, 0)};
    Hull h = hullOf(points, MgcVector3::UNIT_Z);
    // The hull of points on a line runs out to one extreme and back: entries for (0, 0) and (3,
    // 3), then the first again. With just two inputs, as below, there is no room for the return
    // entry.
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
    // In the first set (2, 0, 0) appears at 1 and at 3, and the hull must name 1. The repeated and
    // the inner point leave room for the closing entry, so each list ends as it began.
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
    // For corner 0, the first shift moves x inward and y outward, the last does the reverse, and
    // the middle one is the exact corner.
    const double shift[3][2] = {{1e-4, -1e-4}, {0, 0}, {-1e-4, 1e-4}};
    std::vector<MgcVector3> points;
    std::vector<std::vector<int>> copies(4);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 4; ++k) {
            // Each round visits the four corners once but starts one further on, so copies of a
            // corner are separated by other points. The shift index moves with both round and
            // corner: corner 0 starts with the first shift, corner 1 with the second, and over
            // three rounds each corner receives all three.
            const int c = (k + round) % 4;
            const double sx = shift[(round + c) % 3][0], sy = shift[(round + c) % 3][1];
            copies[c].push_back(static_cast<int>(points.size()));
            // The signs are mirrored on the right and the top sides, so a given shift points
            // inward or outward in the same way at each corner.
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
    // The loop above shows that nothing but an earliest copy is listed; this equality adds that no
    // corner is missing.
    EXPECT_EQ(std::set<int>(loop.begin(), loop.end()), earliest);
}

TEST(ConvexHull2D, PointsAllWithinToleranceOfTheirSuccessorsGiveNoHull)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(0.001, 0, 0), MgcVector3(0.002, 0.001, 0)};
    // The pointer starts at a local so that any write to it would show. With no hull there is
    // nothing allocated, and the caller must not release what the pointer holds.
    int sentinel = 0;
    int* indices = &sentinel;
    // Successive points are 0.001 and about 0.0014 apart, which counts as coincident, so too few
    // distinct points remain.
    EXPECT_EQ(convexHull2D(points.data(), 3, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, &sentinel);
    EXPECT_EQ(convexHull2D(points.data(), 1, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(convexHull2D(points.data(), 0, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, &sentinel);
}

TEST(ConvexHull2D, NonFinitePointsGiveNoHull)
{
    // NaN compares false with every number, so it has no place in a sorted order; the whole set is
    // refused rather than the one point dropped.
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, NAN, 0)};
    int* indices = nullptr;
    EXPECT_EQ(convexHull2D(points.data(), 3, MgcVector3::UNIT_Z, &indices), 0u);
    EXPECT_EQ(indices, nullptr);
}

TEST(MonotoneChain, PointAndIndexFormsAgreeAndVerticalSetsGiveThreeEntries)
{
    // The chain expects its input already sorted by x, then y, as this list is.
    std::vector<MgcVector2> sorted = {MgcVector2(0, 0), MgcVector2(0, 1), MgcVector2(1, -1), MgcVector2(1, 0.5),
                                      MgcVector2(2, 0), MgcVector2(3, 0), MgcVector2(3, 2)};
    std::vector<int> indices(sorted.size());
    // The closing entry can make a hull one longer than its input, hence the extra slot.
    std::vector<MgcVector2> hull(sorted.size() + 1);
    int n = monotoneChainHullIndices(sorted.data(), static_cast<int>(sorted.size()), indices.data());
    int m = monotoneChainHull(sorted.data(), static_cast<int>(sorted.size()), hull.data());
    ASSERT_EQ(n, m);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(hull[i], sorted[indices[i]]);
    // starts at the least point and runs counter-clockwise, closing at 0
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[n - 1], 0);
    // Points 3 and 4 are inside: at x = 2 the lower edge from (1, -1) to (3, 0) is at y = -0.5,
    // below (2, 0).
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + n), (std::vector<int>{0, 2, 5, 6, 1, 0}));

    const MgcVector2 vertical[3] = {MgcVector2(1, 0), MgcVector2(1, 1), MgcVector2(1, 2)};
    int out[3];
    ASSERT_EQ(monotoneChainHullIndices(vertical, 3, out), 3);
    // With equal x the sort puts the lowest point first and the highest last; the middle one is
    // dropped and the list returns to 0.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
    const MgcVector2 same[2] = {MgcVector2(1, 0), MgcVector2(1, 0)};
    EXPECT_EQ(monotoneChainHullIndices(same, 2, out), 2);
}

TEST(MonotoneChain, ComparatorOrdersByXThenY)
{
    // The larger x decides even against a much larger y; y matters just when the x values are
    // equal.
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 0), MgcVector2(0, 5)), 1);
    EXPECT_EQ(comparePoint2D(MgcVector2(0, 5), MgcVector2(1, 0)), -1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 2), MgcVector2(1, 3)), -1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 3), MgcVector2(1, 2)), 1);
    EXPECT_EQ(comparePoint2D(MgcVector2(1, 3), MgcVector2(1, 3)), 0);
}

namespace {

// Corners of a polygon in boundary order in the plane z = 0: `teeth` spikes
// of the given depth around a circle of radius 10 (no spikes: a regular
// polygon). Snapped, the corners lie on a grid of 1/32 and a first corner
// half a unit to the left of the next is put in front, so that the
// projection frame is the x axis and many corners share an x (ties in the
// sort).
std::vector<MgcVector3> toothedPolygon(int corners, int teeth, double depth, bool snapped)
{
    std::vector<MgcVector3> points;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * pi * i / corners;
        // Integer division cuts the boundary into as many sectors as there are teeth, and odd
        // corners in odd sectors are pulled inward. With 64 corners, 4 teeth and depth 3 a sector
        // has 16 corners, so corners 17, 19 and so on up to 31 get radius 7.
        const double r = teeth > 0 && (i * teeth / corners) % 2 == 1 && i % 2 == 1 ? 10.0 - depth : 10.0;
        double x = r * std::cos(angle);
        double y = r * std::sin(angle);
        if (snapped) {
            // Multiples of 1/32 at this size are exact in binary, so equal coordinates compare as
            // truly equal.
            x = std::round(x * 32.0) / 32.0;
            y = std::round(y * 32.0) / 32.0;
        }
        points.emplace_back(x, y, 0.0);
    }
    // The first corner is (10, 0), so (9.5, 0) goes before it, inside the outline. It shifts the
    // other indices by one and makes 40 corners into 41 points.
    if (snapped)
        points.insert(points.begin(), MgcVector3(points[0].x - 0.5, points[0].y, 0.0));
    return points;
}

}  // namespace

TEST(ConvexHull2D, PolygonsOfFewAndManyRunsAreSortedWholeAndHulledAsTheReference)
{
    // The sort takes a polygon's corners as runs that rise and fall along
    // the projection axis: a convex polygon has two, a toothed one many
    // (past a bound they are sorted by comparison instead).
    struct Case {
        int corners;
        int teeth;
        double depth;
        bool snapped;
    };
    // The rows mix plain and toothed outlines, with and without ties in x. At 200 corners and 100
    // teeth a sector is two corners long, so every fourth corner dips inward.
    const Case cases[] = {{40, 0, 0.0, false}, {40, 0, 0.0, true},   {64, 4, 3.0, false},  {64, 8, 2.0, true},
                          {90, 30, 4.0, false}, {200, 100, 1.0, true}, {17, 0, 0.0, false}, {300, 12, 5.0, false}};
    const MgcVector3 normal(0.0, 0.0, 1.0);
    for (const Case& c : cases) {
        const std::vector<MgcVector3> points = toothedPolygon(c.corners, c.teeth, c.depth, c.snapped);
        const unsigned count = static_cast<unsigned>(points.size());
        ProjectedPoints2D sorted;
        ASSERT_TRUE(projectAndSort2D(points.data(), count, normal, sorted));
        ASSERT_EQ(sorted.projected.size(), count);
        ASSERT_EQ(sorted.inputs.size(), count);
        // Every input once, each with its own projection, in sort order.
        std::vector<int> seen(count, 0);
        for (unsigned i = 0; i < count; ++i) {
            ++seen[sorted.inputs[i]];
            // Equal neighbours are allowed, since two inputs may share a projection.
            if (i > 0) {
                EXPECT_LE(comparePoint2D(sorted.projected[i - 1], sorted.projected[i]), 0)
                    << c.corners << " corners, " << c.teeth << " teeth, place " << i;
            }
        }
        // If each of the count slots was hit once, the sorted list is a permutation of the input
        // with nothing lost or doubled.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(count));
        // The frame is rebuilt from the edge that the start function names. With the normal along
        // +z and U along x, V is (0, -1, 0), so the frame is mirrored as seen from the normal's
        // tip: a counter-clockwise loop in these coordinates runs clockwise about the normal, the
        // direction the earlier tests require.
        const unsigned first = hullFrameStart(points.data(), count);
        MgcVector3 U = points[first + 1] - points[first];
        U.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        const MgcVector3 V = U.Cross(normal);
        for (unsigned i = 0; i < count; ++i) {
            const MgcVector3& p = points[sorted.inputs[i]];
            // Exact equality means the frame here has to be built by the same operations as in the
            // tested code; a rearranged formula could differ in the last bit.
            EXPECT_EQ(sorted.projected[i].x, p.Dot(U));
            EXPECT_EQ(sorted.projected[i].y, p.Dot(V));
        }
        // The hull is the reference's on the same projections.
        std::vector<MgcVector2> flat(count);
        // These stay in input order, unlike the sorted projections, so the reference returns input
        // indices that can be compared with the hull's.
        for (unsigned i = 0; i < count; ++i)
            flat[i] = MgcVector2(points[i].Dot(U), points[i].Dot(V));
        const Hull h = hullOf(points, normal);
        const std::vector<int> loop = withoutClosingRepeat(h.entries);
        EXPECT_EQ(std::set<int>(loop.begin(), loop.end()), referenceHull(flat))
            << c.corners << " corners, " << c.teeth << " teeth";
    }
}
