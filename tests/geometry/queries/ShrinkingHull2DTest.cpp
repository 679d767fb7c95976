#include "geometry/queries/ShrinkingHull2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

std::vector<int> freshHull(const std::vector<MgcVector3>& points, const MgcVector3& normal)
{
    int* indices = nullptr;
    const unsigned n = convexHull2D(points.data(), static_cast<unsigned>(points.size()), normal, &indices);
    std::vector<int> entries;
    if (n > 0)
        entries.assign(indices, indices + n);
    delete[] indices;
    return entries;
}

// Points of a small integer grid with repeats and copies within the
// coincidence distance, so that many projections tie exactly (in a frame
// along the grid) or nearly; signed zeros mixed in.
std::vector<MgcVector3> gridLoop(support::Random& rng, int n)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0)};
    while (static_cast<int>(points.size()) < n) {
        const int kind = rng.integer(0, 9);
        if (kind == 0) {
            points.push_back(points[rng.integer(0, static_cast<int>(points.size()) - 1)]);
        } else if (kind == 1) {
            const MgcVector3 p = points[rng.integer(0, static_cast<int>(points.size()) - 1)];
            points.emplace_back(p.x + rng.uniform(-1e-3, 1e-3), p.y + rng.uniform(-1e-3, 1e-3), p.z);
        } else if (kind == 2) {
            points.emplace_back(-0.0, rng.integer(-4, 4), 0.0);
        } else {
            points.emplace_back(rng.integer(-5, 5), rng.integer(-5, 5), 0.0);
        }
    }
    return points;
}

// Random points of a plane in general position.
std::vector<MgcVector3> planarLoop(support::Random& rng, int n, const MgcVector3& normal)
{
    MgcVector3 u = normal.Cross(MgcVector3::UNIT_X);
    if (u.SquaredLength() < 1e-6)
        u = normal.Cross(MgcVector3::UNIT_Y);
    u.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    const MgcVector3 v = normal.Cross(u);
    const MgcVector3 origin = rng.point(3);
    std::vector<MgcVector3> points;
    for (int i = 0; i < n; ++i)
        points.push_back(origin + u * rng.uniform(-5, 5) + v * rng.uniform(-5, 5));
    return points;
}

// The planar hull written plainly from its definition, for comparison: the
// frame of the first two consecutive points more than the coincidence
// distance apart, a stable sort of the projections by x then y, Andrew's
// monotone chain with its end groups and at most `count` entries, and each
// entry mapped to the least input index whose projection lies within the
// coincidence distance.
std::vector<int> plainHull(const std::vector<MgcVector3>& points, const MgcVector3& normal)
{
    constexpr double coincidentSq = 1e-5;
    const int count = static_cast<int>(points.size());
    int first = 0;
    while (first + 1 < count && (points[first + 1] - points[first]).SquaredLength() <= coincidentSq)
        ++first;
    if (first + 1 >= count)
        return {};
    MgcVector3 u = points[first + 1] - points[first];
    u.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    const MgcVector3 v = u.Cross(normal);
    std::vector<Mgc::MgcVector2> projected;
    for (const MgcVector3& p : points) {
        projected.emplace_back(p.Dot(u), p.Dot(v));
        if (!std::isfinite(projected.back().x) || !std::isfinite(projected.back().y))
            return {};
    }
    std::vector<int> order(points.size());
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return projected[a].x < projected[b].x || (projected[a].x == projected[b].x && projected[a].y < projected[b].y);
    });
    std::vector<Mgc::MgcVector2> P;
    for (int i : order)
        P.push_back(projected[i]);
    auto turn = [](const Mgc::MgcVector2& a, const Mgc::MgcVector2& b, const Mgc::MgcVector2& c) {
        return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    };
    std::vector<int> stack;
    auto push = [&](int i) {
        if (static_cast<int>(stack.size()) < count)
            stack.push_back(i);
    };
    int minmax = 0;
    while (minmax + 1 < count && P[minmax + 1].x == P[0].x)
        ++minmax;
    if (minmax == count - 1) {
        stack.push_back(0);
        if (P[minmax].y != P[0].y)
            stack.push_back(minmax);
        stack.push_back(0);
    } else {
        const int maxmax = count - 1;
        int maxmin = maxmax;
        while (maxmin > 0 && P[maxmin - 1].x == P[maxmax].x)
            --maxmin;
        push(0);
        for (int i = minmax + 1; i <= maxmin; ++i) {
            if (turn(P[0], P[maxmin], P[i]) >= 0.0 && i < maxmin)
                continue;
            while (stack.size() >= 2 && turn(P[stack[stack.size() - 2]], P[stack.back()], P[i]) <= 0.0)
                stack.pop_back();
            push(i);
        }
        if (P[maxmax].y != P[maxmin].y)
            push(maxmax);
        const std::size_t bottom = stack.size() - 1;
        for (int i = maxmin - 1; i >= minmax; --i) {
            if (turn(P[maxmax], P[minmax], P[i]) >= 0.0 && i > minmax)
                continue;
            while (stack.size() - 1 > bottom && turn(P[stack[stack.size() - 2]], P[stack.back()], P[i]) <= 0.0)
                stack.pop_back();
            push(i);
        }
        if (P[minmax].y != P[0].y)
            push(0);
    }
    for (int& entry : stack) {
        int least = count;
        for (int s = 0; s < count; ++s)
            if ((P[s] - P[entry]).SquaredLength() < coincidentSq)
                least = std::min(least, order[s]);
        entry = least;
    }
    return stack;
}

