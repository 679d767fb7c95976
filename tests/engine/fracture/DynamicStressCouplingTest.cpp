#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "support/BodyChecks.h"
#include "support/Comparisons.h"
#include "support/JointPair.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::JointPair;
using support::pointVelocity;

MgcVector3 worldAnchorP(const JointPair& pair)
{
    return pair.p.dyn.rotation * pair.joint.getPAnchor() + pair.p.dyn.position;
}

MgcVector3 worldAnchorC(const JointPair& pair)
{
    return pair.c.dyn.rotation * pair.joint.getCAnchor() + pair.c.dyn.position;
}

MgcVector3 errorOf(const JointPair& pair)
{
    DenseVector v(3);
    EXPECT_TRUE(pair.joint.getPositionError(v, 0));
    return MgcVector3(v[0], v[1], v[2]);
}

// The joint's rows: joint-point velocity of the pNode side minus the cNode side's.
MgcVector3 rowVelocity(const JointPair& pair, const MgcVector3& P)
{
    return pointVelocity(pair.p.threadDyn[0], P) - pointVelocity(pair.c.threadDyn[0], P);
}

}  // namespace

// The error is the pNode side's world anchor minus the cNode side's, placed
// at the asked row; rows that do not fit write nothing.
TEST(DynamicStressCoupling, PositionErrorIsTheGapBetweenTheWorldAnchors)
{
    JointPair pair;
    EXPECT_LT(errorOf(pair).Length(), 1e-12);  // attached at one point
    pair.p.setPosition(pair.p.dyn.position + MgcVector3(0.01, -0.02, 0.005));
    const MgcVector3 gap = worldAnchorP(pair) - worldAnchorC(pair);
    support::expectNear(errorOf(pair), gap, 1e-15, "error");
    support::expectNear(gap, MgcVector3(0.01, -0.02, 0.005), 1e-12, "gap");

    DenseVector v(5);
    v[0] = v[1] = 7.0;
    ASSERT_TRUE(pair.joint.getPositionError(v, 2));
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[2], gap.x);
    EXPECT_EQ(v[4], gap.z);
    EXPECT_FALSE(pair.joint.getPositionError(v, 3));
    EXPECT_FALSE(pair.joint.getPositionError(v, -1));
    DynamicStress loose;
    EXPECT_FALSE(loose.getPositionError(v, 0));
}

// +J on pNode and -J on cNode at the joint point, on the live state: the
// momentum of the pair is kept, its angular momentum about the joint point
// too, and a static end takes nothing.
TEST(DynamicStressCoupling, LiveImpulsesActOnBothEndsOppositely)
{
    for (bool staticP : {false, true}) {
        JointPair pair;
        if (staticP)
            pair.p.enableStatic();
        const RBDynamics p0 = pair.p.dyn;
        const RBDynamics c0 = pair.c.dyn;
        const MgcVector3 J(0.3, -0.2, 0.5);
        pair.joint.applyLiveImpulses(J);
        const MgcVector3 dpC = pair.c.dyn.velocity * pair.c.getMass() - c0.velocity * pair.c.getMass();
        support::expectNear(dpC, -J, 1e-12, "cNode momentum");
        if (staticP) {
            EXPECT_TRUE(support::sameBits(pair.p.dyn, p0));
        } else {
            const MgcVector3 dpP = pair.p.dyn.velocity * pair.p.getMass() - p0.velocity * pair.p.getMass();
            support::expectNear(dpP, J, 1e-12, "pNode momentum");
        }
    }
}

// The two-body block is the change of the joint's rows per unit joint
// impulse: applying L on the state copies changes the rows by block L.
TEST(DynamicStressCoupling, TwoBodyBlockPredictsTheChangeOfTheRows)
{
    for (bool staticP : {false, true}) {
        JointPair pair;
        if (staticP)
            pair.p.enableStatic();
        pair.c.setVelocity(MgcVector3(0.2, 0.1, -0.3));
        pair.copyToThread();
        const MgcVector3 P = pair.joint.getWorldPosition();
        const MgcMatrix3 block = pair.joint.twoBodyBlock(0);
        const MgcVector3 L(0.4, -0.7, 0.25);
        const MgcVector3 before = rowVelocity(pair, P);
        if (!staticP)
            pair.p.applyImpulseThread(L, P, 0);
        pair.c.applyImpulseThread(-L, P, 0);
        support::expectNear(rowVelocity(pair, P) - before, block * L, 1e-12, "rows");
    }
    JointPair pair;
    EXPECT_EQ(pair.joint.twoBodyBlock(32).Determinant(), 0.0);
}

// A correction by the positional impulse that solves block D = -error closes
// a small gap to second order, moving the ends in inverse proportion to
// their masses; a static end stays.
TEST(DynamicStressCoupling, PositionCorrectionClosesASmallGap)
{
    for (bool staticP : {false, true}) {
        JointPair pair;
        if (staticP)
            pair.p.enableStatic();
        pair.c.setPosition(pair.c.dyn.position + MgcVector3(-0.002, 0.001, 0.0015));
        pair.copyToThread();
        const RBDynamics p0 = pair.p.dyn;
        const MgcVector3 error = errorOf(pair);
        ASSERT_GT(error.Length(), 1e-3);
        const MgcVector3 D = pair.joint.twoBodyBlock(0).Inverse(1e-12) * (-error);
        DenseVector x(4);
        x[1] = D.x;
        x[2] = D.y;
        x[3] = D.z;
        ASSERT_TRUE(pair.joint.correctPositions(x, 1));
        EXPECT_LT(errorOf(pair).Length(), 1e-5) << staticP;
        if (staticP)
            EXPECT_TRUE(support::sameBits(pair.p.dyn, p0));
        else
            support::expectNear(pair.p.dyn.position - p0.position, D * pair.p.dyn.invMass, 1e-15, "pNode move");
        EXPECT_FALSE(pair.joint.correctPositions(x, 2));
    }
}

