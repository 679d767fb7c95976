/*
 * Checks an axis-aligned box stored as two corners: the centre and volume derived from them, and
 * how recentring and placement rewrite them.
 */
#include "geometry/bounds/BVAAbox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh/ShapeRecords.h"

using Mgc::MgcVector3;

TEST(BVAAbox, AxesCentreAndPlacement)
{
    ZYKAAbox rec;
    rec.minimum = MgcVector3(0, 0, 0);
    rec.maximum = MgcVector3(2, 4, 6);
    BVAAbox box;
    box.init(rec);
    EXPECT_EQ(box.getCenter(), MgcVector3(1, 2, 3));
    EXPECT_DOUBLE_EQ(box.getVolumen(), 48.0);
    // An index past the three axes gives a zero vector.
    EXPECT_EQ(box.getAxis(3), MgcVector3(0, 0, 0));
    EXPECT_EQ(box.getAxis(2), MgcVector3(0, 0, 1));
    box.setCenter(MgcVector3(0, 0, 0));
    // Recentring shifts both corners together, so the size 2, 4, 6 is kept.
    EXPECT_EQ(box.getBox()->minimum, MgcVector3(-1, -2, -3));
    EXPECT_EQ(box.getBox()->maximum, MgcVector3(1, 2, 3));
    MgcVector3 c[8];
    ASSERT_EQ(box.computeVertexes(c), 8);
    EXPECT_EQ(c[0], MgcVector3(1, 2, 3));
    EXPECT_EQ(c[4], MgcVector3(-1, -2, -3));
    // Rotation moves only the centre; the extents stay axis-aligned.
    const Mgc::MgcMatrix3 quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
    // The centre must leave the origin for the turn to show: quarter takes (1, 0, 0) to (0, 1, 0).
    box.setCenter(MgcVector3(1, 0, 0));
    BVAAbox world;
    box.transformSRT(MgcVector3(), quarter, MgcVector3(1, 1, 1), world);
    EXPECT_EQ(world.getCenter(), MgcVector3(0, 1, 0));
    EXPECT_EQ(world.getBox()->maximum - world.getBox()->minimum, MgcVector3(2, 4, 6));
}
