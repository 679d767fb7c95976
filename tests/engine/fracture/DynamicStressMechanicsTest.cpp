/*
 * Drives a pair of jointed boxes through chosen motions and checks the impulse the joint computes
 * and what applying it does to their velocities. A test sets the live states, copies them to a
 * thread slot, asks for an impulse matrix and applies it to the slot, so the copy has to follow
 * the last change of the live state. Row 0 of the matrix is the linear impulse at the joint point,
 * row 1 the angular one that torsion brings in.
 */
#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "support/BodyChecks.h"
#include "support/BoxTestBody.h"
#include "support/JointPair.h"
#include "support/TestMath.h"
#include <cstring>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::JointPair;
using support::pointVelocity;
using support::rotationAbout;
using support::sameBits;

// One motion of cNode against a static pNode. With torsion the impulse must stop the relative spin
// too, not just the joint point.
struct MotionCase {
    const char* name;
    bool torsion;
    MgcVector3 v;  // of cNode
    MgcVector3 w;  // of cNode
};

}  // namespace

// Ends that move as one rigid body agree in spin and in velocity at the joint point, so neither
// computation may return an impulse. The comparison is exact: rounding left in the two point
// velocities must come out as zero, not as a tiny impulse.
TEST(DynamicStressMechanics, CoMovingEndsGiveZeroImpulse)
{
    for (bool torsion : {false, true}) {
        JointPair pair;
        if (torsion) {
            pair.joint.enableTorsion();
        }
        // One rigid motion for both: same spin, velocities of one velocity field.
        const MgcVector3 v0(0.3, -1.0, 0.5);
        const MgcVector3 w(0.2, 0.4, -0.1);
        // Both centres cannot simply get v0: with a common spin the ends would then differ at the
        // joint point by w x (c - p), the spin's share over the distance between the centres.
        pair.p.setVelocity(v0 + w.Cross(pair.p.dyn.position));
        pair.p.setAngularVelocity(w);
        pair.c.setVelocity(v0 + w.Cross(pair.c.dyn.position));
        pair.c.setAngularVelocity(w);
        pair.copyToThread();
        const MgcMatrix3 one = pair.joint.computeForceThread(&pair.c, 0);
        // computeForce reads the live states, computeForceThread the copies in slot 0; here both
        // hold the same motion.
        const MgcMatrix3 two = pair.joint.computeForce();
        EXPECT_EQ(one, MgcMatrix3()) << "torsion " << torsion;
        EXPECT_EQ(two, MgcMatrix3()) << "torsion " << torsion;
    }
}

TEST(DynamicStressMechanics, OneSidedImpulseCancelsMotionRelativeToAStaticEnd)
{
    const MotionCase cases[] = {
        {"separating", false, MgcVector3(2.0, 0.0, 0.0), MgcVector3(0, 0, 0)},
        {"sliding and spinning", false, MgcVector3(0.5, -1.0, 0.3), MgcVector3(1.0, -2.0, 0.5)},
        {"torsion, separating", true, MgcVector3(2.0, 0.0, 0.0), MgcVector3(0, 0, 0)},
        {"torsion, spinning", true, MgcVector3(0.5, -1.0, 0.3), MgcVector3(1.0, -2.0, 0.5)},
    };
    for (const MotionCase& tc : cases) {
        JointPair pair;
        // A static end takes no impulse, so cNode alone has to give up the whole relative motion.
        pair.p.enableStatic();
        if (tc.torsion) {
            pair.joint.enableTorsion();
        }
        pair.c.setVelocity(tc.v);
        pair.c.setAngularVelocity(tc.w);
        pair.copyToThread();
        const RBDynamics liveP = pair.p.dyn;
        const RBDynamics liveC = pair.c.dyn;

        const MgcMatrix3 imp = pair.joint.computeForceThread(&pair.c, 0);
        EXPECT_EQ(MgcVector3(imp[2]), MgcVector3(0, 0, 0)) << tc.name;
        if (!tc.torsion) {
            EXPECT_EQ(MgcVector3(imp[1]), MgcVector3(0, 0, 0)) << tc.name;
        }
        pair.joint.applyImpulseToBody(imp, &pair.c, 1.0, 0);

        const MgcVector3 P = pair.joint.getWorldPosition();
        // Without torsion cNode may go on turning after the impulse, as long as its point at P
        // stands still.
        const MgcVector3 relative = pointVelocity(pair.c.threadDyn[0], P) - pointVelocity(pair.p.threadDyn[0], P);
        EXPECT_NEAR(relative.Length(), 0.0, 1e-9) << tc.name;
        if (tc.torsion) {
            const MgcVector3 spin = pair.c.threadDyn[0].angularVelocity - pair.p.threadDyn[0].angularVelocity;
            EXPECT_NEAR(spin.Length(), 0.0, 1e-9) << tc.name;
        }
        // The trial computation never touches the live states.
        EXPECT_TRUE(sameBits(pair.p.dyn, liveP)) << tc.name;
        EXPECT_TRUE(sameBits(pair.c.dyn, liveC)) << tc.name;

        // With a static pNode the two-sided computation is the one-sided one.
        pair.copyToThread();
        // The impulse applied above changed slot 0. Without the fresh copy the two computations
        // would start from different velocities and could not be compared.
        EXPECT_EQ(pair.joint.computeForce(), pair.joint.computeForceThread(&pair.c, 0)) << tc.name;
    }
}