// Each coupling column is the change of the joint's rows per unit impulse
// of that contact on the end, and each coupling row the change of the
// contact's normal velocity per unit joint impulse; zero for a static end.
TEST(DynamicStressCoupling, ContactCouplingMatchesTheVelocityChanges)
{
    const MgcVector3 points[2] = {MgcVector3(1.5, -0.9, 0.4), MgcVector3(0.9, 1.1, -0.45)};
    const MgcVector3 normals[2] = {MgcVector3(0.0, 1.0, 0.0), MgcVector3(0.6, 0.0, -0.8)};
    for (bool onP : {false, true}) {
        JointPair pair;
        pair.copyToThread();
        BoxTestBody& end = onP ? pair.p : pair.c;
        DenseMatrix A(6, 6);
        ASSERT_TRUE(pair.joint.writeContactCoupling(A, 1, 4, &end, points, normals, 2, 0));
        const MgcVector3 P = pair.joint.getWorldPosition();
        for (int k = 0; k < 2; ++k) {
            const MgcVector3 before = rowVelocity(pair, P);
            const RBDynamics saved = end.threadDyn[0];
            end.applyImpulseThread(normals[k], points[k], 0);
            const MgcVector3 change = rowVelocity(pair, P) - before;
            end.threadDyn[0] = saved;
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(A.at(1 + a, 4 + k), change[a], 1e-12) << onP << " column " << k;
                EXPECT_EQ(A.at(4 + k, 1 + a), A.at(1 + a, 4 + k));
            }
            // A unit joint impulse along x changes the contact's normal velocity by the row.
            MgcVector3 unitX(1.0, 0.0, 0.0);
            const double normalBefore = pointVelocity(end.threadDyn[0], points[k]).Dot(normals[k]);
            end.applyImpulseThread(onP ? unitX : -unitX, P, 0);
            const double normalAfter = pointVelocity(end.threadDyn[0], points[k]).Dot(normals[k]);
            end.threadDyn[0] = saved;
            EXPECT_NEAR(A.at(4 + k, 1), normalAfter - normalBefore, 1e-12) << onP << " row " << k;
        }
        EXPECT_EQ(A.at(0, 0), 0.0);  // nothing outside the blocks
    }

    JointPair pair;
    pair.copyToThread();
    pair.p.enableStatic();
    DenseMatrix A(5, 5);
    A.at(0, 3) = 9.0;
    ASSERT_TRUE(pair.joint.writeContactCoupling(A, 0, 3, &pair.p, points, normals, 2, 0));
    EXPECT_EQ(A.at(0, 3), 0.0);
    BoxTestBody stranger;
    EXPECT_FALSE(pair.joint.writeContactCoupling(A, 0, 3, &stranger, points, normals, 2, 0));
    EXPECT_FALSE(pair.joint.writeContactCoupling(A, 0, 4, &pair.c, points, normals, 2, 0));
    EXPECT_FALSE(pair.joint.writeContactCoupling(A, 3, 0, &pair.c, points, normals, 2, 0));
}

// The pair impulse is computeForce on the copies of its thread index, with
// no break energy.
TEST(DynamicStressCoupling, PairImpulseIsTheTwoSidedImpulseOnTheCopiesWithoutBreakEnergy)
{
    for (bool torsion : {false, true}) {
        JointPair pair;
        if (torsion)
            pair.joint.enableTorsion();
        pair.c.setVelocity(MgcVector3(0.3, -0.1, 0.2));
        pair.c.setAngularVelocity(MgcVector3(0.0, 0.5, -0.2));
        pair.copyToThread();
        pair.p.threadDyn[4] = pair.p.dyn;
        pair.c.threadDyn[4] = pair.c.dyn;
        const MgcMatrix3 live = pair.joint.computeForce();
        // The live state moves on; the copies of index 4 keep the old state.
        pair.joint.setBreakEnergy(0.8);
        pair.c.setVelocity(MgcVector3(-1.0, 0.0, 0.0));
        const MgcMatrix3 copies = pair.joint.computeForcePair(4);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(copies(r, k), live(r, k), 1e-12) << torsion;
        EXPECT_GT(MgcVector3(live[0]).Length(), 1e-3);
    }
    JointPair pair;
    pair.p.enableStatic();
    pair.c.setVelocity(MgcVector3(0.3, -0.1, 0.2));
    pair.copyToThread();
    const MgcMatrix3 oneSided = pair.joint.computeForceThread(&pair.c, 0);
    EXPECT_EQ(pair.joint.computeForcePair(0)(0, 0), oneSided(0, 0));
    EXPECT_EQ(pair.joint.computeForcePair(32)(0, 0), 0.0);
}
