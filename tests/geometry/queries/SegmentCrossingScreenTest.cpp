#include "geometry/queries/SegmentCrossingScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/queries/Overlap.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// v moved by `ulps` units in its last place (up when positive).
double ulpsFrom(double v, int ulps)
{
    const double toward = ulps > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (int k = 0; k < std::abs(ulps); ++k)
        v = std::nextafter(v, toward);
    return v;
}

double logUniform(support::Random& rng, double lo, double hi)
{
    return std::exp(rng.uniform(std::log(lo), std::log(hi)));
}

struct Tally {
    int trials = 0;
    int decided = 0;
    int crossings = 0;
};

// A in a random plane; B nearly in the same plane (tilted out of it by up
// to 2e-5), nearly parallel to A or not, anywhere along A's line, its ends
// at distances from A's line around sqrt(1e-5) (where segmentsIntersect's
// answer turns) on one side or both.
void tryPairs(support::Random& rng, double scale, double center, int count, Tally& tally)
{
    constexpr double root = 3.1622776601683795e-3;
    for (int trial = 0; trial < count; ++trial) {
        const MgcMatrix3 frame = rng.rotation();
        const MgcVector3 u = frame.GetColumn(0), v = frame.GetColumn(1), w = frame.GetColumn(2);
        const MgcVector3 a0 = rng.point(center);
        const double lengthA = logUniform(rng, 1e-3 * scale, scale);
        const MgcVector3 a1 = a0 + u * lengthA;

        auto side = [&]() {
            const double sign = rng.integer(0, 3) == 0 ? -1.0 : 1.0;
            return sign *
                   (rng.integer(0, 4) == 0 ? logUniform(rng, 1e-9, 1e-2) * scale : logUniform(rng, 0.2, 8.0) * root);
        };
        const double along0 = rng.uniform(-1.5, 2.5) * lengthA;
        const double along1 =
            rng.integer(0, 2) == 0 ? along0 + logUniform(rng, 1e-9, 1.0) * scale : rng.uniform(-1.5, 2.5) * lengthA;
        const double tilt = rng.uniform(-2e-5, 2e-5);
        MgcVector3 b0 = a0 + u * along0 + v * side() + w * tilt;
        MgcVector3 b1 = a0 + u * along1 + v * side() + w * (tilt + rng.uniform(-1e-7, 1e-7));
        if (rng.integer(0, 1) == 0)
            std::swap(b0, b1);

        const SegmentCrossingScreen screen(a0, a1);
        const bool crosses = segmentsIntersect(a0, a1, b0, b1);
        ++tally.trials;
        tally.crossings += crosses ? 1 : 0;
        if (screen.clearlyApart(b0, b1)) {
            ++tally.decided;
            ASSERT_FALSE(crosses) << "trial " << trial << " scale " << scale << " center " << center;
        }
    }
}

}  // namespace

TEST(SegmentCrossingScreen, SegmentsItCallsApartNeverCross)
{
    support::Random rng(20261215);
    Tally tally;
    for (const double scale : {1e-2, 0.3, 3.0, 30.0, 300.0}) {
        for (const double center : {0.0, 1.0, 100.0, 1e3}) {
            tryPairs(rng, scale, center, 6000, tally);
        }
    }
    // Both answers are well represented.
    EXPECT_GT(tally.crossings, tally.trials / 10);
    EXPECT_GT(tally.decided, tally.trials / 20);
}

TEST(SegmentCrossingScreen, NearlyParallelSegmentsFarAlongTheLineAreNotCalledApart)
{
    // segmentsIntersect reports these as crossing although they are half a
    // unit apart: the lines meet at a small angle.
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0);
    const MgcVector3 b0(1.5, 0, 0), b1(2.5, 0.0032, 0);
    ASSERT_TRUE(segmentsIntersect(a0, a1, b0, b1));
    EXPECT_FALSE(SegmentCrossingScreen(a0, a1).clearlyApart(b0, b1));
    EXPECT_FALSE(SegmentCrossingScreen(a0, a1).beyondAlongLine(b0, b1));
}

