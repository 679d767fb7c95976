// The older line's stress joint: no external force, both anchors zero at
// construction, and a saved state word that takes every bit.
#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

using Mgc::MgcVector3;

TEST(OlderDynamicStress, StartsEmptyWithBothAnchorsZero)
{
    const DynamicStress j;
    EXPECT_STREQ(j.getName(), "");
    EXPECT_EQ(j.nPoints, 1);
    EXPECT_EQ(j.getCNode(), nullptr);
    EXPECT_EQ(j.getPNode(), nullptr);
    EXPECT_EQ(j.getFlags(), 0u);
    EXPECT_EQ(j.getInitialFlags(), 0u);
    EXPECT_EQ(j.get_break_tolerance(), 0.0);
    EXPECT_EQ(j.getBreakEnergy(), 0.0);
    EXPECT_EQ(j.getPAnchor(), MgcVector3(0, 0, 0));
    EXPECT_EQ(j.getCAnchor(), MgcVector3(0, 0, 0));
}

TEST(OlderDynamicStress, AppliedInitialStateIsTheWholeStoredStateWord)
{
    // 0xABCD sets bits above the low byte, so a store or apply that masked the word to fewer bits
    // would fail on it.
    for (uint32_t word : {0x00u, 0x01u, 0x1Fu, 0x12u, 0xABCDu}) {
        DynamicStress j;
        j.flags = word;
        j.storeInitialState();
        EXPECT_EQ(j.getInitialFlags(), word);
        // The complement flips every bit, so applying has to both set and clear bits: 0x12 becomes
        // 0xFFFFFFED and must come back as 0x12.
        j.flags = ~word;
        j.applyInitialState();
        EXPECT_EQ(j.getFlags(), word);
    }
}

TEST(OlderDynamicStress, CopiesCarryBothAnchors)
{
    DynamicStress j;
    j.pAnchor = MgcVector3(1, 2, 3);
    j.cAnchor = MgcVector3(-4, 5, -6);
    // A non-zero value, as a new joint starts at 0.0 and the check on the assigned joint would
    // otherwise pass without any copying.
    j.setBreakEnergy(2.5);
    const DynamicStress copy(j);
    EXPECT_EQ(copy.getPAnchor(), j.getPAnchor());
    EXPECT_EQ(copy.getCAnchor(), j.getCAnchor());
    DynamicStress assigned;
    assigned = j;
    EXPECT_EQ(assigned.getPAnchor(), j.getPAnchor());
    EXPECT_EQ(assigned.getCAnchor(), j.getCAnchor());
    EXPECT_EQ(assigned.getBreakEnergy(), 2.5);
}
