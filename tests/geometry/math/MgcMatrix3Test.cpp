/*
 * Exercises the general matrix operations: inverse, products, axis-angle and Euler angle
 * conversions, interpolation and constants. Small integer matrices are compared exactly, while
 * results that involve rounding get a tolerance. The Euler tests are driven by one table that
 * pairs each axis order with its elementary rotations and its conversion methods, so a single loop
 * covers all orders. Conversions are checked mostly as round trips, with separate cases where the
 * angles or the axis are not unique.
 */
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/Constants.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::maxDiff;
using support::randomMatrix;

using Elementary = MgcMatrix3 (*)(double);

// One row of the Euler table. The name doubles as the failure message, since all orders share the
// same test loops. The three functions are the factors of the product from left to right.
struct EulerOrder {
    std::string name;
    Elementary first, second, third;
    bool (MgcMatrix3::*to)(double&, double&, double&) const;
    void (MgcMatrix3::*from)(double, double, double);  // null for orders without one
    bool proper;                                       // first and third axis the same
};

// Lists the six orders with three different axes and the six whose first and third axis agree.
// Rows are filled by position, so the factors, the two method pointers and the flag must all match
// the name; a mixed-up row makes the round trips fail.
std::vector<EulerOrder> eulerOrders()
{
    return {
        {"XYZ", support::rotationX, support::rotationY, support::rotationZ, &MgcMatrix3::ToEulerAnglesXYZ,
         &MgcMatrix3::FromEulerAnglesXYZ, false},
        {"XZY", support::rotationX, support::rotationZ, support::rotationY, &MgcMatrix3::ToEulerAnglesXZY,
         &MgcMatrix3::FromEulerAnglesXZY, false},
        {"YXZ", support::rotationY, support::rotationX, support::rotationZ, &MgcMatrix3::ToEulerAnglesYXZ,
         &MgcMatrix3::FromEulerAnglesYXZ, false},
        {"YZX", support::rotationY, support::rotationZ, support::rotationX, &MgcMatrix3::ToEulerAnglesYZX,
         &MgcMatrix3::FromEulerAnglesYZX, false},
        {"ZXY", support::rotationZ, support::rotationX, support::rotationY, &MgcMatrix3::ToEulerAnglesZXY,
         &MgcMatrix3::FromEulerAnglesZXY, false},
        {"ZYX", support::rotationZ, support::rotationY, support::rotationX, &MgcMatrix3::ToEulerAnglesZYX,
         &MgcMatrix3::FromEulerAnglesZYX, false},
        {"XYX", support::rotationX, support::rotationY, support::rotationX, &MgcMatrix3::ToEulerAnglesXYX, nullptr,
         true},
        {"XZX", support::rotationX, support::rotationZ, support::rotationX, &MgcMatrix3::ToEulerAnglesXZX, nullptr,
         true},
        {"YXY", support::rotationY, support::rotationX, support::rotationY, &MgcMatrix3::ToEulerAnglesYXY, nullptr,
         true},
        {"YZY", support::rotationY, support::rotationZ, support::rotationY, &MgcMatrix3::ToEulerAnglesYZY, nullptr,
         true},
        {"ZXZ", support::rotationZ, support::rotationX, support::rotationZ, &MgcMatrix3::ToEulerAnglesZXZ, nullptr,
         true},
        {"ZYZ", support::rotationZ, support::rotationY, support::rotationZ, &MgcMatrix3::ToEulerAnglesZYZ, nullptr,
         true},
    };
}

// Builds the reference matrix without the conversion code under test. With column vectors the
// third rotation acts first. The grouping, second times third before first, influences rounding,
// which matters where the result is compared to 1e-15.
MgcMatrix3 compose(const EulerOrder& o, double a, double b, double c)
{
    return o.first(a) * (o.second(b) * o.third(c));
}

}  // namespace

