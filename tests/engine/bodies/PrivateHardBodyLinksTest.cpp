/*
 * Checks what a body does with the joints attached to it and with its parent: counting active
 * joints, being pushed when a joint breaks, and passing on the first-hit question. A joint is
 * given both its bodies, yet a body counts just those handed to it by addJoint.
 */
#include "engine/bodies/PrivateHardBody.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

#include "support/BoxTestBody.h"
#include "support/TestMath.h"
#include <gtest/gtest.h>

using Mgc::MgcVector3;

namespace {

// p has mass 2 and lies 3 along z from c, of mass 4. The bodies are declared before the joints, so
// they outlive them.
struct Pair {
    BoxTestBody p{eHBodyType::HullBody, MgcVector3(1, 1, 1), 2.0};
    BoxTestBody c{eHBodyType::HullBody, MgcVector3(1, 1, 1), 4.0};
    DynamicStress a;
    DynamicStress b;

    Pair()
    {
        p.init(MgcVector3(0, 0, 3), support::identity(), MgcVector3(1, 1, 1));
        c.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        a.attach(MgcVector3(0, 0, 1.5), 1, &p, &c);
        b.attach(MgcVector3(0, 0.2, 1.5), 1, &p, &c);
        c.addJoint(&a);
        c.addJoint(&b);
    }
};

}  // namespace

TEST(PrivateHardBodyLinks, ActiveJointsAreCountedByTheirActiveBit)
{
    Pair pair;
    EXPECT_TRUE(pair.c.hasActiveJoint());
    EXPECT_EQ(pair.c.countActiveJoints(), 2);
    pair.a.deActivate();
    EXPECT_EQ(pair.c.countActiveJoints(), 1);
    pair.b.deActivate();
    EXPECT_FALSE(pair.c.hasActiveJoint());
    EXPECT_EQ(pair.c.countActiveJoints(), 0);
    EXPECT_FALSE(pair.p.hasActiveJoint());  // p never listed the joints
}

// The push runs along the line between the bodies: c goes down z at 4 / 4 = 1 and p goes up at 4 /
// 2 = 2. A null joint is ignored.
TEST(PrivateHardBodyLinks, BreakEnergyPushesEachEndAwayFromTheOther)
{
    Pair pair;
    pair.a.setBreakEnergy(2.0);
    pair.c.ApplyBreakEnergy(&pair.a);  // cNode: pushed against the c -> p direction
    pair.p.ApplyBreakEnergy(&pair.a);
    EXPECT_EQ(pair.c.dyn.velocity, MgcVector3(0, 0, -1.0));  // e^2 / m = 4 / 4
    EXPECT_EQ(pair.p.dyn.velocity, MgcVector3(0, 0, 2.0));   // 4 / 2
    pair.b.setBreakEnergy(1e-5);                             // not above the tolerance
    pair.c.ApplyBreakEnergy(&pair.b);
    pair.c.ApplyBreakEnergy(nullptr);
    EXPECT_EQ(pair.c.dyn.velocity, MgcVector3(0, 0, -1.0));
}

TEST(PrivateHardBodyLinks, FirstHitIsAskedOfTheParentOnRequest)
{
    Pair pair;
    FractureBody parent;
    pair.c.setParent(&parent);
    EXPECT_FALSE(pair.c.isFirstHit(true));
    parent.enableFirstHit();
    EXPECT_TRUE(pair.c.isFirstHit(true));
    EXPECT_FALSE(pair.c.isFirstHit(false));
    pair.c.enableFirstHit();
    EXPECT_TRUE(pair.c.isFirstHit(false));
    // parent is destroyed before pair, so c must let go of it first.
    pair.c.setParent(nullptr);
}