TEST(DynamicStressMechanics, TorsionAloneTriggersTheSixVariableSolve)
{
    JointPair pair;
    pair.p.enableStatic();
    // Spin about an axis through the joint point: the point itself is at rest.
    const MgcVector3 w(0, 0, 2e-5);
    const MgcVector3 P = pair.joint.getWorldPosition();
    pair.c.setAngularVelocity(w);
    pair.c.setVelocity(-w.Cross(P - pair.c.dyn.position));
    pair.copyToThread();
    // Three variables see only the velocity at P, which is zero here. With six, a spin of 2e-5
    // rad/s must be enough by itself to give an angular impulse.
    EXPECT_EQ(pair.joint.computeForceThread(&pair.c, 0), MgcMatrix3());
    pair.joint.enableTorsion();
    const MgcMatrix3 imp = pair.joint.computeForceThread(&pair.c, 0);
    EXPECT_GT(MgcVector3(imp[1]).Length(), 0.0);
}

// The impulse is sized to remove the relative velocity, but it is applied here with factor -1, so
// the change equals the velocity that was already there: 1 m/s between the ends becomes 2 m/s.
// Both ends move, so the result is right only if the masses and inertias of both are counted.
TEST(DynamicStressMechanics, TwoSidedImpulseChangesRelativeVelocityByItsRightHandSide)
{
    for (bool torsion : {false, true}) {
        JointPair pair;
        if (torsion) {
            pair.joint.enableTorsion();
        }
        pair.c.setVelocity(MgcVector3(1.0, 0.2, -0.4));
        pair.c.setAngularVelocity(MgcVector3(0.3, 0.0, 0.6));
        pair.p.setVelocity(MgcVector3(-0.5, 0.1, 0.0));
        pair.p.setAngularVelocity(MgcVector3(0.0, -0.2, 0.1));
        pair.copyToThread();
        const MgcVector3 P = pair.joint.getWorldPosition();
        const MgcVector3 before = pointVelocity(pair.c.threadDyn[0], P) - pointVelocity(pair.p.threadDyn[0], P);
        const MgcVector3 spinBefore = pair.c.threadDyn[0].angularVelocity - pair.p.threadDyn[0].angularVelocity;

        const MgcMatrix3 imp = pair.joint.computeForce();
        pair.joint.applyImpulses(imp, -1.0, 0);  // +J, +T on cNode, -J, -T on pNode
        const MgcVector3 after = pointVelocity(pair.c.threadDyn[0], P) - pointVelocity(pair.p.threadDyn[0], P);
        const MgcVector3 change = after - before;
        EXPECT_NEAR((change - before).Length(), 0.0, 1e-9) << "torsion " << torsion;
        if (torsion) {
            const MgcVector3 spinAfter = pair.c.threadDyn[0].angularVelocity - pair.p.threadDyn[0].angularVelocity;
            // With a spin difference s before and 2s after, (2s - s) - s is zero.
            EXPECT_NEAR(((spinAfter - spinBefore) - spinBefore).Length(), 0.0, 1e-9);
        }
    }
}

TEST(DynamicStressMechanics, BreakEnergyAddsASeparatingVelocity)
{
    JointPair pair;
    pair.copyToThread();
    // Ends at relative rest need no impulse, so whatever the call after setBreakEnergy returns
    // comes from the break energy alone.
    EXPECT_EQ(pair.joint.computeForce(), MgcMatrix3());
    pair.joint.setBreakEnergy(0.5);
    EXPECT_GT(MgcVector3(pair.joint.computeForce()[0]).Length(), 0.0);
}

// Entries of 1e-5 are below the size at which an impulse is applied. A double can hold the
// velocity change they would cause, so equal bits mean that the impulse was skipped, not lost in
// rounding.
TEST(DynamicStressMechanics, TinyImpulsesChangeNothing)
{
    JointPair pair;
    pair.copyToThread();
    const RBDynamics before = pair.c.threadDyn[0];
    MgcMatrix3 imp;
    imp(0, 0) = 1e-5;
    imp(1, 2) = -1e-5;
    pair.joint.applyImpulseToBody(imp, &pair.c, 1.0, 0);
    pair.joint.applyImpulses(imp, 1.0, 0);
    EXPECT_TRUE(sameBits(pair.c.threadDyn[0], before));
}

TEST(DynamicStressMechanics, ThreadIndicesUseTheirOwnStateCopies)
{
    JointPair pair;
    pair.p.enableStatic();
    pair.c.setVelocity(MgcVector3(1, 0, 0));
    // Slot 5 is filled by hand from the live states. An impulse computed and applied with index 5
    // must leave slot 0 as it was.
    pair.p.threadDyn[5] = pair.p.dyn;
    pair.c.threadDyn[5] = pair.c.dyn;
    pair.copyToThread();
    const RBDynamics copy0 = pair.c.threadDyn[0];
    const MgcMatrix3 imp = pair.joint.computeForceThread(&pair.c, 5);
    pair.joint.applyImpulseToBody(imp, &pair.c, 1.0, 5);
    EXPECT_TRUE(sameBits(pair.c.threadDyn[0], copy0));
    EXPECT_LT(pair.c.threadDyn[5].velocity.Length(), 1.0);
    // Index 40 lies past the last slot, 31, and gives a zero matrix.
    EXPECT_EQ(pair.joint.computeForceThread(&pair.c, 40), MgcMatrix3());
}