TEST(MgcMatrix3, InverseRules)
{
    MgcMatrix3 d;
    d.MakeDiagonal(2, 4, 8);
    // The determinant is 64 and all entries are powers of two, so the reciprocals are exact and no
    // tolerance is needed.
    EXPECT_EQ(d.Inverse((double)1e-14f), MgcMatrix3(0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125));

    MgcMatrix3 ones(1, 1, 1, 1, 1, 1, 1, 1, 1);
    // All 2x2 minors of this matrix vanish, so its adjugate is the zero matrix. That is what a
    // singular input gives back: the adjugate, not divided by the determinant.
    EXPECT_EQ(ones.Inverse((double)1e-14f), MgcMatrix3::ZERO);

    MgcMatrix3 flat;
    flat.MakeDiagonal(1, 1, 0);
    MgcMatrix3 expectedAdjugate;
    expectedAdjugate.MakeDiagonal(0, 0, 1);
    EXPECT_EQ(flat.Inverse((double)1e-14f), expectedAdjugate);

    // Starting from the identity shows that the output is written even when the call returns
    // false. Callers must look at the return value, because the matrix alone does not reveal the
    // failure.
    MgcMatrix3 out = MgcMatrix3::IDENTITY;
    EXPECT_FALSE(flat.Inverse(out, (double)1e-14f));
    EXPECT_EQ(out, expectedAdjugate);
    EXPECT_TRUE(d.Inverse(out, 1e-14));
}

TEST(MgcMatrix3, InverseOfWellConditionedMatrices)
{
    std::mt19937 rng(17);
    int tested = 0;
    while (tested < 1000) {
        MgcMatrix3 m = randomMatrix(rng);
        // Matrices close to singular are skipped because the error of the inverse grows as the
        // determinant shrinks, which would break the 1e-10 limit. The loop counts accepted
        // matrices, so 1000 are really tested.
        if (std::fabs(m.Determinant()) < 0.1)
            continue;
        ++tested;
        MgcMatrix3 inv;
        ASSERT_TRUE(m.Inverse(inv, 1e-14));
        EXPECT_LT(maxDiff(m * inv, MgcMatrix3::IDENTITY), 1e-10);
        EXPECT_LT(maxDiff(inv * m, MgcMatrix3::IDENTITY), 1e-10);
    }
}

TEST(MgcMatrix3, SingularMatrixGivesItsAdjugate)
{
    // Rank 2: rows 0 and 1 span, row 2 = row 0 + row 1. The adjugate A
    // satisfies M A = det I = 0.
    MgcMatrix3 m(1, 2, 3, 4, 5, 6, 5, 7, 9);
    MgcMatrix3 adj = m.Inverse(1e-10);
    // Entry (0, 0) is the minor 5 * 9 - 6 * 7 = 3. The determinant is 3 - 12 + 9 = 0, and since
    // all intermediate values are small integers the comparison can be exact.
    EXPECT_EQ(adj, MgcMatrix3(3, 3, -3, -6, -6, 6, 3, 3, -3));
    EXPECT_LT(maxDiff(m * adj, MgcMatrix3::ZERO), 1e-12);
}

TEST(MgcMatrix3, ProductsAndTransposes)
{
    MgcMatrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10), b(2, 0, 1, 1, 3, 0, 0, 1, 4);
    EXPECT_EQ(a * b, MgcMatrix3(4, 9, 13, 13, 21, 28, 22, 34, 47));
    EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
    EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
    MgcVector3 v(1, -1, 2);
    MgcVector3 av = a * v;
    EXPECT_EQ(av, MgcVector3(5, 11, 19));
    // On the left the vector acts as a row: the first component is 1 * 1 - 1 * 4 + 2 * 7 = 11,
    // whereas a * v starts with 1 - 2 + 6 = 5.
    MgcVector3 va = v * a;
    EXPECT_EQ(va, MgcVector3(11, 13, 17));
    EXPECT_EQ(a.Determinant(), -3.0);
    EXPECT_EQ((2.0 * a)(2, 2), 20.0);
    EXPECT_EQ((a + b)(0, 0), 3.0);
    EXPECT_EQ((a - b)(2, 2), 6.0);
    EXPECT_EQ((-a)(1, 1), -5.0);
    EXPECT_EQ(a.GetColumn(1), MgcVector3(2, 5, 8));
    // The constructor taking three vectors reads them as columns; passing rows would give the
    // transpose.
    EXPECT_EQ(MgcMatrix3(a.GetColumn(0), a.GetColumn(1), a.GetColumn(2)), a);
    const double* raw = a;
    // Storage is row by row: index 5 is row 1, column 2, as 1 * 3 + 2 = 5.
    EXPECT_EQ(raw[5], 6.0);
    EXPECT_EQ(MgcMatrix3(raw), a);
    MgcMatrix3 t;
    MgcMatrix3::TensorProduct(MgcVector3(1, 2, 3), MgcVector3(4, 5, 6), t);
    // Entry (r, c) is component r of the first vector times component c of the second. Entry (0,
    // 1) is 1 * 5 = 5 and entry (1, 0) is 2 * 4 = 8, so swapped arguments would be noticed.
    EXPECT_EQ(t, MgcMatrix3(4, 5, 6, 8, 10, 12, 12, 15, 18));
    EXPECT_TRUE(a != b);
}

