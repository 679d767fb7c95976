/*
 * Checks the derived values of the oriented box, capsule and axis-aligned box records against
 * figures worked out by hand. The tests fill a record directly or build it with capsuleFromEnds,
 * then pass it to the free functions that compute radius, volume and extreme points. Vectors are
 * compared through expectVector, and no state passes from one test to the next.
 */
#include "geometry/mesh/ShapeRecords.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Compares with EXPECT rather than ASSERT, so one wrong component does not hide the other two.
void expectVector(const Mgc::MgcVector3& v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}

TEST(ShapeRecords, BoxRadiusAndVolumeComeFromHalfExtents)
{
    ZYKbox box;
    box.axes = Mgc::MgcMatrix3::IDENTITY;
    box.extents[0] = 1.0;
    box.extents[1] = 2.0;
    box.extents[2] = 3.0;
    // The radius is the half diagonal, sqrt(1 + 4 + 9); the volume uses full sides, 2 * 4 * 6 =
    // 48.
    EXPECT_DOUBLE_EQ(boxBoundingRadius(box), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(boxVolume(box), 48.0);
}

TEST(ShapeRecords, BoxCopiesCarryEveryField)
{
    ZYKbox box;
    box.center = Mgc::MgcVector3(1.0, 2.0, 3.0);
    box.axes = Mgc::MgcMatrix3::IDENTITY;
    box.extents[1] = 5.0;
    // The value needs more than 32 bits, so a copy that narrowed the field would fail.
    box.reserved = 0x1234567890abcdefULL;
    const ZYKbox copy = box;
    expectVector(copy.center, 1.0, 2.0, 3.0);
    EXPECT_TRUE(copy.axes == Mgc::MgcMatrix3::IDENTITY);
    EXPECT_EQ(copy.extents[1], 5.0);
    EXPECT_EQ(copy.reserved, 0x1234567890abcdefULL);
}

TEST(ShapeRecords, CapsuleFromEndsHasUnitAxisAndLength)
{
    // The ends lie 4 apart, so the bounding radius is 4 / 2 + 0.5 = 2.5 and the extreme points are
    // 2.5 either side of the centre. The axis runs from the first end to the second.
    const ZYKcapsule capsule = capsuleFromEnds(Mgc::MgcVector3(0.0, 0.0, -2.0), Mgc::MgcVector3(0.0, 0.0, 2.0), 0.5);
    expectVector(capsule.center, 0.0, 0.0, 0.0);
    expectVector(capsule.axis, 0.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(capsule.length, 4.0);
    EXPECT_DOUBLE_EQ(capsule.radius, 0.5);
    EXPECT_DOUBLE_EQ(capsuleBoundingRadius(capsule), 2.5);
    EXPECT_DOUBLE_EQ(capsuleVolumeFigure(capsule), 4.0 * 0.5 * 4.0 * 0.5);
    Mgc::MgcVector3 low;
    Mgc::MgcVector3 high;
    capsuleExtremePoints(capsule, low, high);
    expectVector(low, 0.0, 0.0, -2.5);
    expectVector(high, 0.0, 0.0, 2.5);
}

// Equal ends give no direction to normalise; the axis must come out as zero, not as the result of
// dividing by a zero length.
TEST(ShapeRecords, CapsuleFromEqualEndsHasZeroAxis)
{
    const Mgc::MgcVector3 p(1.0, 2.0, 3.0);
    const ZYKcapsule capsule = capsuleFromEnds(p, p, 0.75);
    EXPECT_EQ(capsule.length, 0.0);
    expectVector(capsule.axis, 0.0, 0.0, 0.0);
    expectVector(capsule.center, 1.0, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(capsuleBoundingRadius(capsule), 0.75);
}

TEST(ShapeRecords, CapsuleAtTheAxisThresholdHasZeroAxis)
{
    // A segment of exactly 1e-5 is too short for an axis; a longer one gets one.
    const ZYKcapsule shortOne = capsuleFromEnds(Mgc::MgcVector3(0.0, 0.0, 0.0), Mgc::MgcVector3(1e-5, 0.0, 0.0), 1.0);
    expectVector(shortOne.axis, 0.0, 0.0, 0.0);
    const ZYKcapsule longer = capsuleFromEnds(Mgc::MgcVector3(0.0, 0.0, 0.0), Mgc::MgcVector3(2e-5, 0.0, 0.0), 1.0);
    EXPECT_NEAR(longer.axis[0], 1.0, 1e-12);
}

TEST(ShapeRecords, AxisAlignedBoxValuesAndMove)
{
    ZYKAAbox box{Mgc::MgcVector3(0.0, 0.0, 0.0), Mgc::MgcVector3(2.0, 4.0, 6.0)};
    expectVector(aaboxCenter(box), 1.0, 2.0, 3.0);
    expectVector(aaboxHalfExtents(box), 1.0, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(aaboxBoundingRadius(box), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(aaboxVolume(box), 48.0);
    // The centre goes from (1, 2, 3) to the origin, so both corners shift by (-1, -2, -3) and the
    // size stays the same.
    aaboxMoveCenter(box, Mgc::MgcVector3(0.0, 0.0, 0.0));
    expectVector(box.minimum, -1.0, -2.0, -3.0);
    expectVector(box.maximum, 1.0, 2.0, 3.0);
}

}  // namespace
