/*
 * Checks a capsule wrapper on hand-made records: the side axes and measures it derives, its fit to
 * points, and its placement under a non-uniform scale. The cases lean on degenerate input, where a
 * direction cannot be computed.
 */
#include "geometry/bounds/BCapsule.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh/ShapeRecords.h"

using Mgc::MgcVector3;

TEST(BCapsule, DegenerateAxisAndMeasures)
{
    ZYKcapsule rec;
    rec.center = MgcVector3(0, 0, 0);
    rec.axis = MgcVector3(0, 0, 0);
    rec.length = 2.0;
    rec.radius = 1.0;
    BCapsule cap;
    cap.init(rec);
    // A zero axis has no perpendicular, so both side axes stay zero instead of turning into NaN.
    EXPECT_EQ(cap.u, rec.axis);
    EXPECT_EQ(cap.v, rec.axis);
    EXPECT_DOUBLE_EQ(cap.getVolumen(), 8.0);
    EXPECT_DOUBLE_EQ(cap.getRadio(), 2.0);
    EXPECT_DOUBLE_EQ(cap.getSize(), 2.0);

    rec.axis = MgcVector3(0, 0, 1);
    cap.init(rec);
    EXPECT_NEAR(cap.u.Dot(rec.axis), 0.0, 1e-15);
    EXPECT_NEAR(cap.u.Length(), 1.0, 1e-15);
    EXPECT_EQ(cap.v, rec.axis.Cross(cap.u));
    MgcVector3 p[4];
    ASSERT_EQ(cap.computeVertexes(p), 4);
    // Half the length plus the radius, 1 + 1, puts the tips at z = -2 and 2.
    EXPECT_EQ(p[0], MgcVector3(0, 0, -2));
    EXPECT_EQ(p[1], MgcVector3(0, 0, 2));
}

TEST(BCapsule, FitOnCoincidentPointsGivesAPointCapsule)
{
    const MgcVector3 pts[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    BCapsule cap;
    ASSERT_TRUE(cap.fitPoints(pts, 3));
    EXPECT_EQ(cap.getAxis(2), MgcVector3(1, 0, 0));
    EXPECT_EQ(cap.getSize(), 0.0);
}

TEST(BCapsule, PlacementUsesTheLargestScale)
{
    ZYKcapsule rec;
    rec.center = MgcVector3(1, 0, 0);
    rec.axis = MgcVector3(1, 0, 0);
    rec.length = 2.0;
    rec.radius = 0.5;
    BCapsule local(&rec), world;
    EXPECT_EQ(local.ownsCap, 0);
    Mgc::MgcMatrix3 identity;
    identity.SetIdentity();
    local.transformSRT(MgcVector3(0, 1, 0), identity, MgcVector3(1, 3, 2), world);
    EXPECT_EQ(world.getCenter(), MgcVector3(1, 1, 0));
    // The largest factor, 3, applies although the capsule lies along x, whose factor is 1: 2 * 3 =
    // 6 and 0.5 * 3 = 1.5.
    EXPECT_EQ(world.getSize(), 6.0);
    EXPECT_EQ(world.getCap()->radius, 1.5);
    BCapsule copy(world);
    EXPECT_NE(copy.getCap(), world.getCap());
}