TEST(MgcMatrix3, SkewSymmetricTimesVectorIsCross)
{
    MgcVector3 w(0.3, -1.2, 2.5), v(4, 0.5, -1);
    EXPECT_EQ(Mgc::SkewSymmetric(w) * v, w.Cross(v));
}

TEST(MgcMatrix3, OrthonormalizeColumns)
{
    MgcMatrix3 m(2, 0.1, 0.3, 0.2, 3, 1, 0, 0.2, 4);
    m.Orthonormalize();
    EXPECT_LT(maxDiff(m.TransposeTimes(m), MgcMatrix3::IDENTITY), 1e-14);
    // The first column has length 0, and scaling it to unit length yields a non-finite entry
    // instead of an error. Callers need linearly independent columns.
    MgcMatrix3 zeroColumn(0, 1, 0, 0, 0, 1, 0, 0, 0);
    zeroColumn.Orthonormalize();
    EXPECT_FALSE(std::isfinite(zeroColumn(0, 0)));
}

TEST(MgcMatrix3, AxisAngleEdgeCases)
{
    MgcVector3 axis;
    double angle;
    // Without a rotation any axis would do; the x axis is the fixed choice, so callers still
    // receive a unit vector.
    MgcMatrix3::IDENTITY.ToAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis, MgcVector3(1, 0, 0));

    // At a half turn the matrix is symmetric, so the differences of mirrored entries that normally
    // give the axis are all zero. The axis has to come from the diagonal, whose largest entry
    // picks the branch.
    MgcMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1).ToAxisAngle(axis, angle);
    EXPECT_EQ(angle, zyk::kPi);
    EXPECT_EQ(axis, MgcVector3(0, 0, 1));

    support::rotationX(zyk::kPi / 2).ToAxisAngle(axis, angle);
    EXPECT_NEAR(angle, zyk::kPi / 2, 1e-15);
    EXPECT_NEAR((axis - MgcVector3(1, 0, 0)).Length(), 0.0, 1e-15);

    // Half turns about x and y take their branches.
    MgcMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1).ToAxisAngle(axis, angle);
    EXPECT_EQ(axis, MgcVector3(1, 0, 0));
    MgcMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1).ToAxisAngle(axis, angle);
    EXPECT_EQ(axis, MgcVector3(0, 1, 0));
}

TEST(MgcMatrix3, AxisAngleRoundTrips)
{
    std::mt19937 rng(5);
    // Keeping 0.01 away from 0 and pi avoids the angles where the axis is undefined or its sign is
    // open, so axis and angle can be compared directly.
    std::uniform_real_distribution<double> u(-1.0, 1.0), ang(0.01, zyk::kPi - 0.01);
    for (int i = 0; i < 1000; ++i) {
        MgcVector3 axis(u(rng), u(rng), u(rng));
        // Unitize returns the length found before scaling; 0.0 marks a vector that cannot serve as
        // an axis.
        if (axis.Unitize() == 0.0)
            continue;
        double angle = ang(rng);
        MgcMatrix3 m;
        m.FromAxisAngle(axis, angle);
        EXPECT_LT(maxDiff(m.TransposeTimes(m), MgcMatrix3::IDENTITY), 1e-14);
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-14);
        MgcVector3 axis2;
        double angle2;
        m.ToAxisAngle(axis2, angle2);
        EXPECT_NEAR(angle2, angle, 1e-9);
        EXPECT_LT((axis2 - axis).Length(), 1e-9);
    }
}

