/*
 * Checks an oriented box wrapper: its measures and corner order, the two placement orders, who
 * owns the record, and overlap with boxes and capsules. The ownership flag runs through the tests:
 * -1 without a record, 1 for a private one, 0 for a borrowed one. The capsule test also depends on
 * a global query object, which it sets and must clear again.
 */
#include "geometry/bounds/BVbox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh/ShapeRecords.h"

using Mgc::MgcVector3;

namespace {

// The extents are half sizes: 1, 2, 3 describe a box of 2 by 4 by 6, hence the volume 48 below.
ZYKbox unitBox(const MgcVector3& centre, double e0, double e1, double e2)
{
    ZYKbox b;
    b.center = centre;
    b.axes.SetIdentity();
    b.extents[0] = e0;
    b.extents[1] = e1;
    b.extents[2] = e2;
    return b;
}

}  // namespace

TEST(BVbox, CornersVolumeAndRadius)
{
    BVbox box;
    EXPECT_EQ(box.ownsBox, -1);
    box.init(unitBox(MgcVector3(0, 0, 0), 1, 2, 3));
    EXPECT_EQ(box.ownsBox, 1);
    EXPECT_DOUBLE_EQ(box.getVolumen(), 48.0);
    EXPECT_DOUBLE_EQ(box.getRadio(), std::sqrt(14.0));
    MgcVector3 c[8];
    ASSERT_EQ(box.computeVertexes(c), 8);
    EXPECT_EQ(c[0], MgcVector3(1, 2, 3));
    EXPECT_EQ(c[1], MgcVector3(1, 2, -3));
    EXPECT_EQ(c[4], MgcVector3(-1, -2, -3));
    EXPECT_EQ(c[7], MgcVector3(-1, -2, 3));
    EXPECT_EQ(box.getAxis(1), MgcVector3(0, 1, 0));
}

TEST(BVbox, PlacementRotatesAxesAndScalesExtents)
{
    BVbox local, world;
    local.init(unitBox(MgcVector3(1, 0, 0), 1, 2, 3));
    const Mgc::MgcMatrix3 quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);  // x -> y
    // Scale, then rotate, then translate: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (0, 2,
    // 5).
    local.transformSRT(MgcVector3(0, 0, 5), quarter, MgcVector3(2, 2, 2), world);
    EXPECT_EQ(world.ownsBox, 1);
    EXPECT_EQ(world.getCenter(), MgcVector3(0, 2, 5));
    EXPECT_EQ(world.getAxis(0), MgcVector3(0, 1, 0));
    EXPECT_EQ(world.getBox()->extents[2], 6.0);
    // Here the scale comes last and also doubles the translation, so z ends at 10 instead of 5.
    local.transformTRS(MgcVector3(0, 0, 5), quarter, MgcVector3(2, 2, 2), world);
    EXPECT_EQ(world.getCenter(), MgcVector3(0, 2, 10));
}

TEST(BVbox, CopiesNeverFreeARecordTwice)
{
    BVbox a;
    a.init(unitBox(MgcVector3(), 1, 1, 1));
    BVbox b(a);
    // Both wrappers free what they own, so a copy of an owner needs its own record.
    EXPECT_NE(b.getBox(), a.getBox());
    EXPECT_EQ(b.getVolumen(), 8.0);
    ZYKbox record = unitBox(MgcVector3(), 1, 1, 1);
    BVbox borrowed(&record);
    BVbox c;
    c = borrowed;
    EXPECT_EQ(c.getBox(), &record);
    EXPECT_EQ(c.ownsBox, 0);
}

TEST(BVbox, OverlapOfBoxes)
{
    BVbox a, b, c;
    a.init(unitBox(MgcVector3(), 1, 1, 1));
    b.init(unitBox(MgcVector3(1.5, 0, 0), 1, 1, 1));
    c.init(unitBox(MgcVector3(3.5, 0, 0), 1, 1, 1));
    // Half sizes add up to 2 along x: centres 1.5 apart overlap, 3.5 apart do not.
    EXPECT_TRUE(a.intersect(b));
    EXPECT_FALSE(a.intersect(c));
}

#include "geometry/bounds/BCapsule.h"
#include "geometry/convex/Pk_jump.h"

TEST(BVboxTest, CapsuleOverlapGoesThroughTheConvexQueryAndIsAssumedWithoutIt)
{
    ZYKbox boxRecord;
    boxRecord.center = MgcVector3(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        boxRecord.axes(i, i) = 1.0;
        boxRecord.extents[i] = 0.5;
    }
    BVbox box(&boxRecord);
    ZYKcapsule capsuleRecord;
    capsuleRecord.axis = MgcVector3(1, 0, 0);
    capsuleRecord.length = 1.0;
    capsuleRecord.radius = 0.2;
    // The capsule borrows its record, so changing capsuleRecord.center below moves it without
    // another init.
    BCapsule capsule(&capsuleRecord);

    struct Case {
        double height;
        bool overlap;
    };
    // The box top at 0.5 plus the radius 0.2 puts the limit at 0.7, between 0.65 and 0.8.
    const Case cases[] = {{5.0, false}, {0.8, false}, {0.65, true}, {0.0, true}};
    ASSERT_EQ(pkJumpInstance, nullptr);
    capsuleRecord.center = MgcVector3(0, 5, 0);
    EXPECT_TRUE(box.intersectCapsule(capsule));  // no query object: assume overlap
    Pk_jump query;
    pkJumpInstance = &query;
    for (const Case& c : cases) {
        capsuleRecord.center = MgcVector3(0, c.height, 0);
        EXPECT_EQ(box.intersectCapsule(capsule), c.overlap) << c.height;
    }
    // The query is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    pkJumpInstance = nullptr;
}
