/*
 * Tests quaternions stored as w, x, y, z as rotations and as plain four-component values.
 * Conversions to and from matrices and axis-angle form are checked as round trips, and
 * interpolation at its ends and for unit length. Equality works on the stored bytes, so exact
 * comparisons are kept for results whose every bit is known, signs of zeros included, and qDiff
 * handles the rest. A fixed table records what happens for zero, NaN and out-of-range input.
 */
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/Constants.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using Mgc::Quaternion;

namespace {
using support::maxDiff;
using support::qDiff;

}  // namespace

TEST(Quaternion, RotationRoundTrips)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int i = 0; i < 1000; ++i) {
        Quaternion q = support::randomUnitQuaternion(rng);
        MgcMatrix3 m;
        q.ToRotationMatrix(m);
        EXPECT_LT(maxDiff(m.TransposeTimes(m), MgcMatrix3::IDENTITY), 1e-14);
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-14);

        Quaternion back(m);
        // q and -q describe the same rotation, and the matrix does not keep the sign. Either one
        // is a correct result, so the nearer is used.
        double d = std::min(qDiff(back, q), qDiff(back, -q));
        EXPECT_LT(d, 1e-12);

        MgcVector3 v(u(rng), u(rng), u(rng));
        MgcVector3 r = q.Rotate(v);
        EXPECT_LT((r - m * v).Length(), 1e-15);
        // p q applies q first
        Quaternion p = support::randomUnitQuaternion(rng);
        EXPECT_LT(((p * q).Rotate(v) - p.Rotate(q.Rotate(v))).Length(), 1e-13);

        MgcVector3 columns[3];
        q.ToRotationMatrix(columns);
        EXPECT_EQ(columns[1], m.GetColumn(1));
        EXPECT_LT(std::min(qDiff(Quaternion(columns), q), qDiff(Quaternion(columns), -q)), 1e-12);
    }
}

TEST(Quaternion, AxisAngleRoundTrips)
{
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> u(-1.0, 1.0), ang(1e-3, zyk::kPi - 1e-3);
    // Below a half turn the half angle stays under pi/2 and w is positive, so the same axis and
    // angle come back rather than the opposite axis with the complementary angle.
    for (int i = 0; i < 1000; ++i) {
        MgcVector3 axis(u(rng), u(rng), u(rng));
        if (axis.Unitize() == 0.0)
            continue;
        double angle = ang(rng);
        Quaternion q(axis, angle);
        MgcVector3 axis2;
        double angle2;
        q.ToAxisAngle(axis2, angle2);
        EXPECT_NEAR(angle2, angle, 1e-12);
        EXPECT_LT((axis2 - axis).Length(), 1e-12);
        MgcMatrix3 m;
        m.FromAxisAngle(axis, angle);
        MgcMatrix3 mq;
        q.ToRotationMatrix(mq);
        // The quaternion and the matrix, built separately from the same axis and angle, must
        // agree; this catches a difference in handedness that a round trip alone would miss.
        EXPECT_LT(maxDiff(m, mq), 1e-14);
    }
}

TEST(Quaternion, FromRotationMatrixBranches)
{
    // The three half turns have trace -1, so w is 0 and cannot serve as divisor. The largest
    // diagonal entry then selects the component to start from: x here, z and y in the next two
    // lines. The identity, with trace 3, goes through w.
    EXPECT_EQ(Quaternion(MgcMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1)), Quaternion(0, 1, 0, 0));
    EXPECT_EQ(Quaternion(MgcMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1)), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Quaternion(MgcMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1)), Quaternion(0, 0, 1, 0));
    EXPECT_EQ(Quaternion(MgcMatrix3::IDENTITY), Quaternion(1, 0, 0, 0));
    MgcMatrix3 m;
    // The components hold the half angle, so cos(0.5) and sin(0.5) stand for a turn by 1.0.
    Quaternion(std::cos(0.5), 0, 0, std::sin(0.5)).ToRotationMatrix(m);
    EXPECT_LT(maxDiff(m, support::rotationZ(1.0)), 1e-15);
}