TEST(MgcMatrix3, AxisAngleNearTheIdentityAndNearAHalfTurn)
{
    MgcVector3 u(2, -1, 3);
    u.Unitize();
    // Near 0 and pi the cosine hardly changes: for 1e-9 it differs from 1 by 5e-19, which a double
    // cannot hold. The angle is thus not fully recoverable, and the rebuilt matrix is compared
    // instead, to 1e-6.
    for (double angle : {1e-9, 3e-7, zyk::kPi - 3e-7, zyk::kPi - 1e-9}) {
        MgcMatrix3 m;
        m.FromAxisAngle(u, angle);
        MgcVector3 axis;
        double back;
        m.ToAxisAngle(axis, back);
        EXPECT_NEAR(axis.Length(), 1.0, 1e-12) << angle;
        MgcMatrix3 rebuilt;
        rebuilt.FromAxisAngle(axis, back);
        EXPECT_LT(maxDiff(rebuilt, m), 1e-6) << angle;
        if (back > 0.0) {  // an angle below rounding reads as 0 with axis x
            // The dot product also fixes the sign; the opposite axis would give about -1.
            EXPECT_GT(axis.Dot(u), 0.99) << angle;
        }
    }
}

TEST(MgcMatrix3, EulerAnglesRoundTripAwayFromTheLimit)
{
    std::mt19937 rng(23);
    for (const EulerOrder& o : eulerOrders()) {
        // The outer angles stop short of pi and -pi, where rounding could turn one into the other
        // and make a correct result look wrong by a full turn.
        std::uniform_real_distribution<double> outer(-zyk::kPi + 1e-3, zyk::kPi - 1e-3);
        // The middle angle stays inside the range where the decomposition is unique: 0 to pi when
        // the first and third axis agree, -pi/2 to pi/2 otherwise. Only then can the angles
        // themselves be compared.
        std::uniform_real_distribution<double> middle =
            o.proper ? std::uniform_real_distribution<double>(0.01, zyk::kPi - 0.01)
                     : std::uniform_real_distribution<double>(-zyk::kPi / 2 + 0.01, zyk::kPi / 2 - 0.01);
        for (int i = 0; i < 200; ++i) {
            double a = outer(rng), b = middle(rng), c = outer(rng);
            MgcMatrix3 m = compose(o, a, b, c);
            if (o.from) {
                MgcMatrix3 built;
                (built.*o.from)(a, b, c);
                EXPECT_LT(maxDiff(built, m), 1e-15) << o.name;
            }
            double ra, rb, rc;
            EXPECT_TRUE((m.*o.to)(ra, rb, rc)) << o.name;
            EXPECT_NEAR(ra, a, 1e-9) << o.name;
            EXPECT_NEAR(rb, b, 1e-9) << o.name;
            EXPECT_NEAR(rc, c, 1e-9) << o.name;
        }
    }
}