// Points on a few lines through a few centres, with repeats: many collinear
// runs, duplicate points and exact ties in the projection.
std::vector<MgcVector3> collinearLoop(support::Random& rng, int n)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(2, 1, 0)};
    const MgcVector3 centre(rng.integer(-2, 2), rng.integer(-2, 2), 0);
    while (static_cast<int>(points.size()) < n) {
        const int kind = rng.integer(0, 5);
        if (kind == 0) {
            points.push_back(points[rng.integer(0, static_cast<int>(points.size()) - 1)]);
        } else {
            const MgcVector3 along(rng.integer(-3, 3), rng.integer(-3, 3), 0);
            points.push_back(centre + along * static_cast<double>(rng.integer(-4, 4)));
        }
    }
    return points;
}

}  // namespace

// A list that loses one run at a time (anywhere, the front included) gives
// convexHull2D's exact entries at every step, whether the sorted projection
// is reused or made anew; told where the run was, it gives them without
// comparing the lists, and reuses exactly when the comparison does.
TEST(ShrinkingHull2D, EveryStepGivesTheFreshHullsEntries)
{
    support::Random rng(77);
    ShrinkingHull2D shrinking;
    ShrinkingHull2D told;
    std::vector<int> hull;
    std::vector<int> toldHull;
    unsigned long long steps = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const bool grid = trial % 2 == 0;
        const MgcVector3 normal = grid ? MgcVector3::UNIT_Z : rng.direction();
        std::vector<MgcVector3> points =
            grid ? gridLoop(rng, rng.integer(4, 80)) : planarLoop(rng, rng.integer(4, 80), normal);
        std::vector<MgcVector3> before;
        unsigned runFrom = 0;
        unsigned runLength = 0;
        while (points.size() >= 3) {
            const unsigned long long reusedBefore = shrinking.reused();
            shrinking.compute(points.data(), static_cast<unsigned>(points.size()), normal, hull);
            ASSERT_EQ(hull, freshHull(points, normal)) << "trial " << trial << ", " << points.size() << " points";
            if (before.empty()) {
                told.compute(points.data(), static_cast<unsigned>(points.size()), normal, toldHull);
            } else {
                told.computeWithout(points.data(), static_cast<unsigned>(points.size()), normal, runFrom, runLength,
                                    toldHull);
            }
            ASSERT_EQ(toldHull, hull) << "trial " << trial << ", " << points.size() << " points";
            ASSERT_EQ(told.lastReused(), shrinking.lastReused());
            ASSERT_EQ(shrinking.lastReused(), shrinking.reused() > reusedBefore);
            if (shrinking.lastReused()) {
                // The list is the last one with the reported run taken out.
                const unsigned prefix = shrinking.keptPrefix();
                const unsigned removed = shrinking.removedCount();
                ASSERT_EQ(before.size(), points.size() + removed);
                ASSERT_GT(removed, 0u);
                std::vector<MgcVector3> expected(before.begin(), before.begin() + prefix);
                expected.insert(expected.end(), before.begin() + prefix + removed, before.end());
                ASSERT_EQ(std::memcmp(expected.data(), points.data(), points.size() * sizeof(MgcVector3)), 0);
            }
            before = points;
            ++steps;
            // Take out a run: mostly after the first two points, sometimes
            // at the front or the end.
            const int n = static_cast<int>(points.size());
            const int from = rng.integer(0, 5) == 0 ? 0 : rng.integer(1, n - 1);
            const int length = rng.integer(1, std::max(1, std::min(n - from, n / 4)));
            points.erase(points.begin() + from, points.begin() + from + length);
            runFrom = static_cast<unsigned>(from);
            runLength = static_cast<unsigned>(length);
        }
    }
    // Most steps kept the frame and reused the sort.
    EXPECT_GT(shrinking.reused(), steps / 3);
}

