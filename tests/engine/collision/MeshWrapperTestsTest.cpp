/*
 * Checks that the mesh-box and mesh-capsule tests report an overlap while pkJumpInstance is null,
 * even for shapes far apart, and tell apart from overlapping once it points to a query object.
 */
#include "engine/collision/MeshWrapperTests.h"

#include <gtest/gtest.h>

#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVbox.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/mesh/ShapeRecords.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(MeshWrapperTests, AnswerOverlapWithoutTheQueryObject)
{
    support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    ZYKbox rec;
    rec.center = MgcVector3(0, 5, 0);
    rec.axes.SetIdentity();
    rec.extents[0] = rec.extents[1] = rec.extents[2] = 0.5;
    BVbox box(&rec);
    ZYKcapsule capRec;
    capRec.center = MgcVector3(0, 5, 0);
    capRec.axis = MgcVector3(1, 0, 0);
    capRec.length = 1.0;
    capRec.radius = 0.2;
    BCapsule cap(&capRec);
    ASSERT_EQ(pkJumpInstance, nullptr);
    // The box reaches down only to y = 4.5 and the capsule to 4.8, far above the cube's top at
    // 0.5, so true here comes from the null pointer.
    EXPECT_TRUE(testMeshBox(&cube.bv, &box));
    EXPECT_TRUE(testMeshCapsule(&cube.bv, &cap));
    Pk_jump q;
    pkJumpInstance = &q;
    EXPECT_FALSE(testMeshBox(&cube.bv, &box));
    EXPECT_FALSE(testMeshCapsule(&cube.bv, &cap));
    // The bounds still refer to these records, so moving the centres moves the shapes: both now
    // reach down to y = 0.4, 0.1 into the cube.
    rec.center = MgcVector3(0, 0.9, 0);
    capRec.center = MgcVector3(0, 0.6, 0);
    EXPECT_TRUE(testMeshBox(&cube.bv, &box));
    EXPECT_TRUE(testMeshCapsule(&cube.bv, &cap));
    // q ends with this scope, so the global pointer must be cleared before it dangles.
    pkJumpInstance = nullptr;
}