TEST(MgcMatrix3, EulerAnglesAtTheLimitReturnFalseAndRebuildTheMatrix)
{
    std::mt19937 rng(29);
    // At the limit only the sum or the difference of the outer angles matters. This range keeps
    // both within 2.8 of zero, short of pi.
    std::uniform_real_distribution<double> outer(-1.4, 1.4);
    for (const EulerOrder& o : eulerOrders()) {
        const double limits[2] = {o.proper ? 0.0 : zyk::kPi / 2, o.proper ? zyk::kPi : -zyk::kPi / 2};
        for (double b : limits) {
            int limitHits = 0;
            for (int i = 0; i < 20; ++i) {
                double a = outer(rng), c = outer(rng);
                MgcMatrix3 m = compose(o, a, b, c);
                double ra, rb, rc;
                bool unique = (m.*o.to)(ra, rb, rc);
                if (unique) {
                    // Rounding kept the test entry inside (-1, 1): still a valid decomposition.
                    EXPECT_LT(maxDiff(compose(o, ra, rb, rc), m), 1e-7) << o.name;
                    continue;
                }
                // Here the first angle carries the whole turn and the third is set to 0. For XYZ
                // with b = pi/2, a = 0.5 and c = 0.25 give the same matrix as a = 0.75 and c = 0.
                ++limitHits;
                EXPECT_EQ(rb, b) << o.name;
                EXPECT_EQ(rc, 0.0) << o.name;
                EXPECT_LT(maxDiff(compose(o, ra, rb, rc), m), 1e-12) << o.name << " b=" << b;
            }
            // Without this count the test could pass by rounding alone, with the limit branch
            // never taken.
            EXPECT_GT(limitHits, 0) << o.name << " b=" << b;
        }
    }
}

TEST(MgcMatrix3, EulerAnglesExactLimitCases)
{
    double a, b, c;
    MgcMatrix3 m(0, 0, 1, 0, 1, 0, -1, 0, 0);  // support::rotationY(pi/2) with exact entries
    EXPECT_FALSE(m.ToEulerAnglesXYZ(a, b, c));
    EXPECT_EQ(b, zyk::kPi / 2);
    EXPECT_EQ(c, 0.0);
    // The third factor is left out because c is 0 and its rotation is the identity.
    EXPECT_LT(maxDiff(support::rotationX(a) * support::rotationY(b), m), 1e-15);

    MgcMatrix3 xyz = support::rotationX(0.1) * (support::rotationY(0.2) * support::rotationZ(0.3));
    EXPECT_TRUE(xyz.ToEulerAnglesXYZ(a, b, c));
    EXPECT_NEAR(a, 0.1, 1e-15);
    EXPECT_NEAR(b, 0.2, 1e-15);
    EXPECT_NEAR(c, 0.3, 1e-15);

    // A NaN test entry takes the upper-limit branch.
    MgcMatrix3 nanMatrix = MgcMatrix3::IDENTITY;
    nanMatrix(0, 2) = std::nan("");
    // Ordered comparisons with NaN are false, so the outcome depends on how the range checks are
    // arranged. Rearranging them can change this result.
    EXPECT_FALSE(nanMatrix.ToEulerAnglesXYZ(a, b, c));
    EXPECT_EQ(b, zyk::kPi / 2);
}

TEST(MgcMatrix3, Slerp)
{
    MgcMatrix3 half = MgcMatrix3::Slerp(0.5, MgcMatrix3::IDENTITY, support::rotationZ(1.0));
    EXPECT_LT(maxDiff(half, support::rotationZ(0.5)), 1e-15);
    MgcMatrix3 r0 = support::rotationX(0.3) * support::rotationY(-0.4),
               r1 = support::rotationZ(0.9) * support::rotationX(1.1);
    EXPECT_LT(maxDiff(MgcMatrix3::Slerp(0.0, r0, r1), r0), 1e-15);
    EXPECT_LT(maxDiff(MgcMatrix3::Slerp(1.0, r0, r1), r1), 1e-14);
}

TEST(MgcMatrix3, ConstantsAndSetters)
{
    MgcMatrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The default constructor zeroes the matrix; it does not produce the identity.
    EXPECT_EQ(MgcMatrix3(), MgcMatrix3::ZERO);
    m.SetIdentity();
    EXPECT_EQ(m, MgcMatrix3::IDENTITY);
    m.SetZero();
    EXPECT_EQ(m, MgcMatrix3::ZERO);
    // The value is the float 1e-6f widened to double, so it differs slightly from the double
    // literal 1e-6.
    EXPECT_EQ(MgcMatrix3::EPSILON, 9.999999974752427e-07);
    // Indexing by row gives access to the stored entries, so the assignment changes the matrix
    // itself.
    m[1][2] = 4.0;
    EXPECT_EQ(m(1, 2), 4.0);
}
