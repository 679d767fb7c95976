/*
 * Checks the state a joint keeps between solves: flag bits, name, external force, per-thread marks
 * and the anchors that tie it to its bodies. The earlier tests use a bare joint, while the later
 * ones first give boxes a known pose, because attach turns a world point into an anchor in each
 * body's own frame. The joint refers to its bodies by pointer, and a successful attach also marks
 * them as joined.
 */
#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"
#include <string>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::expectNear;

// The angle is in radians. Turned bodies make an anchor that was left in world axes show up as a
// wrong position.
MgcMatrix3 rotationZ(double angle)
{
    MgcMatrix3 R;
    R.FromAxisAngle(MgcVector3(0, 0, 1), angle);
    return R;
}

}  // namespace

// A new joint can be queried before attach: its name is an empty string, not null, and its body
// pointers are null.
TEST(DynamicStress, NewJointIsEmptyWithOnePointAndThreeDofs)
{
    DynamicStress j;
    EXPECT_EQ(j.getNPoints(), 1);
    EXPECT_EQ(j.getNDofs(), 3);
    EXPECT_STREQ(j.getName(), "");
    EXPECT_EQ(j.getFlags(), 0u);
    EXPECT_FALSE(j.isActive());
    EXPECT_FALSE(j.isBreakableByForce());
    EXPECT_FALSE(j.isBreakableByFrame());
    EXPECT_FALSE(j.isProcessed());
    EXPECT_EQ(j.getCNode(), nullptr);
    EXPECT_EQ(j.getPNode(), nullptr);
    for (int i = 0; i < DynamicStress::kThreadSlots; ++i) {
        EXPECT_FALSE(j.isProcessedThread(i));
    }
}

// Three dofs hold the joint point; torsion adds three for the relative rotation.
TEST(DynamicStress, TorsionSwitchesBetweenSixAndThreeDofs)
{
    DynamicStress j;
    j.enableTorsion();
    EXPECT_EQ(j.getNDofs(), 6);
    j.disableTorsion();
    EXPECT_EQ(j.getNDofs(), 3);
}

// Five switches fill the bits of 0x1F. Clearing the active and by-frame bits leaves 0x1C, so those
// two share 0x03, and each disable call must clear its own bit and no other.
TEST(DynamicStress, FlagBitsAreIndependent)
{
    DynamicStress j;
    j.activate();
    j.enableBreakableByFrame();
    j.enableBreakableByForce();
    j.enableProcessed();
    j.enableTorsion();
    EXPECT_EQ(j.getFlags(), 0x1Fu);
    j.deActivate();
    j.disableBreakableByFrame();
    EXPECT_EQ(j.getFlags(), 0x1Cu);
    j.disableBreakableByForce();
    j.disableProcessed();
    j.disableTorsion();
    EXPECT_EQ(j.getFlags(), 0u);
}

TEST(DynamicStress, StoreInitialStateCopiesOnlyMaskedBits)
{
    DynamicStress j;
    j.flags = 0x05;
    // The mask picks the bits to copy: 0x05 under mask 0x01 stores 0x01, and under 0xFFFF the
    // whole 0x05.
    j.storeInitialState(0x01);
    EXPECT_EQ(j.getInitialFlags(), 0x01u);
    j.storeInitialState(0xFFFF);
    EXPECT_EQ(j.getInitialFlags(), 0x05u);
    j.flags = 0;
    j.applyInitialState();
    EXPECT_EQ(j.getFlags(), 0x05u);

    DynamicStress k;
    // Bits outside the mask keep their stored value. The low 16 bits, 0x001F, are replaced by the
    // current flags, 0, while the upper half 0xABCD stays.
    k.initialFlags = 0xABCD0000u | 0x1Fu;
    k.flags = 0;
    k.storeInitialState(0xFFFF);
    EXPECT_EQ(k.getInitialFlags(), 0xABCD0000u);
}

// Valid indices run from 0 to 31. Marking any other is ignored and reading it gives false; the
// check of index 0 also shows that 32 did not wrap round to it.
TEST(DynamicStress, ProcessedThreadMarksAreBoundedPerIndex)
{
    DynamicStress j;
    j.enableProcessedThread(3);
    j.enableProcessedThread(31);
    j.enableProcessedThread(32);  // ignored
    j.enableProcessedThread(-1);  // ignored
    EXPECT_TRUE(j.isProcessedThread(3));
    EXPECT_TRUE(j.isProcessedThread(31));
    EXPECT_FALSE(j.isProcessedThread(32));
    EXPECT_FALSE(j.isProcessedThread(0));
    j.disableProcessedThread(3);
    EXPECT_FALSE(j.isProcessedThread(3));
}

TEST(DynamicStress, ExternalForceAccumulatesAndClears)
{
    DynamicStress j;
    j.applyExternalForce(MgcVector3(1, 0, 0));
    j.applyExternalForce(MgcVector3(1, 0, 0));
    EXPECT_EQ(j.getExternalForce(), MgcVector3(2, 0, 0));
    j.clearExternalForces();
    EXPECT_EQ(j.getExternalForce(), MgcVector3(0, 0, 0));
}