// Segments along A's line, as the straight runs of a cap loop give: B
// exactly on the line or off it by up to about 1e-3, at an angle to it of
// up to about 1e-2, its ends anywhere from well before a0 to well after a1
// (touching A's ends exactly now and then), at every scale and distance
// from the origin.
TEST(SegmentCrossingScreen, SegmentsItCallsBeyondAlongTheLineNeverCross)
{
    support::Random rng(20261216);
    int trials = 0, decided = 0, crossings = 0;
    for (const double scale : {1e-3, 0.05, 1.0, 20.0, 300.0}) {
        for (const double center : {0.0, 3.0, 80.0, 1e3}) {
            for (int trial = 0; trial < 5000; ++trial) {
                const MgcMatrix3 frame = rng.rotation();
                const MgcVector3 u = frame.GetColumn(0), v = frame.GetColumn(1), w = frame.GetColumn(2);
                const MgcVector3 a0 = rng.point(center);
                const double lengthA = logUniform(rng, 1e-2 * scale, scale);
                const MgcVector3 a1 = a0 + u * lengthA;
                auto along = [&]() {
                    switch (rng.integer(0, 5)) {
                    case 0: return 0.0;
                    case 1: return lengthA;
                    default: return rng.uniform(-2.0, 3.0) * lengthA;
                    }
                };
                auto off = [&]() {
                    return rng.integer(0, 2) == 0 ? 0.0 : rng.uniform(-1.0, 1.0) * logUniform(rng, 1e-12, 1e-3);
                };
                const double s0 = along(), s1 = along();
                MgcVector3 b0 = a0 + u * s0 + v * off() + w * off();
                MgcVector3 b1 = a0 + u * s1 + v * off() + w * off();
                if (s0 == 0.0 && rng.integer(0, 1) == 0)
                    b0 = a0;
                if (s1 == lengthA && rng.integer(0, 1) == 0)
                    b1 = a1;

                const SegmentCrossingScreen screen(a0, a1);
                const bool crosses = segmentsIntersect(a0, a1, b0, b1);
                ++trials;
                crossings += crosses ? 1 : 0;
                if (screen.beyondAlongLine(b0, b1)) {
                    ++decided;
                    ASSERT_FALSE(crosses) << "trial " << trial << " scale " << scale << " center " << center;
                }
            }
        }
    }
    // Both answers are well represented.
    EXPECT_GT(crossings, trials / 10);
    EXPECT_GT(decided, trials / 10);
}

TEST(SegmentCrossingScreen, LooksAlongTheLineOnlyAtParallelSegmentsWhollyBeyondA)
{
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0);
    const SegmentCrossingScreen screen(a0, a1);
    struct Case {
        const char* name;
        MgcVector3 b0, b1;
        bool beyond;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"after a1", MgcVector3(1.5, 0, 0), MgcVector3(2.5, 0, 0), true},
        {"before a0, reversed", MgcVector3(-0.25, 0, 0), MgcVector3(-3, 1e-3, 0), true},
        {"from a1 on", MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), false},
        {"up to a0", MgcVector3(-2, 0, 0), MgcVector3(0, 0, 0), false},
        {"over A", MgcVector3(-1, 0, 0), MgcVector3(2, 0, 0), false},
        {"inside A", MgcVector3(0.25, 0, 0), MgcVector3(0.5, 0, 0), false},
        {"at an angle", MgcVector3(1.5, 0, 0), MgcVector3(2.5, 0.5, 0), false},
        {"not finite", MgcVector3(1.5, 0, 0), MgcVector3(nan, 0, 0), false},
        {"infinite", MgcVector3(1.5, 0, 0), MgcVector3(inf, 0, 0), false},
        {"a point after a1", MgcVector3(1.5, 0, 0), MgcVector3(1.5, 0, 0), true},
        {"a point at a1", MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen.beyondAlongLine(c.b0, c.b1), c.beyond) << c.name;
        if (c.beyond) {
            EXPECT_FALSE(segmentsIntersect(a0, a1, c.b0, c.b1)) << c.name;
        }
    }
}

