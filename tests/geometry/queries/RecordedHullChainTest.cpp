#include "geometry/queries/RecordedHullChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/queries/ConvexHull2D.h"
#include "support/TestMath.h"

using Mgc::MgcVector2;

namespace {

std::vector<int> plainChain(const std::vector<MgcVector2>& sorted)
{
    std::vector<int> out(std::max<std::size_t>(sorted.size(), 3));
    out.resize(
        static_cast<std::size_t>(monotoneChainHullIndices(sorted.data(), static_cast<int>(sorted.size()), out.data())));
    return out;
}

std::vector<MgcVector2> sortedPoints(std::vector<MgcVector2> points)
{
    std::sort(points.begin(), points.end(),
              [](const MgcVector2& a, const MgcVector2& b) { return comparePoint2D(a, b) < 0; });
    return points;
}

// Points on a small grid (many exact ties in x, repeats, collinear runs), in
// general position, or on a circle (every point on the hull).
std::vector<MgcVector2> pointSet(support::Random& rng, int kind, int n)
{
    std::vector<MgcVector2> points;
    for (int i = 0; i < n; ++i) {
        if (kind == 0) {
            points.emplace_back(rng.integer(-6, 6), rng.integer(-6, 6));
        } else if (kind == 1) {
            points.emplace_back(rng.uniform(-10, 10), rng.uniform(-10, 10));
        } else {
            const double t = rng.uniform(0, 6.283185307179586);
            points.emplace_back(std::cos(t) * 50.0, std::sin(t) * 50.0);
        }
    }
    return sortedPoints(points);
}

}  // namespace

// A sorted list that loses sets of points (within one range of places, at
// the ends and everywhere) gives the plain chain's entries at every step,
// whether the kept steps are taken up or not.
TEST(RecordedHullChain, EveryStepGivesThePlainChainsEntries)
{
    support::Random rng(4103);
    RecordedHullChain chain;
    unsigned long long steps = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<MgcVector2> points = pointSet(rng, trial % 3, rng.integer(1, 120));
        std::vector<int> out(std::max<std::size_t>(points.size(), 3));
        int used = chain.run(points.data(), static_cast<int>(points.size()), out.data());
        ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points)) << "trial " << trial;
        while (points.size() > 1) {
            // Take out some of the points between two places.
            const int n = static_cast<int>(points.size());
            const int first = rng.integer(0, n - 1);
            const int last = std::min(n - 1, first + rng.integer(0, std::max(1, n / 3)));
            std::vector<MgcVector2> kept(points.begin(), points.begin() + first);
            int removed = 0;
            int firstRemoved = -1;
            int lastRemoved = -1;
            for (int i = first; i <= last; ++i) {
                if (i == first || i == last || rng.integer(0, 2) != 0) {
                    ++removed;
                    firstRemoved = firstRemoved < 0 ? i : firstRemoved;
                    lastRemoved = i;
                } else {
                    kept.push_back(points[static_cast<std::size_t>(i)]);
                }
            }
            kept.insert(kept.end(), points.begin() + last + 1, points.end());
            points.swap(kept);
            out.assign(std::max<std::size_t>(points.size(), 3), -1);
            used = chain.runWithout(points.data(), static_cast<int>(points.size()), firstRemoved, lastRemoved, removed,
                                    out.data());
            ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points))
                << "trial " << trial << ", " << points.size() << " points";
            ++steps;
        }
    }
    // Most steps took up kept steps.
    EXPECT_GT(chain.resumed(), steps / 4);
}

// Long lists losing one to three neighbouring points at a time, as a loop's
// corners do: the parts stop early on the kept steps, and every step still
// gives the plain chain's entries, on a grid (ties and collinear runs), in
// general position and on a circle (every point on the hull: the entries
// fill the index list, so the steps are not kept and every call runs
// afresh).
TEST(RecordedHullChain, SmallRemovalsCatchUpWithTheKeptSteps)
{
    support::Random rng(9127);
    for (int kind = 0; kind < 3; ++kind) {
        RecordedHullChain chain;
        std::vector<MgcVector2> points = pointSet(rng, kind, 600);
        std::vector<int> out(points.size());
        int used = chain.run(points.data(), static_cast<int>(points.size()), out.data());
        ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
        while (points.size() > 3) {
            const int n = static_cast<int>(points.size());
            const int first = rng.integer(0, n - 1);
            const int last = std::min(n - 1, first + rng.integer(0, 2));
            points.erase(points.begin() + first, points.begin() + last + 1);
            out.assign(std::max<std::size_t>(points.size(), 3), -1);
            used = chain.runWithout(points.data(), static_cast<int>(points.size()), first, last, last - first + 1,
                                    out.data());
            ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points))
                << "kind " << kind << ", " << points.size() << " points";
        }
        if (kind == 2) {
            EXPECT_EQ(chain.resumed(), 0u);
        } else {
            EXPECT_GT(chain.resumed(), 0u) << "kind " << kind;
            EXPECT_GT(chain.caughtUp(), chain.resumed() / 2) << "kind " << kind;
        }
    }
}

// A call that does not follow the last one (another count, forgotten steps,
// a range over an end group) runs afresh and still gives the plain entries.
TEST(RecordedHullChain, CallsThatDoNotFitRunAfresh)
{
    support::Random rng(77);
    RecordedHullChain chain;
    std::vector<MgcVector2> points = pointSet(rng, 1, 40);
    std::vector<int> out(40);
    chain.run(points.data(), 40, out.data());
    points.erase(points.begin() + 10, points.begin() + 12);
    // Told of one point where two left: not taken up.
    int used = chain.runWithout(points.data(), 38, 10, 10, 1, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
    EXPECT_EQ(chain.resumed(), 0u);
    // The first point taken out: the left end group changed.
    points.erase(points.begin());
    used = chain.runWithout(points.data(), 37, 0, 0, 1, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
    EXPECT_EQ(chain.resumed(), 0u);
    chain.forget();
    points.erase(points.begin() + 5);
    used = chain.runWithout(points.data(), 36, 5, 5, 1, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
    EXPECT_EQ(chain.resumed(), 0u);
    // Now the steps follow: one point from the middle is taken up.
    points.erase(points.begin() + 17);
    used = chain.runWithout(points.data(), 35, 17, 17, 1, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
    EXPECT_EQ(chain.resumed(), 1u);
}

// Forgetting with a room to keep gives the arrays back when a larger list
// made them larger, keeps them otherwise, and in both cases the next call
// runs afresh with the plain entries.
TEST(RecordedHullChain, ForgettingGivesBackRoomBeyondWhatItKeeps)
{
    support::Random rng(78);
    constexpr std::size_t keptRoom = 100;
    struct Case {
        int count;
        bool givenBack;
    };
    for (const Case c : {Case{3000, true}, Case{60, false}}) {
        RecordedHullChain chain;
        std::vector<MgcVector2> points = sortedPoints(pointSet(rng, 1, c.count));
        std::vector<int> out(static_cast<std::size_t>(c.count));
        chain.run(points.data(), c.count, out.data());
        EXPECT_GE(chain.room(), static_cast<std::size_t>(c.count));
        chain.forget(keptRoom);
        EXPECT_EQ(chain.room() == 0, c.givenBack) << c.count;
        EXPECT_LE(chain.room(), c.givenBack ? 0 : keptRoom);
        const unsigned long long resumed = chain.resumed();
        points.erase(points.begin() + c.count / 2);
        const int used = chain.runWithout(points.data(), c.count - 1, c.count / 2, c.count / 2, 1, out.data());
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + used), plainChain(points));
        EXPECT_EQ(chain.resumed(), resumed);
    }
}
