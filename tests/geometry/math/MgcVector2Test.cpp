/*
 * Pins down the 2D vector's arithmetic, division by zero, normalisation and ordering with small
 * hand-computed values. Ordering and equality read the static MgcVector2::FUZZ, which is shared by
 * the whole process, so the test that changes it holds a guard that puts the old value back.
 */
#include "geometry/math/MgcVector2.h"

#include <gtest/gtest.h>

using Mgc::MgcVector2;

namespace {
// The member initialiser reads FUZZ at construction, so the guard must be created before the test
// assigns FUZZ.
struct Fuzz2Guard {
    double saved = MgcVector2::FUZZ;
    ~Fuzz2Guard() { MgcVector2::FUZZ = saved; }
};
}  // namespace

TEST(MgcVector2, CrossIsQuarterTurnClockwise)
{
    MgcVector2 c = MgcVector2(1, 0).Cross();
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, -1.0);
    MgcVector2 u = MgcVector2(0, 3).UnitCross();
    EXPECT_EQ(u.x, 1.0);
    EXPECT_EQ(u.y, 0.0);
}

TEST(MgcVector2, DivisionAndUnitizeRules)
{
    const double big = 1.7976931348623157e308;
    MgcVector2 d = MgcVector2(1, 2) / -0.0;
    EXPECT_EQ(d.x, big);
    EXPECT_EQ(d.y, big);
    MgcVector2 a(3, 4);
    EXPECT_EQ(a.Unitize(1e-6), 5.0);
    EXPECT_DOUBLE_EQ(a.x, 0.6);
    // A length of 1e-7 is below the 1e-6 tolerance, so Unitize returns 0 and leaves the vector
    // unscaled.
    MgcVector2 t(1e-7, 0);
    EXPECT_EQ(t.Unitize(1e-6), 0.0);
    EXPECT_EQ(t.x, 1e-7);
}

TEST(MgcVector2, OrderingComparesYThenX)
{
    Fuzz2Guard guard;
    MgcVector2::FUZZ = 0.0;
    EXPECT_TRUE(MgcVector2(5, 1) < MgcVector2(0, 2));
    // A negative y sorts after a positive one, so this is not numeric order.
    EXPECT_TRUE(MgcVector2(0, 2) < MgcVector2(0, -1));
    EXPECT_TRUE(MgcVector2(1, 2) < MgcVector2(2, 2));
    EXPECT_FALSE(MgcVector2(1, 2) == MgcVector2(1, 2.0000001));
    MgcVector2::FUZZ = 1e-3;
    EXPECT_TRUE(MgcVector2(1, 2) == MgcVector2(1, 2.0000001));
    EXPECT_FALSE(MgcVector2(1, 2) < MgcVector2(1, 2.0000001));
}

TEST(MgcVector2, OrthonormalizeMakesPerpendicularUnitPair)
{
    MgcVector2 v[2] = {MgcVector2(3, 1), MgcVector2(1, 2)};
    MgcVector2::Orthonormalize(v);
    EXPECT_NEAR(v[0].Length(), 1.0, 1e-15);
    EXPECT_NEAR(v[1].Length(), 1.0, 1e-15);
    EXPECT_NEAR(v[0].Dot(v[1]), 0.0, 1e-15);
}

TEST(MgcVector2, ArithmeticAndConstants)
{
    MgcVector2 a(1, 2), b(3, 5);
    EXPECT_EQ((a + b).y, 7.0);
    EXPECT_EQ((b - a).x, 2.0);
    EXPECT_EQ(a.Dot(b), 13.0);
    EXPECT_EQ((a * 3.0).y, 6.0);
    EXPECT_EQ(MgcVector2::UNIT_Y.y, 1.0);
    EXPECT_EQ(MgcVector2::ZERO.x, 0.0);
    EXPECT_EQ(MgcVector2::UNIT_X.x, 1.0);
    static_assert(sizeof(MgcVector2) == 2 * sizeof(double));
}
