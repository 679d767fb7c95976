/*
 * Checks that the global query pointer starts out null and that a locally built query still finds
 * a capsule's support points, across its axis and along it.
 */
#include "engine/collision/Pk_jump.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh/ShapeRecords.h"

using Mgc::MgcVector3;

TEST(Pk_jump, NoQueryObjectBeforeTheCollisionManager) {
    EXPECT_EQ(pkJumpInstance, nullptr);
    Pk_jump query;
    EXPECT_TRUE(query.reserve());
    ZYKcapsule cap;
    cap.center = MgcVector3(0, 0, 0);
    cap.axis = MgcVector3(0, 0, 1);
    cap.length = 2.0;
    cap.radius = 0.5;
    // Perpendicular direction: the lower end.
    EXPECT_EQ(query.capsuleSupport(cap, MgcVector3(1, 0, 0)), MgcVector3(0.5, 0, -1));
    // Along the axis, half the length plus the radius: 2.0 / 2 + 0.5 = 1.5.
    EXPECT_EQ(query.capsuleSupport(cap, MgcVector3(0, 0, 1)), MgcVector3(0, 0, 1.5));
}
