/*
 * Runs two stacked cubes for 24 frames and checks that the feature word stays unchanged and
 * neither cube is put to sleep.
 */
#include <gtest/gtest.h>

#include "support/ThreadsScene.h"

namespace {

using Mgc::MgcVector3;

TEST(OlderWorld, CollisionManagementNeverTouchesTheNewerLinesFeatureBits)
{
    threadscene::Scene scene(true);
    scene.addCube(MgcVector3(0.0, 0.6, 0.0), MgcVector3(0.0, -2.0, 0.0));
    scene.addCube(MgcVector3(0.0, 1.7, 0.0));
    const uint32_t features = scene.world->getFeatures();
    // The mask covers bits 6 and 7.
    EXPECT_EQ(features & 0xC0u, 0u);
    for (int n = 0; n < 24; ++n) {
        EXPECT_TRUE(scene.frame());
        EXPECT_EQ(scene.world->getFeatures(), features);
    }
    // Nothing ever sleeps: both cubes are still integrated.
    EXPECT_EQ(scene.world->getSleepingBodies().count, 0);
    EXPECT_EQ(scene.world->getDynamicBodies().count, 2);
    // Starting at 1.7, the upper cube must have dropped to about 1.5.
    EXPECT_NEAR(scene.bodies[1]->getDyn().position.y, 1.5, 0.05);
}

}  // namespace