// Long lists of collinear, repeated and nearly repeated points, losing runs
// of any length anywhere, give at every step the entries of the hull written
// plainly from its definition, through either entry point.
TEST(ShrinkingHull2D, EveryStepMatchesThePlainHullOnCollinearAndRepeatedPoints)
{
    support::Random rng(2027);
    ShrinkingHull2D shrinking;
    ShrinkingHull2D told;
    std::vector<int> hull;
    std::vector<int> toldHull;
    unsigned long long steps = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const int kind = trial % 3;
        const int size = rng.integer(4, trial % 4 == 0 ? 400 : 90);
        const MgcVector3 normal =
            kind == 2 ? rng.direction() : (trial % 2 == 0 ? MgcVector3::UNIT_Z : -MgcVector3::UNIT_Z);
        std::vector<MgcVector3> points =
            kind == 0 ? collinearLoop(rng, size) : (kind == 1 ? gridLoop(rng, size) : planarLoop(rng, size, normal));
        bool first = true;
        unsigned runFrom = 0;
        unsigned runLength = 0;
        while (points.size() >= 3) {
            const std::vector<int> expected = plainHull(points, normal);
            shrinking.compute(points.data(), static_cast<unsigned>(points.size()), normal, hull);
            ASSERT_EQ(hull, expected) << "trial " << trial << ", " << points.size() << " points";
            if (first) {
                told.compute(points.data(), static_cast<unsigned>(points.size()), normal, toldHull);
            } else {
                told.computeWithout(points.data(), static_cast<unsigned>(points.size()), normal, runFrom, runLength,
                                    toldHull);
            }
            ASSERT_EQ(toldHull, expected) << "trial " << trial << ", " << points.size() << " points";
            first = false;
            ++steps;
            const int n = static_cast<int>(points.size());
            const int from = rng.integer(0, 7) == 0 ? 0 : rng.integer(1, n - 1);
            const int length = rng.integer(1, std::max(1, std::min(n - from, rng.integer(0, 3) == 0 ? n / 3 : 4)));
            points.erase(points.begin() + from, points.begin() + from + length);
            runFrom = static_cast<unsigned>(from);
            runLength = static_cast<unsigned>(length);
        }
    }
    // Most steps reused the kept sort.
    EXPECT_GT(told.reused(), steps / 3);
}