// 255 characters is the longest name kept whole. A longer one is still stored, cut to its first
// 255, and false reports the cut; null clears the name and counts as success.
TEST(DynamicStress, NamesLongerThan255CharactersAreCut)
{
    DynamicStress j;
    EXPECT_TRUE(j.setName("str_a_b"));
    EXPECT_STREQ(j.getName(), "str_a_b");
    const std::string exact(255, 'x');
    EXPECT_TRUE(j.setName(exact.c_str()));
    EXPECT_EQ(std::string(j.getName()), exact);
    const std::string longer(300, 'y');
    EXPECT_FALSE(j.setName(longer.c_str()));
    EXPECT_EQ(std::string(j.getName()), std::string(255, 'y'));
    EXPECT_TRUE(j.setName(nullptr));
    EXPECT_STREQ(j.getName(), "");
}

// The copy holds the same body pointers as the source, not clones of the bodies, so the bodies
// must outlive both joints. Torsion is switched on before copying so that the flags compared
// include more than the active bit.
TEST(DynamicStress, CopyRefersToTheSameBodies)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    DynamicStress j;
    j.setName("joint");
    ASSERT_TRUE(j.attach(MgcVector3(0.5, 0, 0), 1, &a, &b));
    j.enableTorsion();
    const DynamicStress copy(j);
    EXPECT_EQ(copy.getPNode(), &a);
    EXPECT_EQ(copy.getCNode(), &b);
    EXPECT_STREQ(copy.getName(), "joint");
    EXPECT_EQ(copy.getPAnchor(), j.getPAnchor());
    EXPECT_EQ(copy.getCAnchor(), j.getCAnchor());
    EXPECT_EQ(copy.getFlags(), j.getFlags());
}

TEST(DynamicStress, AttachWithTwoBodiesPutsBothAnchorsOnThePoint)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), rotationZ(0.4), MgcVector3(1, 1, 1));
    b.init(MgcVector3(2, 1, 0), rotationZ(-1.1), MgcVector3(1, 1, 1));
    DynamicStress j;
    const MgcVector3 p(1.0, 0.3, -0.2);
    ASSERT_TRUE(j.attach(p, 1, &a, &b));
    EXPECT_EQ(j.getPNode(), &a);
    EXPECT_EQ(j.getCNode(), &b);
    EXPECT_TRUE(j.isActive());
    EXPECT_TRUE(a.isJoined());
    EXPECT_TRUE(b.isJoined());
    // Each anchor is in its body's frame, so rotating it and adding the body's position must lead
    // back to p from either side.
    expectNear(a.dyn.rotation * j.getPAnchor() + a.dyn.position, p, 1e-12);
    expectNear(b.dyn.rotation * j.getCAnchor() + b.dyn.position, p, 1e-12);
    expectNear(j.getWorldPosition(), p, 1e-12);
    // The direction is the unit vector from cNode's centre to pNode's: (0, 0, 0) - (2, 1, 0) has
    // length sqrt(5).
    expectNear(j.getDirection(), MgcVector3(-2, -1, 0) / std::sqrt(5.0), 1e-12);
}

TEST(DynamicStress, AttachWithOneBodyHoldsItToAWorldPoint)
{
    BoxTestBody b;
    b.init(MgcVector3(2, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    DynamicStress j;
    const MgcVector3 p(1, 0, 0);
    ASSERT_TRUE(j.attach(p, 1, nullptr, &b));
    EXPECT_EQ(j.getCNode(), &b);
    EXPECT_EQ(j.getPNode(), nullptr);
    // With no pNode there is no frame to convert to, so this anchor is the world point itself.
    EXPECT_EQ(j.getPAnchor(), p);
    // The body moves: the world position is the midpoint of p and its anchor.
    b.setPosition(MgcVector3(4, 0, 0));
    // cNode's anchor is (1, 0, 0) - (2, 0, 0) = (-1, 0, 0). After the move it lies at (3, 0, 0),
    // and the midpoint with p is (2, 0, 0).
    expectNear(j.getWorldPosition(), MgcVector3(2, 0, 0), 1e-12);
    EXPECT_EQ(j.getDirection(), MgcVector3(0, 0, 0));
}

TEST(DynamicStress, AttachRefusesNoBodiesOrANegativeCount)
{
    BoxTestBody b;
    b.init(MgcVector3(2, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    DynamicStress j;
    EXPECT_FALSE(j.attach(MgcVector3(0, 0, 0), 1, nullptr, nullptr));
    // This call does name a body, so the count of -1 alone causes the refusal. A refused attach
    // must leave both the joint and the body unmarked.
    EXPECT_FALSE(j.attach(MgcVector3(0, 0, 0), -1, &b, nullptr));
    EXPECT_EQ(j.getCNode(), nullptr);
    EXPECT_FALSE(j.isActive());
    EXPECT_FALSE(b.isJoined());
}

TEST(DynamicStress, SetAnchorsRebindsAtANewPoint)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), rotationZ(0.2), MgcVector3(1, 1, 1));
    b.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    DynamicStress j;
    // Without attached bodies there is nothing to place an anchor on, so the call fails.
    EXPECT_FALSE(j.setAnchors(MgcVector3(0, 0, 0)));
    ASSERT_TRUE(j.attach(MgcVector3(0.5, 0, 0), 1, &a, &b));
    ASSERT_TRUE(j.setAnchors(MgcVector3(0.5, 0.5, 0)));
    expectNear(j.getWorldPosition(), MgcVector3(0.5, 0.5, 0), 1e-12);
}