TEST(SegmentCrossingScreen, DecidesOnlyInsideItsRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0);
    const SegmentCrossingScreen screen(a0, a1);
    const MgcVector3 far0(50, 50, 0), far1(51, 50, 0);
    ASSERT_TRUE(screen.clearlyApart(far0, far1));
    EXPECT_TRUE(screen.clearlyApart(far0, far0)) << "a point";
    EXPECT_TRUE(screen.clearlyApart(MgcVector3(-3, 0.0068, 0), MgcVector3(9, 0.0068, 0))) << "just beyond the margin";

    struct Case {
        const char* name;
        MgcVector3 a0, a1, b0, b1;
    };
    const Case cases[] = {
        {"short A", a0, MgcVector3(1e-5, 0, 0), far0, far1},
        {"long A", a0, MgcVector3(600, 0, 0), far0, far1},
        {"B out of reach", a0, a1, MgcVector3(600, 50, 0), MgcVector3(601, 50, 0)},
        {"A not finite", a0, MgcVector3(nan, 0, 0), far0, far1},
        {"A infinite", a0, MgcVector3(inf, 0, 0), far0, far1},
        {"B not finite", a0, a1, far0, MgcVector3(nan, 50, 0)},
        {"B first end not finite", a0, a1, MgcVector3(51, nan, 0), far1},
        {"B infinite", a0, a1, far0, MgcVector3(inf, 50, 0)},
        {"B on both sides", a0, a1, far0, MgcVector3(50, -50, 0)},
        {"B's end near A's line", a0, a1, far0, MgcVector3(70, 0.006, 0)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(SegmentCrossingScreen(c.a0, c.a1).clearlyApart(c.b0, c.b1)) << c.name;
}

TEST(SegmentCrossingScreen, APointAsAIsNeverBeyondAlongTheLine)
{
    const MgcVector3 a0(2, 1, 0);
    const SegmentCrossingScreen screen(a0, a0);
    EXPECT_FALSE(screen.beyondAlongLine(MgcVector3(5, 1, 0), MgcVector3(6, 1, 0)));
    EXPECT_FALSE(screen.beyondAlongLine(MgcVector3(-5, 7, 0), MgcVector3(-5, 7, 0)));
}

// A chain with passed-over segments, segments that do not start where the
// last one ended, vertex 0 first and ends on both sides of A's line: the
// chain's answers are the screen's for each segment alone.
TEST(SegmentCrossingScreen, AChainAnswersAsEachSegmentAlone)
{
    const MgcVector3 points[] = {MgcVector3(50, 50, 0),  MgcVector3(51, 50, 0), MgcVector3(52, -50, 0),
                                 MgcVector3(53, -50, 0), MgcVector3(0.5, 0, 0), MgcVector3(40, 30, 0)};
    struct Segment {
        std::uint32_t v0, v1;
        bool passedOver;
    };
    const Segment chainOrder[] = {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 4, true},  {4, 5, false},
                                  {5, 0, false}, {0, 5, true},  {1, 0, false}, {2, 3, false}, {5, 1, false}};
    for (const MgcVector3& a1 : {MgcVector3(1, 0, 0), MgcVector3(1e-5, 0, 0)}) {
        const SegmentCrossingScreen screen(MgcVector3(0, 0, 0), a1);
        SegmentCrossingScreen::Chain chain(screen);
        int apart = 0;
        for (const Segment& s : chainOrder) {
            if (s.passedOver)
                continue;
            const bool alone = screen.clearlyApart(points[s.v0], points[s.v1]);
            EXPECT_EQ(chain.clearlyApart(s.v0, points[s.v0], s.v1, points[s.v1]), alone) << s.v0 << "-" << s.v1;
            apart += alone ? 1 : 0;
        }
        if (a1.x == 1) {
            EXPECT_GT(apart, 2);
        }
    }
}

// The screen's terms of an end are, bit for bit, the scalar vector
// expressions (p = b - a0, across = p - axis (p . axis), the dot summed x, y,
// then z), and its answer is the one those terms give, down to ends whose
// distance from A's line sits on the bound.
TEST(SegmentCrossingScreen, DecidesAsItsTermsSummedInVectorOrder)
{
    constexpr double longestSq = 500.0 * 500.0;
    constexpr double farSq = 4.5e-5;
    constexpr double sameSide = 1e-6;
    support::Random rng(1215);
    int decided = 0;
    int trials = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const MgcVector3 a0 = rng.point(rng.integer(0, 1) == 0 ? 1.0 : 300.0);
        const MgcVector3 a1 = a0 + rng.direction() * rng.uniform(1e-3, 20.0);
        const SegmentCrossingScreen screen(a0, a1);
        const MgcVector3 axis = (a1 - a0) * (1.0 / (a1 - a0).Length());
        MgcVector3 off = axis.Cross(rng.direction());
        off = off * (1.0 / off.Length());
        auto endNear = [&]() {
            const double across = std::sqrt(farSq) * rng.uniform(0.9, 1.1);
            return a0 + axis * rng.uniform(-2.0, 2.0) + off * (rng.integer(0, 5) == 0 ? -across : across);
        };
        const MgcVector3 b0 = endNear();
        const MgcVector3 b1 = endNear();

        auto terms = [&](const MgcVector3& b, MgcVector3& across) {
            const MgcVector3 p = b - a0;
            across = p - axis * p.Dot(axis);
            return p.SquaredLength() <= longestSq && across.SquaredLength() > farSq;
        };
        MgcVector3 across0, across1;
        const bool clear0 = terms(b0, across0);
        const bool clear1 = terms(b1, across1);
        for (const auto& [b, across, clear] : {std::tuple(b0, across0, clear0), std::tuple(b1, across1, clear1)}) {
            const SegmentCrossingScreen::End end = screen.end(b);
            ASSERT_EQ(bits(end.acrossXY[0]), bits(across.x)) << "trial " << trial;
            ASSERT_EQ(bits(end.acrossXY[1]), bits(across.y)) << "trial " << trial;
            ASSERT_EQ(bits(end.acrossZ), bits(across.z)) << "trial " << trial;
            ASSERT_EQ(end.clear, clear) << "trial " << trial;
        }
        const bool expected = clear0 && clear1 && across0.Dot(across1) > sameSide;
        ++trials;
        decided += expected ? 1 : 0;
        ASSERT_EQ(screen.clearlyApart(b0, b1), expected) << "trial " << trial;
    }
    // Both answers are well represented.
    EXPECT_GT(decided, trials / 10);
    EXPECT_LT(decided, trials * 9 / 10);
}