// Lists that are not the last one with a run taken out (a point moved, the
// list rotated or grown, the normal changed) are sorted anew and still give
// the fresh hull.
TEST(ShrinkingHull2D, OtherChangesAreSortedAnew)
{
    support::Random rng(5);
    const MgcVector3 normal = MgcVector3::UNIT_Z;
    std::vector<MgcVector3> points = gridLoop(rng, 40);
    ShrinkingHull2D shrinking;
    std::vector<int> hull;
    shrinking.compute(points.data(), 40, normal, hull);

    std::vector<MgcVector3> moved(points.begin(), points.end() - 3);
    moved[20].x += 7.0;
    std::vector<MgcVector3> rotated(points.begin() + 1, points.end() - 2);
    rotated.push_back(points[0]);
    std::vector<MgcVector3> twoRuns(points);
    twoRuns.erase(twoRuns.begin() + 30, twoRuns.begin() + 33);
    twoRuns.erase(twoRuns.begin() + 10, twoRuns.begin() + 12);
    const std::vector<MgcVector3>* cases[] = {&moved, &rotated, &twoRuns, &points};
    for (const std::vector<MgcVector3>* c : cases) {
        shrinking.compute(points.data(), 40, normal, hull);
        const unsigned long long before = shrinking.reused();
        shrinking.compute(c->data(), static_cast<unsigned>(c->size()), normal, hull);
        EXPECT_EQ(shrinking.reused(), before);
        EXPECT_FALSE(shrinking.lastReused());
        EXPECT_EQ(hull, freshHull(*c, normal));
    }
    // The same points about the opposite normal: a mirrored frame.
    shrinking.compute(points.data(), 40, normal, hull);
    std::vector<MgcVector3> shorter(points.begin(), points.end() - 1);
    const unsigned long long before = shrinking.reused();
    shrinking.compute(shorter.data(), 39, -normal, hull);
    EXPECT_EQ(shrinking.reused(), before);
    EXPECT_EQ(hull, freshHull(shorter, -normal));
}

// A run that does not fit the kept list (nothing taken out, more than it
// holds, a count that does not match) is not trusted: the list is compared
// or sorted anew, and the hull is still the fresh one.
TEST(ShrinkingHull2D, ARunThatDoesNotFitIsNotTrusted)
{
    support::Random rng(11);
    const MgcVector3 normal = MgcVector3::UNIT_Z;
    const std::vector<MgcVector3> points = gridLoop(rng, 40);
    std::vector<MgcVector3> shorter(points);
    shorter.erase(shorter.begin() + 10, shorter.begin() + 14);
    struct Case {
        const char* name;
        const std::vector<MgcVector3>* list;
        unsigned prefix;
        unsigned removed;
    };
    const Case cases[] = {
        {"nothing taken out", &points, 10, 0}, {"past the end", &shorter, 38, 4},
        {"count off by one", &shorter, 10, 3}, {"the whole list", &shorter, 0, 40},
        {"the right run", &shorter, 10, 4},
    };
    ShrinkingHull2D shrinking;
    std::vector<int> hull;
    for (const Case& c : cases) {
        shrinking.compute(points.data(), 40, normal, hull);
        shrinking.computeWithout(c.list->data(), static_cast<unsigned>(c.list->size()), normal, c.prefix, c.removed,
                                 hull);
        EXPECT_EQ(hull, freshHull(*c.list, normal)) << c.name;
    }
}

// The corner listed under the earliest of several coincident points moves
// to the next copy when the earliest is taken out.
TEST(ShrinkingHull2D, TakingOutTheEarliestCopyListsTheNextOne)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0),    MgcVector3(4, 4, 0),
                                      MgcVector3(0, 4, 0), MgcVector3(1, 1, 0),    MgcVector3(4, 4.001, 0),
                                      MgcVector3(2, 2, 0), MgcVector3(4.001, 4, 0)};
    ShrinkingHull2D shrinking;
    std::vector<int> hull;
    shrinking.compute(points.data(), 8, MgcVector3::UNIT_Z, hull);
    // Both outer copies are corners of the hull, listed under the first.
    EXPECT_GE(std::count(hull.begin(), hull.end(), 2), 1);
    EXPECT_EQ(std::count(hull.begin(), hull.end(), 5) + std::count(hull.begin(), hull.end(), 7), 0);
    std::vector<MgcVector3> less(points);
    less.erase(less.begin() + 2);  // the corner's earliest copy
    shrinking.compute(less.data(), 7, MgcVector3::UNIT_Z, hull);
    EXPECT_EQ(shrinking.reused(), 1u);
    EXPECT_EQ(hull, freshHull(less, MgcVector3::UNIT_Z));
    // Now under (4, 4.001), at index 4; never under (4.001, 4), at 6.
    EXPECT_GE(std::count(hull.begin(), hull.end(), 4), 1);
    EXPECT_EQ(std::count(hull.begin(), hull.end(), 6), 0);
}

