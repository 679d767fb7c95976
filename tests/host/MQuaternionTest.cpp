/*
 * Checks quaternions and Euler angles against the row-vector convention, where the vector stands
 * on the left and the first factor of a product acts first. Where a quaternion is rebuilt from a
 * matrix, either sign is accepted, as q and -q are the same rotation. Angles are in radians.
 */
#include "host/MQuaternion.h"
#include "host/MEulerRotation.h"
#include "host/MMatrix.h"
#include "host/MPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

constexpr double kPi = std::numbers::pi;

TEST(MQuaternionTest, QuarterTurnAboutYGivesItsAxisAndAngle)
{
    const MQuaternion q(kPi / 2.0, MVector::yAxis);
    MVector axis;
    double angle = 0.0;
    ASSERT_TRUE(q.getAxisAngle(axis, angle));
    EXPECT_TRUE(axis.isEquivalent(MVector(0, 1, 0), 1e-12));
    EXPECT_NEAR(angle, kPi / 2.0, 1e-12);
    // Row vectors: x turns into -z under a right-handed quarter turn about y.
    EXPECT_TRUE((MVector::xAxis * q.asMatrix()).isEquivalent(MVector(0, 0, -1), 1e-12));
}

TEST(MQuaternionTest, ProductIsFirstThenSecondLikeMatrixProducts)
{
    // The two axes are not parallel, so the rotations do not commute and a swapped order would
    // show. They are not of unit length either.
    const MQuaternion a(0.7, MVector(1, 2, 3));
    const MQuaternion b(-1.3, MVector(-2, 0.5, 1));
    EXPECT_TRUE((a * b).asMatrix().isEquivalent(a.asMatrix() * b.asMatrix(), 1e-12));
    const MVector v(0.3, -1.0, 2.0);
    EXPECT_TRUE((v * (a * b)).isEquivalent((v * a) * b, 1e-12));
}

TEST(MQuaternionTest, InverseUndoesAndMatrixRoundTrips)
{
    const MQuaternion q(2.5, MVector(0.2, -1, 0.4));
    EXPECT_TRUE((q * q.inverse()).isEquivalent(MQuaternion::identity, 1e-12));
    const MQuaternion back(q.asMatrix());
    EXPECT_TRUE(back.isEquivalent(q, 1e-12) || back.isEquivalent(-q, 1e-12));
    // A positive factor changes the length but not the sign, so here q itself must come back.
    MQuaternion scaled = 3.0 * q;
    scaled.normalizeIt();
    EXPECT_TRUE(scaled.isEquivalent(q, 1e-12));
}

TEST(MQuaternionTest, IdentityAndZeroHaveDefinedAxisAngle)
{
    MVector axis;
    // Starts at 1, so the zero checked below must have been written by the call.
    double angle = 1.0;
    EXPECT_TRUE(MQuaternion().getAxisAngle(axis, angle));
    EXPECT_EQ(angle, 0.0);
    // A zero quaternion is no rotation and has no axis to report.
    EXPECT_FALSE(MQuaternion(0, 0, 0, 0).getAxisAngle(axis, angle));
}

TEST(MQuaternionTest, FromToRotationTurnsOneDirectionIntoTheOther)
{
    const MVector from(1, 2, 0.5), to(-3, 0.1, 2);
    const MQuaternion q(from, to);
    EXPECT_TRUE((from.normal() * q).isEquivalent(to.normal(), 1e-12));
    // Opposite directions have no single shortest axis: any axis at right angles to x will do. The
    // check therefore looks at where x lands and not at the quaternion.
    const MQuaternion half(MVector::xAxis, MVector::xNegAxis);
    EXPECT_TRUE((MVector::xAxis * half).isEquivalent(MVector::xNegAxis, 1e-12));
}

TEST(MEulerRotationTest, XyzOrderAppliesXThenYThenZ)
{
    const MEulerRotation e(0.3, -0.8, 1.9);
    const MMatrix expected = MQuaternion(0.3, MVector::xAxis).asMatrix() *
                             MQuaternion(-0.8, MVector::yAxis).asMatrix() * MQuaternion(1.9, MVector::zAxis).asMatrix();
    EXPECT_TRUE(e.asMatrix().isEquivalent(expected, 1e-12));
}

TEST(MEulerRotationTest, DecomposeRoundTripsEveryOrder)
{
    // The cast relies on the six orders having the values 0 to 5.
    for (int order = 0; order < 6; ++order) {
        const auto o = static_cast<MEulerRotation::RotationOrder>(order);
        // Middle angle within (-pi/2, pi/2): the decomposition's own range.
        const MEulerRotation e(0.4, -1.1, 0.7, o);
        const MEulerRotation back = MEulerRotation::decompose(e.asMatrix(), o);
        EXPECT_TRUE(back.asMatrix().isEquivalent(e.asMatrix(), 1e-10)) << "order " << order;
        // Equal matrices would not prove equal angles: (x + pi, pi - y, z + pi) gives the same
        // rotation in XYZ order. With the middle angle in range the very same three must return.
        EXPECT_TRUE(back.isEquivalent(e, 1e-10)) << "order " << order;
    }
}

TEST(MEulerRotationTest, IsEquivalentComparesAnglesWithinTolerance)
{
    EXPECT_TRUE(MEulerRotation(1, 2, 3).isEquivalent(MEulerRotation(1 + 1e-9, 2, 3), 1e-6));
    EXPECT_FALSE(MEulerRotation(1, 2, 3).isEquivalent(MEulerRotation(1.1, 2, 3), 1e-6));
    // The same three angles in another order do not count as equivalent.
    EXPECT_FALSE(MEulerRotation(1, 2, 3).isEquivalent(MEulerRotation(1, 2, 3, MEulerRotation::kZYX), 1e-6));
}