TEST(Quaternion, ExactRuleTable)
{
    const double big = 1.7976931348623157e308;
    // Division by zero sets each component to the largest finite double, whatever its own value,
    // so no infinity or NaN arises. Negative zero compares equal to zero and gives the same
    // result, without a change of sign.
    EXPECT_EQ(Quaternion(1, 2, 3, 4) / 0.0, Quaternion(big, big, big, big));
    Quaternion d(1, 2, 3, 4);
    d /= -0.0;
    EXPECT_EQ(d, Quaternion(big, big, big, big));

    Quaternion z = Quaternion::ZERO;
    // Normalize returns the length it found. A return of 0.0 means there was no direction to keep
    // and the quaternion is now zero, so callers relying on a unit result must check it.
    EXPECT_EQ(z.Normalize(), 0.0);
    EXPECT_EQ(z, Quaternion::ZERO);
    Quaternion n(0, 3, 0, 4);
    EXPECT_EQ(n.Normalize(), 5.0);
    EXPECT_NEAR(qDiff(n, Quaternion(0, 0.6, 0, 0.8)), 0.0, 2e-16);
    Quaternion nan(std::nan(""), 0, 0, 0);
    // NaN input is handled like zero length: the result is a clean zero quaternion and the NaN
    // does not spread.
    EXPECT_EQ(nan.Normalize(), 0.0);
    EXPECT_EQ(nan, Quaternion::ZERO);

    EXPECT_EQ(Quaternion(0, 0, 0, 0).Exp(), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(Quaternion::IDENTITY.Log(), Quaternion(0, 0, 0, 0));
    // Comparing bytes reverses two usual rules for doubles: 0.0 and -0.0 differ, and a NaN equals
    // an identical NaN. Computed values should therefore be compared with a tolerance.
    EXPECT_FALSE(Quaternion(1, 0, 0, 0) == Quaternion(1, 0, 0, -0.0));
    EXPECT_TRUE(Quaternion(1, 0, 0, 0) != Quaternion(1, 0, 0, -0.0));
    Quaternion sameNan(std::nan(""), 1, 2, 3);
    EXPECT_TRUE(sameNan == sameNan);

    // Zero has no inverse; the zero quaternion is returned as the mark of failure.
    EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
    // The inverse is the conjugate divided by the squared length: -2 / 4 = -0.5.
    Quaternion inv = Quaternion(0, 2, 0, 0).Inverse();
    EXPECT_EQ(inv, Quaternion(0, -0.5, -0.0, -0.0));  // negated zeros stay negative

    MgcVector3 axis;
    double angle;
    Quaternion::IDENTITY.ToAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis, MgcVector3(1, 0, 0));
    // w lies outside the domain of the arc cosine, which would give NaN. The pinned angle is the
    // one for w = -1, twice pi.
    Quaternion(-1.5, 1e-9, 0, 0).ToAxisAngle(axis, angle);
    EXPECT_EQ(angle, 2.0 * zyk::kPi);
}

TEST(Quaternion, OrderingComparesLittleEndianBytes)
{
    // w decides first; within a double the lowest-order byte decides first.
    EXPECT_TRUE(Quaternion(1, 9, 9, 9) < Quaternion(2, 0, 0, 0) || Quaternion(2, 0, 0, 0) < Quaternion(1, 9, 9, 9));
    // b is 1 + 2^-52, whose lowest byte is 0x01 where that of a is 0x00.
    double a = 1.0, b = std::nextafter(1.0, 2.0);  // differ in the lowest byte only
    EXPECT_TRUE(Quaternion(a, 0, 0, 0) < Quaternion(b, 0, 0, 0));
    // 2.0 (0x4000...) and 1.5 (0x3FF8...): byte 6 (0x00 against 0xF8) decides
    // before the top byte, so 1.5 orders after 2.0.
    EXPECT_TRUE(Quaternion(1.5, 0, 0, 0) > Quaternion(2.0, 0, 0, 0));
    // 1 + 2^-52 versus 2: the low byte 0x01 of the first beats 0x00 of the second.
    EXPECT_TRUE(Quaternion(b, 0, 0, 0) > Quaternion(2.0, 0, 0, 0));
    EXPECT_TRUE(Quaternion(1, 2, 3, 4) <= Quaternion(1, 2, 3, 4));
    EXPECT_TRUE(Quaternion(1, 2, 3, 4) >= Quaternion(1, 2, 3, 4));
}