// A corner with three copies keeps its earliest copy's index (renumbered)
// while later copies or earlier points go, and moves to the next copy only
// when that earliest one goes, over several reused steps in a row.
TEST(ShrinkingHull2D, ACornerKeepsItsEarliestCopyUntilThatCopyGoes)
{
    std::vector<MgcVector3> points = {MgcVector3(0, 0, 0),     MgcVector3(4, 0, 0), MgcVector3(4, 4, 0),
                                      MgcVector3(1, 1, 0),     MgcVector3(0, 4, 0), MgcVector3(2, 1, 0),
                                      MgcVector3(4.001, 4, 0), MgcVector3(1, 2, 0), MgcVector3(4, 4.001, 0),
                                      MgcVector3(3, 3, 0)};
    struct Step {
        int from;    // first index taken out before the call
        int length;  // how many
        int corner;  // the index the top right corner is listed under
    };
    const Step steps[] = {
        {-1, 0, 2},  // fresh: the first copy
        {6, 1, 2},   // a later copy goes: unchanged
        {3, 1, 2},   // an inner point after the corner goes: unchanged
        {2, 1, 5},   // the earliest copy goes: the last copy, renumbered
        {2, 1, 4},   // a point before it goes: renumbered again
    };
    ShrinkingHull2D shrinking;
    std::vector<int> hull;
    unsigned long long reused = 0;
    for (const Step& step : steps) {
        if (step.from >= 0)
            points.erase(points.begin() + step.from, points.begin() + step.from + step.length);
        shrinking.compute(points.data(), static_cast<unsigned>(points.size()), MgcVector3::UNIT_Z, hull);
        if (step.from >= 0) {
            EXPECT_EQ(shrinking.reused(), ++reused);
        }
        EXPECT_EQ(hull, freshHull(points, MgcVector3::UNIT_Z)) << "corner " << step.corner;
        EXPECT_GE(std::count(hull.begin(), hull.end(), step.corner), 1) << "corner " << step.corner;
    }
}

// No frame, or a point that is not finite: no hull, and nothing kept.
TEST(ShrinkingHull2D, ListsWithoutAHullGiveNoEntries)
{
    ShrinkingHull2D shrinking;
    std::vector<int> hull = {1, 2};
    const std::vector<MgcVector3> close = {MgcVector3(0, 0, 0), MgcVector3(0.001, 0, 0), MgcVector3(0.002, 0, 0)};
    shrinking.compute(close.data(), 3, MgcVector3::UNIT_Z, hull);
    EXPECT_TRUE(hull.empty());
    shrinking.compute(close.data(), 0, MgcVector3::UNIT_Z, hull);
    EXPECT_TRUE(hull.empty());
    const std::vector<MgcVector3> bad = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, NAN, 0),
                                         MgcVector3(0, 1, 0)};
    shrinking.compute(bad.data(), 4, MgcVector3::UNIT_Z, hull);
    EXPECT_TRUE(hull.empty());
    shrinking.compute(bad.data(), 2, MgcVector3::UNIT_Z, hull);
    EXPECT_EQ(hull, freshHull({bad[0], bad[1]}, MgcVector3::UNIT_Z));
    EXPECT_EQ(shrinking.reused(), 0u);
}