// The terms of two ends made side by side are each end's own terms, bit for
// bit: for ends near the bound on the distance from A's line, near the
// farthest end it looks at, far beyond it, and not a number.
TEST(SegmentCrossingScreen, TermsOfTwoEndsAtOnceAreEachEndsOwn)
{
    constexpr double farSq = 4.5e-5;
    support::Random rng(1217);
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    int clear = 0;
    int trials = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const MgcVector3 a0 = rng.point(rng.integer(0, 1) == 0 ? 1.0 : 300.0);
        const MgcVector3 a1 = a0 + rng.direction() * rng.uniform(1e-3, 20.0);
        const SegmentCrossingScreen screen(a0, a1);
        const MgcVector3 axis = (a1 - a0) * (1.0 / (a1 - a0).Length());
        MgcVector3 off = axis.Cross(rng.direction());
        off = off * (1.0 / off.Length());
        auto anEnd = [&]() {
            switch (rng.integer(0, 5)) {
            case 0: return a0 + rng.direction() * rng.uniform(499.0, 501.0);
            case 1: return a0 + rng.direction() * rng.uniform(1e3, 1e6);
            case 2: return MgcVector3(notANumber, a0.y, a0.z);
            default: {
                const double across = std::sqrt(farSq) * rng.uniform(0.9, 1.1);
                return a0 + axis * rng.uniform(-2.0, 2.0) + off * (rng.integer(0, 1) == 0 ? -across : across);
            }
            }
        };
        const MgcVector3 b = anEnd();
        const MgcVector3 c = anEnd();
        SegmentCrossingScreen::End both[2];
        screen.ends(b, c, both[0], both[1]);
        const SegmentCrossingScreen::End alone[2] = {screen.end(b), screen.end(c)};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(bits(both[k].acrossXY[0]), bits(alone[k].acrossXY[0])) << "trial " << trial;
            ASSERT_EQ(bits(both[k].acrossXY[1]), bits(alone[k].acrossXY[1])) << "trial " << trial;
            ASSERT_EQ(bits(both[k].acrossZ), bits(alone[k].acrossZ)) << "trial " << trial;
            ASSERT_EQ(both[k].clear, alone[k].clear) << "trial " << trial;
            ++trials;
            clear += alone[k].clear ? 1 : 0;
        }
    }
    // Clear ends and others are both well represented.
    EXPECT_GT(clear, trials / 10);
    EXPECT_LT(clear, trials * 9 / 10);
}

