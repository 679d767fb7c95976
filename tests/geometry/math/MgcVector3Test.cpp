/*
 * Checks the 3D vector's memory layout, arithmetic, normalisation thresholds, tolerance-based
 * comparison and the building of orthonormal frames. Expected values are mostly exact, since the
 * inputs are small numbers whose results a double can hold; tolerances appear where square roots
 * or divisions round. Tests that assign the static FUZZ first create a guard, because a changed
 * tolerance would leak into later tests.
 */
#include "geometry/math/MgcVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Mgc::MgcVector3;

namespace {

// Restores the process-wide comparison tolerance after a test changes it.
struct FuzzGuard {
    double saved = MgcVector3::FUZZ;
    ~FuzzGuard() { MgcVector3::FUZZ = saved; }
};

// Compares exactly, but 0.0 equals -0.0 here, so a test that cares about the sign of zero needs
// std::signbit as well.
void expectVec(const MgcVector3& v, double x, double y, double z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

}  // namespace

TEST(MgcVector3, LayoutIsThreeDoubles)
{
    static_assert(sizeof(MgcVector3) == 3 * sizeof(double));
    MgcVector3 v[2] = {MgcVector3(1, 2, 3), MgcVector3(4, 5, 6)};
    // The vector converts to a pointer to its first double, so p[4] skips the three doubles of
    // v[0] and lands on v[1].y.
    const double* p = v[0];
    EXPECT_EQ(p[4], 5.0);
    expectVec(MgcVector3(p + 3), 4, 5, 6);
    expectVec(MgcVector3(), 0, 0, 0);
}

TEST(MgcVector3, UnitizeThresholds)
{
    MgcVector3 a(3, 4, 0);
    EXPECT_EQ(a.Unitize(1e-6), 5.0);
    EXPECT_DOUBLE_EQ(a.x, 0.6);
    EXPECT_DOUBLE_EQ(a.y, 0.8);
    EXPECT_EQ(a.z, 0.0);

    MgcVector3 tiny(1e-7, 0, 0);
    EXPECT_EQ(tiny.Unitize(1e-6), 0.0);
    expectVec(tiny, 1e-7, 0, 0);

    // The tolerance is exclusive: a length of exactly 5 with tolerance 5.0 counts as too short.
    MgcVector3 b(3, 4, 0);
    EXPECT_EQ(b.Unitize(5.0), 0.0);
    expectVec(b, 3, 4, 0);

    // A NaN length compares false with any tolerance, so the vector must take the "too short" path
    // and keep its contents.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MgcVector3 n(nan, 0, 0);
    EXPECT_EQ(n.Unitize(), 0.0);
    EXPECT_TRUE(std::isnan(n.x));
}

TEST(MgcVector3, DivisionByEitherZeroGivesMaxReal)
{
    const double big = 1.7976931348623157e308;
    expectVec(MgcVector3(1, 2, 3) / 0.0, big, big, big);
    MgcVector3 v(1, 2, 3);
    v /= -0.0;
    expectVec(v, big, big, big);
    MgcVector3 w(2, 4, 8);
    w /= 2.0;
    expectVec(w, 1, 2, 4);
}

TEST(MgcVector3, UnaryMinusFlipsSignOfZero)
{
    // Subtracting from zero would give +0 for x; only a real sign change yields -0.
    MgcVector3 v = -MgcVector3(0, 1, -2);
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_EQ(v.y, -1.0);
    EXPECT_EQ(v.z, 2.0);
}

TEST(MgcVector3, EqualityFollowsFuzz)
{
    FuzzGuard guard;
    MgcVector3 a(1, 2, 3), b(1, 2, 3.0000001);
    MgcVector3::FUZZ = 0.0;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    MgcVector3::FUZZ = 1e-3;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    // Vectors that are equal within FUZZ must not order either way, or == and < would contradict
    // each other.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b >= a);
}

TEST(MgcVector3, OrderingComparesBitPatternsZFirst)
{
    FuzzGuard guard;
    MgcVector3::FUZZ = 0.0;
    // With FUZZ at 0 the raw bits of the doubles decide. The sign bit is the top bit, so a
    // negative number ranks above a positive one, -2 ranks above -1, and -0.0 ranks above 0.0.
    struct Case {
        MgcVector3 a, b;
        bool less;
    } cases[] = {
        {MgcVector3(0, 0, 1), MgcVector3(0, 0, 2), true},
        {MgcVector3(0, 0, 2), MgcVector3(0, 0, -1), true},   // negative patterns are larger
        {MgcVector3(0, 0, -1), MgcVector3(0, 0, -2), true},  // larger magnitudes later
        {MgcVector3(5, 0, 1), MgcVector3(0, 0, 2), true},    // z decides first
        {MgcVector3(0, 9, 1), MgcVector3(9, 0, 1), false},   // then y
        {MgcVector3(1, 0, 1), MgcVector3(2, 0, 1), true},    // then x
        {MgcVector3(0, 0, 0), MgcVector3(0, 0, -0.0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b > c.a, c.less);
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
    MgcVector3 same(1, 2, 3);
    EXPECT_TRUE(same <= same);
    EXPECT_TRUE(same >= same);
    EXPECT_FALSE(same < same);
    EXPECT_FALSE(same > same);
}

TEST(MgcVector3, ProductsAndLengths)
{
    MgcVector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a.Dot(b), 32.0);
    expectVec(a.Cross(b), -3, 6, -3);
    EXPECT_EQ(a.SquaredLength(), 14.0);
    EXPECT_EQ(MgcVector3(2, 3, 6).Length(), 7.0);
    expectVec(a + b, 5, 7, 9);
    expectVec(b - a, 3, 3, 3);
    expectVec(a * 2.0, 2, 4, 6);
    expectVec(2.0 * a, 2, 4, 6);
    MgcVector3 u = MgcVector3(2, 0, 0).UnitCross(MgcVector3(0, 3, 0));
    expectVec(u, 0, 0, 1);
    // Parallel inputs give a zero cross product, which has to stay zero and not become the huge
    // values that division by zero produces.
    MgcVector3 parallel = MgcVector3(1, 0, 0).UnitCross(MgcVector3(2, 0, 0));
    expectVec(parallel, 0, 0, 0);
}

TEST(MgcVector3, OrthonormalizeGivesOrthonormalFrame)
{
    MgcVector3 v[3] = {MgcVector3(2, 0.1, 0), MgcVector3(1, 3, 0.2), MgcVector3(0.3, 1, 4)};
    MgcVector3::Orthonormalize(v);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(v[i].Dot(v[j]), i == j ? 1.0 : 0.0, 1e-14);
    MgcVector3 degenerate[3] = {MgcVector3(0, 0, 0), MgcVector3(0, 1, 0), MgcVector3(0, 0, 1)};
    MgcVector3::Orthonormalize(degenerate);
    expectVec(degenerate[0], 0, 0, 0);
}

TEST(MgcVector3, GenerateOrthonormalBasisBranches)
{
    // W is already of unit length, which the true flag tells the function. U x V must give W back,
    // so the frame is right-handed.
    MgcVector3 U, V, W(0, 0, 1);
    MgcVector3::GenerateOrthonormalBasis(U, V, W, true);
    expectVec(U, -1, 0, 0);
    expectVec(V, 0, -1, 0);
    expectVec(U.Cross(V), 0, 0, 1);

    // With the flag false W2 is normalised in place, from length sqrt(5) to 1. Its largest
    // component is y, unlike the first case, and U then has no x part.
    MgcVector3 W2(0, 2, 1);
    MgcVector3::GenerateOrthonormalBasis(U, V, W2, false);
    EXPECT_NEAR(W2.Length(), 1.0, 1e-15);
    EXPECT_EQ(U.x, 0.0);
    EXPECT_NEAR(U.Dot(W2), 0.0, 1e-15);
    EXPECT_NEAR(V.Dot(W2), 0.0, 1e-15);
    MgcVector3 c = U.Cross(V);
    EXPECT_NEAR((c - W2).Length(), 0.0, 1e-15);
}

TEST(MgcVector3, ConstantsAndComponentAccess)
{
    expectVec(MgcVector3::ZERO, 0, 0, 0);
    expectVec(MgcVector3::UNIT_X, 1, 0, 0);
    expectVec(MgcVector3::UNIT_Y, 0, 1, 0);
    expectVec(MgcVector3::UNIT_Z, 0, 0, 1);
    MgcVector3 v;
    v.Set(1, 2, 3);
    v[2] = 7;
    v.SetX(4);
    EXPECT_EQ(v.GetX(), 4.0);
    EXPECT_EQ(v.GetY(), 2.0);
    EXPECT_EQ(v.GetZ(), 7.0);
}