TEST(Quaternion, ProductIsHamilton)
{
    Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    EXPECT_EQ(i * j, k);
    // Negating k turns its zeros into -0.0, which the bytewise comparison would tell apart from
    // 0.0; the difference ignores this.
    EXPECT_EQ(qDiff(j * i, -k), 0.0);
    EXPECT_EQ(i * i, Quaternion(-1, 0, 0, 0));
    Quaternion p(1, 2, 3, 4), q(5, 6, 7, 8);
    // w is 1 * 5 - 2 * 6 - 3 * 7 - 4 * 8 = -60, and x is 1 * 6 + 2 * 5 + 3 * 8 - 4 * 7 = 12.
    EXPECT_EQ(p * q, Quaternion(-60, 12, 30, 24));
    EXPECT_EQ(p.Dot(q), 70.0);
    EXPECT_EQ(p + q, Quaternion(6, 8, 10, 12));
    EXPECT_EQ(q - p, Quaternion(4, 4, 4, 4));
    EXPECT_EQ(2.0 * p, Quaternion(2, 4, 6, 8));
    EXPECT_EQ(p.Conjugate(), Quaternion(1, -2, -3, -4));
    EXPECT_EQ(p.SquaredLength(), 30.0);
    EXPECT_EQ(p.W(), 1.0);
    // The accessor returns a reference, so this writes the stored component, which is also index
    // 3.
    p.Z() = 9.0;
    EXPECT_EQ(p[3], 9.0);
}

TEST(Quaternion, Slerp)
{
    std::mt19937 rng(47);
    Quaternion p = support::randomUnitQuaternion(rng), q = support::randomUnitQuaternion(rng), r;
    // With equal ends the angle is 0 and the usual weights would divide by sin(0). The result must
    // be p bit for bit, not just close to it.
    for (double t : {0.0, 0.3, 1.0})
        EXPECT_EQ(r.Slerp(t, p, p), p);
    r.Slerp(0.5, Quaternion::IDENTITY, Quaternion(0, 0, 0, 1));
    // The ends are a right angle apart, so both weights are sin(pi/4) / sin(pi/2) = sqrt(0.5).
    EXPECT_LT(qDiff(r, Quaternion(std::sqrt(0.5), 0, 0, std::sqrt(0.5))), 1e-15);
    r.Slerp(0.0, p, q);
    EXPECT_LT(qDiff(r, p), 1e-15);
    r.Slerp(1.0, p, q);
    EXPECT_LT(qDiff(r, q), 1e-14);
    r.Slerp(0.37, p, q);
    EXPECT_NEAR(r.Length(), 1.0, 1e-14);
    // No sign flip: towards -p the path goes the long way and stays on the sphere.
    Quaternion farAway = -p;
    for (double t : {0.25, 0.5, 0.75}) {
        r.Slerp(t, p, farAway);
        EXPECT_NEAR(r.Length(), 1.0, 1e-14);
        // The path runs half way round the sphere at constant speed, so the angle to p is t * pi;
        // at t = 0.5 the result is perpendicular to p.
        EXPECT_NEAR(r.Dot(p), std::cos(t * zyk::kPi), 1e-14);
    }
    r.Slerp(1.0, p, farAway);
    EXPECT_LT(qDiff(r, farAway), 1e-14);
    r.SlerpExtraSpins(0.5, p, farAway, 1);
    EXPECT_NEAR(r.Length(), 1.0, 1e-14);
}

TEST(Quaternion, SlerpExtraSpinsEndsMatch)
{
    std::mt19937 rng(53);
    Quaternion p = support::randomUnitQuaternion(rng), q = support::randomUnitQuaternion(rng), r;
    r.SlerpExtraSpins(0.0, p, q, 2);
    EXPECT_LT(qDiff(r, p), 1e-14);
    r.SlerpExtraSpins(1.0, p, q, 2);  // two extra half turns: back on q
    EXPECT_LT(qDiff(r, q), 1e-13);
    // With no extra spins the method has to reduce to plain Slerp.
    r.SlerpExtraSpins(0.4, p, q, 0);
    Quaternion s;
    s.Slerp(0.4, p, q);
    EXPECT_LT(qDiff(r, s), 1e-15);
}

TEST(Quaternion, SquadPassesThroughItsEnds)
{
    std::mt19937 rng(59);
    Quaternion q0 = support::randomUnitQuaternion(rng), q1 = support::randomUnitQuaternion(rng),
               q2 = support::randomUnitQuaternion(rng), q3 = support::randomUnitQuaternion(rng);
    // Slerp does not flip signs itself, so neighbours are first brought to the same side. The
    // order matters: q1 must have its final sign before q2 is compared with it, and q2 before q3.
    if (q0.Dot(q1) < 0)
        q1 = -q1;
    if (q1.Dot(q2) < 0)
        q2 = -q2;
    if (q2.Dot(q3) < 0)
        q3 = -q3;
    Quaternion a1, a2, r;
    // Each control point is computed from a key and its two neighbours. The curve from q1 to q2
    // therefore needs four keys, although it touches only the middle two.
    a1.Intermediate(q0, q1, q2);
    a2.Intermediate(q1, q2, q3);
    EXPECT_NEAR(a1.Length(), 1.0, 1e-14);
    r.Squad(0.0, q1, a1, a2, q2);
    EXPECT_LT(qDiff(r, q1), 1e-14);
    r.Squad(1.0, q1, a1, a2, q2);
    EXPECT_LT(qDiff(r, q2), 1e-13);
    r.Squad(0.5, q1, a1, a2, q2);
    EXPECT_NEAR(r.Length(), 1.0, 1e-13);
}