// Where summing the squared distance from A's line, or the product of two
// ends' parts across it, in another order would land on the other side of
// its bound, the screen decides as the x, y, z order does. Such ends are
// found by walking an end across the bound (bisection), then moving each of
// its coordinates by a few units in the last place.
TEST(SegmentCrossingScreen, DecidesBySumsInVectorOrderWhereOtherOrdersDisagree)
{
    constexpr double farSq = 4.5e-5;
    constexpr double sameSide = 1e-6;
    struct Sums {
        double xyz;
        double others[2];  // x + (y + z), x + z + y
    };
    auto sums = [](double x, double y, double z) { return Sums{x + y + z, {x + (y + z), x + z + y}}; };
    support::Random rng(1216);
    // Per bound (clear, same side) and other order: ends where that order
    // and the x, y, z order disagree.
    int found[2][2] = {};
    for (int trial = 0; trial < 4000; ++trial) {
        const MgcVector3 a0 = rng.point(0.01);
        const MgcVector3 a1 = a0 + rng.direction() * rng.uniform(0.5, 2.0);
        const SegmentCrossingScreen screen(a0, a1);
        const MgcVector3 axis = (a1 - a0) * (1.0 / (a1 - a0).Length());
        MgcVector3 off = axis.Cross(rng.direction());
        off = off * (1.0 / off.Length());
        const MgcVector3 side = axis.Cross(off);
        auto acrossOf = [&](const MgcVector3& b) {
            const MgcVector3 p = b - a0;
            return p - axis * p.Dot(axis);
        };
        const MgcVector3 along = a0 + axis * rng.uniform(-0.01, 0.01);
        const MgcVector3 b0 = along + off * (std::sqrt(farSq) * 1.2);
        const MgcVector3 across0 = acrossOf(b0);
        const bool sameSideCase = trial % 2 == 1;
        // The end moved along `dir` by s, and the sums behind the bound.
        const MgcVector3 start = sameSideCase ? along + side * (std::sqrt(farSq) * 1.2) : along;
        const MgcVector3 dir = sameSideCase ? off : side;
        const double bound = sameSideCase ? sameSide : farSq;
        auto sumsAt = [&](const MgcVector3& b) {
            const MgcVector3 c = acrossOf(b);
            return sameSideCase ? sums(across0.x * c.x, across0.y * c.y, across0.z * c.z)
                                : sums(c.x * c.x, c.y * c.y, c.z * c.z);
        };
        double lo = 0.0;
        double hi = sameSideCase ? 4.0 * sameSide / std::sqrt(farSq) : 2.0 * std::sqrt(farSq);
        for (int step = 0; step < 80; ++step) {
            const double mid = 0.5 * (lo + hi);
            (sumsAt(start + dir * mid).xyz > bound ? hi : lo) = mid;
        }
        const MgcVector3 near = start + dir * hi;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dz = -3; dz <= 3; ++dz) {
                    const MgcVector3 b(ulpsFrom(near.x, dx), ulpsFrom(near.y, dy), ulpsFrom(near.z, dz));
                    const Sums at = sumsAt(b);
                    bool disagree = false;
                    for (int k = 0; k < 2; ++k)
                        if ((at.others[k] > bound) != (at.xyz > bound)) {
                            ++found[sameSideCase ? 1 : 0][k];
                            disagree = true;
                        }
                    if (!disagree)
                        continue;
                    if (sameSideCase) {
                        ASSERT_EQ(screen.clearlyApart(b0, b), at.xyz > sameSide) << "trial " << trial;
                    } else {
                        ASSERT_EQ(screen.end(b).clear, at.xyz > farSq) << "trial " << trial;
                    }
                }
    }
    for (int bound = 0; bound < 2; ++bound)
        for (int k = 0; k < 2; ++k)
            EXPECT_GE(found[bound][k], 5) << "bound " << bound << ", order " << k;
}

namespace {

// A point of the ball of radius r about c (r times a point of the unit ball).
MgcVector3 inBall(support::Random& rng, const MgcVector3& c, double r)
{
    MgcVector3 p;
    do {
        p = rng.point(1.0);
    } while (p.SquaredLength() > 1.0);
    return c + p * r;
}

// Segments B with both ends in the ball and no longer than `longest`, many
// of them leaning from A's direction by small angles (where
// segmentsIntersect counts segments along A's line as crossing), some
// tilted off A's plane by up to 2e-5; returns how many cross A.
int crossingsInBall(support::Random& rng, const MgcVector3& a0, const MgcVector3& a1, const MgcVector3& c, double r,
                    double longest, int count)
{
    const MgcVector3 u = Mgc::Unitized(a1 - a0);
    int crossings = 0;
    for (int k = 0; k < count; ++k) {
        MgcVector3 b0 = inBall(rng, c, r);
        MgcVector3 b1;
        const int kind = rng.integer(0, 2);
        if (kind == 2) {
            // On a line through a point of A's line near A, leaning from
            // A's direction by an angle from 1e-7 to 1: B's ends as close to
            // the ball's centre along it as the ball lets them be.
            const MgcVector3 p = a0 + u * ((a1 - a0).Length() * rng.uniform(-0.5, 1.5));
            const MgcVector3 side = Mgc::Unitized(rng.direction().Cross(u));
            const MgcVector3 dir = Mgc::Unitized(u + side * logUniform(rng, 1e-7, 1.0));
            const double middle = (c - p).Dot(dir);
            b0 = p + dir * (middle + rng.uniform(-r, r));
            b1 = b0 + dir * (longest * rng.uniform(-1.0, 1.0)) + rng.point(1.0) * 2e-5;
        } else if (kind == 0) {
            b1 = inBall(rng, c, r);
        } else {
            // Along A's direction (either way), leaning by an angle from
            // 1e-7 to 1, toward A's line or away.
            const MgcVector3 across = Mgc::Unitized((a0 - b0) - u * (a0 - b0).Dot(u));
            const double lean = logUniform(rng, 1e-7, 1.0) * (rng.integer(0, 1) == 0 ? 1.0 : -1.0);
            const MgcVector3 dir = Mgc::Unitized(u * (rng.integer(0, 1) == 0 ? 1.0 : -1.0) + across * lean);
            b1 = b0 + dir * (longest * rng.uniform(0.0, 1.0)) + rng.point(1.0) * 2e-5;
        }
        if ((b0 - c).Length() > r || (b1 - c).Length() > r || (b1 - b0).Length() > longest)
            continue;
        crossings += segmentsIntersect(a0, a1, b0, b1) ? 1 : 0;
    }
    return crossings;
}

}  // namespace