// Forgetting gives back the room of the kept lists, the chain's steps
// included, once a large list has made them larger than the room asked to be
// kept; a small list's room is kept. Either way the next hulls are the fresh
// ones.
TEST(ShrinkingHull2D, ForgettingGivesBackRoomBeyondWhatItKeeps)
{
    support::Random rng(19);
    const MgcVector3 normal = MgcVector3(1, 2, 3) * (1.0 / std::sqrt(14.0));
    constexpr std::size_t keptRoom = 64;
    std::vector<int> hull;
    struct Case {
        int count;
        bool givenBack;
    };
    for (const Case c : {Case{5000, true}, Case{40, false}, Case{20000, true}}) {
        ShrinkingHull2D shrinking;
        std::vector<MgcVector3> points = planarLoop(rng, c.count, normal);
        shrinking.compute(points.data(), static_cast<unsigned>(points.size()), normal, hull);
        points.erase(points.begin() + c.count / 2, points.begin() + c.count / 2 + 3);
        shrinking.computeWithout(points.data(), static_cast<unsigned>(points.size()), normal,
                                 static_cast<unsigned>(c.count / 2), 3, hull);
        EXPECT_EQ(hull, freshHull(points, normal));
        EXPECT_GE(shrinking.room(), points.size());
        shrinking.forget(keptRoom);
        if (c.givenBack) {
            EXPECT_EQ(shrinking.room(), 0u) << c.count;
        } else {
            EXPECT_GE(shrinking.room(), points.size());
            EXPECT_LE(shrinking.room(), keptRoom);
        }
        points.pop_back();
        shrinking.compute(points.data(), static_cast<unsigned>(points.size()), normal, hull);
        EXPECT_EQ(hull, freshHull(points, normal));
    }
}

// A call told not to keep a fresh sort gives the fresh hull all the same;
// the call after it sorts anew, and a call that can reuse the kept sort
// still does.
TEST(ShrinkingHull2D, SortsNotKeptGiveTheFreshHullAndTheNextCallSortsAnew)
{
    support::Random rng(4242);
    ShrinkingHull2D shrinking;
    std::vector<int> hull;
    unsigned long long reusedAnyway = 0;
    for (int trial = 0; trial < 100; ++trial) {
        const MgcVector3 normal = trial % 2 == 0 ? MgcVector3::UNIT_Z : rng.direction();
        std::vector<MgcVector3> points =
            trial % 2 == 0 ? gridLoop(rng, rng.integer(4, 80)) : planarLoop(rng, rng.integer(4, 80), normal);
        bool first = true;
        bool keptLast = false;
        unsigned runFrom = 0;
        unsigned runLength = 0;
        while (points.size() >= 3) {
            const bool keep = rng.integer(0, 2) != 0;
            if (first) {
                shrinking.compute(points.data(), static_cast<unsigned>(points.size()), normal, hull);
                keptLast = true;
            } else {
                shrinking.computeWithout(points.data(), static_cast<unsigned>(points.size()), normal, runFrom,
                                         runLength, hull, keep);
                if (!keptLast) {
                    EXPECT_FALSE(shrinking.lastReused()) << "trial " << trial << ", " << points.size() << " points";
                }
                if (shrinking.lastReused() && !keep) {
                    ++reusedAnyway;
                }
                keptLast = keep || shrinking.lastReused();
            }
            ASSERT_EQ(hull, freshHull(points, normal)) << "trial " << trial << ", " << points.size() << " points";
            first = false;
            const int n = static_cast<int>(points.size());
            const int from = rng.integer(0, 5) == 0 ? 0 : rng.integer(1, n - 1);
            const int length = rng.integer(1, std::max(1, std::min(n - from, n / 4)));
            points.erase(points.begin() + from, points.begin() + from + length);
            runFrom = static_cast<unsigned>(from);
            runLength = static_cast<unsigned>(length);
        }
    }
    EXPECT_GT(reusedAnyway, 0u);
}