TEST(Quaternion, ExpAndLogAreInverse)
{
    // This is the unit axis (0.6, 0, 0.8) with half angle 0.7. The logarithm is the axis times
    // that half angle with w = 0, so x is 0.42.
    Quaternion q(std::cos(0.7), 0.6 * std::sin(0.7), 0.0, 0.8 * std::sin(0.7));
    Quaternion l = q.Log();
    EXPECT_EQ(l.w, 0.0);
    EXPECT_NEAR(l.x, 0.6 * 0.7, 1e-15);
    EXPECT_LT(qDiff(l.Exp(), q), 1e-15);
}

TEST(Quaternion, AlignTakesUToV)
{
    Quaternion q;
    // For opposite vectors u + v is zero and gives no half-way direction, so a perpendicular axis
    // is chosen: a half turn about z. The sign bit of x is checked separately because 0.0 and -0.0
    // compare equal as doubles.
    q.Align(MgcVector3(1, 0, 0), MgcVector3(-1, 0, 0));
    EXPECT_EQ(q.w, 0.0);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_TRUE(std::signbit(q.x));
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 1.0);

    std::mt19937 rng(61);
    std::normal_distribution<double> n(0.0, 1.0);
    for (int i = 0; i < 200; ++i) {
        MgcVector3 u(n(rng), n(rng), n(rng)), v(n(rng), n(rng), n(rng));
        // Align expects unit vectors, so both are scaled first.
        u.Unitize();
        v.Unitize();
        q.Align(u, v);
        EXPECT_NEAR(q.Length(), 1.0, 1e-14);
        EXPECT_LT((q.Rotate(u) - v).Length(), 1e-13);
    }
}

TEST(Quaternion, AlignOfNearlyOppositeDirectionsIsStillARotation)
{
    // The half-way vector is too short to normalize: the result must still be
    // a unit quaternion taking u (almost) to v.
    double d = 1e-7;
    MgcVector3 u(1, 0, 0), v(-std::cos(d), std::sin(d), 0);
    Quaternion q;
    q.Align(u, v);
    EXPECT_NEAR(q.Length(), 1.0, 1e-15);
    // The limit is wider than d, so a half turn taking u exactly to its opposite, 1e-7 away from
    // v, is accepted.
    EXPECT_LT((q.Rotate(u) - v).Length(), 1e-6);
}

TEST(Quaternion, TwistSwingDecompositions)
{
    std::mt19937 rng(67);
    MgcVector3 V(0.2, -0.5, 0.84);
    V.Unitize();
    for (int i = 0; i < 100; ++i) {
        Quaternion q = support::randomUnitQuaternion(rng);
        Quaternion copy = q, twist, swing;
        q.DecomposeTwistTimesSwing(V, twist, swing);
        // The comparison is bitwise: decomposing must leave q untouched.
        EXPECT_EQ(q, copy);
        EXPECT_LT(qDiff(twist * swing, q), 1e-14);
        // swing takes V where q takes it; twist turns about q V.
        EXPECT_LT((swing.Rotate(V) - q.Rotate(V)).Length(), 1e-13);
        EXPECT_LT((twist.Rotate(q.Rotate(V)) - q.Rotate(V)).Length(), 1e-13);

        // The output arguments follow the order of the product, so swing comes first here and
        // twist came first above. In this order the twist is applied before the swing.
        q.DecomposeSwingTimesTwist(V, swing, twist);
        EXPECT_LT(qDiff(swing * twist, q), 1e-14);
    }
}

TEST(Quaternion, ConstantsAtLoad)
{
    EXPECT_EQ(Quaternion::IDENTITY, Quaternion(1, 0, 0, 0));
    EXPECT_EQ(Quaternion::ZERO, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Quaternion::ms_fTolerance, 1e-8);
    EXPECT_EQ(Quaternion::ms_fRootTwo, std::sqrt(2.0));
    EXPECT_EQ(Quaternion::ms_fRootHalf, std::sqrt(0.5));
    // The table gives the next axis index in cyclic order: 0 leads to 1, and 2 wraps round to 0.
    EXPECT_EQ(Quaternion::ms_iNext[0], 1);
    EXPECT_EQ(Quaternion::ms_iNext[2], 0);
}