// A ball the screen calls apart holds no segment (of at most the given
// length) that segmentsIntersect calls crossing: balls beside A, along its
// line beyond either end, around it, of radii and edge lengths from small to
// large against A, at every scale.
TEST(SegmentCrossingScreen, BallsItCallsApartHoldNoCrossingSegment)
{
    support::Random rng(20261217);
    int balls = 0, decided = 0, undecidedCrossing = 0;
    for (const double scale : {1e-2, 0.3, 3.0, 30.0}) {
        for (int trial = 0; trial < 400; ++trial) {
            const MgcMatrix3 frame = rng.rotation();
            const MgcVector3 u = frame.GetColumn(0), v = frame.GetColumn(1);
            const MgcVector3 a0 = rng.point(scale);
            const double lengthA = logUniform(rng, 1e-3 * scale, scale);
            const MgcVector3 a1 = a0 + u * lengthA;
            const double along = rng.uniform(-3.0, 4.0) * lengthA;
            const double off = rng.integer(0, 2) == 0 ? 0.0 : logUniform(rng, 1e-4, 1.0) * scale;
            const MgcVector3 c = a0 + u * along + v * off;
            const double r = logUniform(rng, 1e-3, 0.5) * scale;
            const double longest = rng.integer(0, 1) == 0 ? 2.0 * r : logUniform(rng, 1e-3, 1.0) * 2.0 * r;
            const SegmentCrossingScreen screen(a0, a1);
            const bool apart = screen.ballClearlyApart(c, r, SegmentCrossingScreen::lineClearanceSq(r), longest);
            const int crossings = crossingsInBall(rng, a0, a1, c, r, longest, 600);
            ++balls;
            if (apart) {
                ++decided;
                ASSERT_EQ(crossings, 0) << "trial " << trial << " scale " << scale;
            } else {
                undecidedCrossing += crossings > 0 ? 1 : 0;
            }
        }
    }
    // Both answers are well represented.
    EXPECT_GT(decided, balls / 5);
    EXPECT_GT(undecidedCrossing, balls / 20);
}

TEST(SegmentCrossingScreen, BallAnswersFromItsPlaceAgainstA)
{
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0);
    const SegmentCrossingScreen screen(a0, a1);
    const auto apart = [&](const MgcVector3& c, double r, double longest) {
        return screen.ballClearlyApart(c, r, SegmentCrossingScreen::lineClearanceSq(r), longest);
    };
    // Beside A, clear of its line.
    EXPECT_TRUE(apart(MgcVector3(0.5, 1.0, 0), 0.1, 0.2));
    // Touching A.
    EXPECT_FALSE(apart(MgcVector3(0.5, 0.05, 0), 0.1, 0.2));
    // On A's line past a1, with short edges: only the distance from the
    // segment decides.
    EXPECT_TRUE(apart(MgcVector3(2.0, 0, 0), 0.1, 0.01));
    // The same place with long edges: a segment there may lean onto A's line
    // at a small angle, which segmentsIntersect counts as crossing.
    const MgcVector3 b0(1.5, 0, 0), b1(2.5, 0.0032, 0);
    ASSERT_TRUE(segmentsIntersect(a0, a1, b0, b1));
    EXPECT_FALSE(apart((b0 + b1) * 0.5, 0.51, 1.0));
    // Out of range, or not finite: no decision.
    EXPECT_FALSE(apart(MgcVector3(1e3, 0, 0), 0.1, 0.01));
    EXPECT_FALSE(apart(MgcVector3(std::numeric_limits<double>::quiet_NaN(), 1.0, 0), 0.1, 0.01));
    EXPECT_FALSE(SegmentCrossingScreen(a0, a0).ballClearlyApart(MgcVector3(0.5, 1.0, 0), 0.1, 1.0, 0.2));
}

namespace {

// Segments of one bundle in the ball of radius r about c, at most `longest`
// long: each runs along `axis` leaning by up to `lean`, on a line through a
// point near A or through a point of the ball (within `thin` r of the line
// through c along `axis`, when `thin` is not 0), some tilted off A's plane
// by up to 2e-5. The bundle handed back is the tightest one holding them (the
// axis, the largest distance of a direction from it, the largest distance
// of an end from the line through c along it).
struct BundleSegments {
    std::vector<std::pair<MgcVector3, MgcVector3>> segments;
    SegmentCrossingScreen::Bundle bundle;
};

BundleSegments bundleInBall(support::Random& rng, const MgcVector3& a0, const MgcVector3& a1, const MgcVector3& c,
                            double r, double longest, const MgcVector3& axis, double lean, double thin, int count)
{
    BundleSegments out;
    out.bundle.axis = axis;
    out.bundle.anchor = c;
    out.bundle.spread = 0.0;
    out.bundle.thickness = 0.0;
    const MgcVector3 u = Mgc::Unitized(a1 - a0);
    for (int k = 0; k < count; ++k) {
        const MgcVector3 side = Mgc::Unitized(rng.direction().Cross(axis));
        const MgcVector3 dir = Mgc::Unitized(axis + side * (lean * rng.uniform(0.0, 1.0)));
        const MgcVector3 p = thin > 0.0            ? c + axis * rng.uniform(-r, r) + rng.point(thin * r)
                             : rng.integer(0, 1) == 0 ? a0 + u * ((a1 - a0).Length() * rng.uniform(-0.5, 1.5))
                                                      : inBall(rng, c, r);
        const MgcVector3 b0 = p + dir * ((c - p).Dot(dir) + rng.uniform(-r, r)) +
                              (rng.integer(0, 3) == 0 ? rng.point(1.0) * 2e-5 : MgcVector3());
        const MgcVector3 b1 = b0 + dir * (longest * rng.uniform(0.0, 1.0));
        if ((b0 - c).Length() > r || (b1 - c).Length() > r || (b1 - b0).Length() > longest)
            continue;
        out.segments.emplace_back(b0, b1);
        const MgcVector3 d = b1 - b0;
        if (d.Length() > 0.0)
            out.bundle.spread = std::max(out.bundle.spread, (d * (1.0 / d.Length()) - axis).Length());
        for (const MgcVector3& e : {b0, b1})
            out.bundle.thickness = std::max(out.bundle.thickness, (e - c).Cross(axis).Length());
    }
    return out;
}

}  // namespace

// A ball the screen calls apart, knowing the bundle of the segments in it,
// holds no segment of that bundle that segmentsIntersect calls crossing:
// bundles along A's line and leaning from it by angles from 1e-7 to 1.5
// rad, beside A, on its line past either end and across it, at every
// scale. The bundle lets the screen decide balls it cannot decide without.
TEST(SegmentCrossingScreen, BallsOfABundleItCallsApartHoldNoCrossingSegment)
{
    support::Random rng(20261218);
    int balls = 0, decided = 0, decidedByBundle = 0, undecidedCrossing = 0;
    for (const double scale : {1e-2, 0.3, 3.0, 30.0}) {
        for (int trial = 0; trial < 400; ++trial) {
            const MgcMatrix3 frame = rng.rotation();
            const MgcVector3 u = frame.GetColumn(0), v = frame.GetColumn(1), w = frame.GetColumn(2);
            const MgcVector3 a0 = rng.point(scale);
            const double lengthA = logUniform(rng, 1e-3 * scale, scale);
            const MgcVector3 a1 = a0 + u * lengthA;
            const double r = logUniform(rng, 1e-3, 0.5) * scale;
            // Half the balls lie on or across A's line past either end, a
            // few radii away, where the bundle can decide.
            const bool past = rng.integer(0, 1) == 0;
            const double along = past ? (rng.integer(0, 1) == 0 ? lengthA + logUniform(rng, 1.0, 20.0) * r
                                                                : -logUniform(rng, 1.0, 20.0) * r)
                                      : rng.uniform(-3.0, 4.0) * lengthA;
            const double off = rng.integer(0, 2) == 0 ? 0.0 : logUniform(rng, 1e-4, 1.0) * (past ? r : scale);
            const MgcVector3 c = a0 + u * along + v * off;
            const double longest = rng.integer(0, 1) == 0 ? 2.0 * r : logUniform(rng, 1e-3, 1.0) * 2.0 * r;
            const double turn = rng.integer(0, 3) == 0 ? 0.0 : logUniform(rng, 1e-7, 1.5);
            const double spin = rng.uniform(0.0, 2.0 * zyk::kPi);
            const MgcVector3 axis =
                Mgc::Unitized(u * std::cos(turn) + (v * std::cos(spin) + w * std::sin(spin)) * std::sin(turn));
            const double lean = rng.integer(0, 2) == 0 ? 0.0 : logUniform(rng, 1e-9, 0.3);
            const double thin = rng.integer(0, 1) == 0 ? 0.0 : logUniform(rng, 1e-12, 1e-2);
            const BundleSegments bundle = bundleInBall(rng, a0, a1, c, r, longest, axis, lean, thin, 400);
            const SegmentCrossingScreen screen(a0, a1);
            const double clearanceSq = SegmentCrossingScreen::lineClearanceSq(r);
            const bool apart = screen.ballClearlyApart(c, r, clearanceSq, longest, bundle.bundle);
            int crossings = 0;
            for (const auto& [b0, b1] : bundle.segments)
                crossings += segmentsIntersect(a0, a1, b0, b1) ? 1 : 0;
            ++balls;
            if (apart) {
                ++decided;
                ASSERT_EQ(crossings, 0) << "trial " << trial << " scale " << scale;
                decidedByBundle += screen.ballClearlyApart(c, r, clearanceSq, longest) ? 0 : 1;
            } else {
                undecidedCrossing += crossings > 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(decided, balls / 5);
    EXPECT_GT(decidedByBundle, balls / 50);
    EXPECT_GT(undecidedCrossing, balls / 20);
}

// A bundle decides from how its segments lie against A: long edges on A's
// line past a1, or steep to it far from A, are apart; the same ball with
// a segment leaning onto A's line, or a bundle that knows nothing, is not.
TEST(SegmentCrossingScreen, BundleAnswersFromItsDirectionsAgainstA)
{
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0);
    const SegmentCrossingScreen screen(a0, a1);
    const auto apart = [&](const MgcVector3& c, double r, double longest, const MgcVector3& axis, double spread,
                           double thickness) {
        SegmentCrossingScreen::Bundle bundle;
        bundle.axis = axis;
        bundle.spread = spread;
        bundle.anchor = c;
        bundle.thickness = thickness;
        return screen.ballClearlyApart(c, r, SegmentCrossingScreen::lineClearanceSq(r), longest, bundle);
    };
    const MgcVector3 x(1, 0, 0), y(0, 1, 0);
    struct Case {
        MgcVector3 c;
        double r;
        double longest;
        MgcVector3 axis;
        double spread;
        double thickness;
        bool apart;
    };
    const std::vector<Case> cases = {
        // Edges on A's line past a1: every one parallel to A.
        {MgcVector3(3.0, 0, 0), 1.5, 1.0, x, 0.0, 0.0, true},
        // The same ball past a1 by less than the parallel margin.
        {MgcVector3(2.5, 0, 0), 1.5, 1.0, x, 0.0, 0.0, false},
        // The same edges leaning onto A's line.
        {MgcVector3(3.0, 0, 0), 1.5, 1.0, x, 0.0032, 0.005, false},
        // Steep edges across A's line far past a1.
        {MgcVector3(3.0, 0, 0), 0.5, 1.0, y, 0.1, 0.1, true},
        // Steep edges across A's line, the ball on A.
        {MgcVector3(0.5, 0, 0), 0.5, 1.0, y, 0.1, 0.1, false},
        // Directions spread past A's: no angle to go by.
        {MgcVector3(3.0, 0, 0), 0.5, 1.0, y, 1.5, 0.5, false},
        // A bundle that knows nothing.
        {MgcVector3(3.0, 0, 0), 1.5, 1.0, MgcVector3(), std::numeric_limits<double>::infinity(),
         std::numeric_limits<double>::infinity(), false},
        // Not a number.
        {MgcVector3(3.0, 0, 0), 1.5, 1.0, x, std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& t = cases[k];
        EXPECT_EQ(apart(t.c, t.r, t.longest, t.axis, t.spread, t.thickness), t.apart) << "case " << k;
        // Without the bundle none of these balls is decided.
        EXPECT_FALSE(screen.ballClearlyApart(t.c, t.r, SegmentCrossingScreen::lineClearanceSq(t.r), t.longest))
            << "case " << k;
    }
}
