/*
 * Drives the collision manager by hand, without a world, on a single pair of touching bodies. A
 * fixture takes the pair from the manager's pool, fills in its contacts and lists it. The tests
 * then run either the crack propagation over the list or the resolution of that one pair, and
 * check the resulting velocities, the pair itself and the pool count.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/CollisionManager.h"
#include "support/ContactScene.h"

namespace {

using Mgc::MgcVector3;

// A hand-made pair of a body falling at 1 m/s onto another along +y, its
// contacts the four corners of a unit face at height `y`.
struct FallingPair {
    // The manager is declared before the pair because it owns the pool from which the constructor
    // takes the pair.
    CollisionManager manager;
    ContactPair* pair = nullptr;

    FallingPair(HardBody* falling, HardBody* below, double y)
    {
        pair = manager.allocPair(0);
        contactscene::fillPair(manager, pair, falling, below, contactscene::faceCorners(MgcVector3(0, y, 0), 1),
                               MgcVector3(0, 1, 0));
        manager.contactPairs.push(pair);
    }
    ~FallingPair()
    {
        // The list is emptied before the pair returns to the pool, so it never holds a pair that
        // has been freed.
        manager.contactPairs.clear();
        manager.freePair(pair, 0);
    }
};

TEST(OlderCollisionManager, AFrameWithoutCollidingPairsRunsNoImpactPass)
{
    std::unique_ptr<HullBody> ground(contactscene::makeGround());
    std::unique_ptr<HullBody> cube(contactscene::makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, -1, 0)));
    FallingPair scene(cube.get(), ground.get(), 0.0);
    CollisionManager::BodyList dynamic, fixed;
    int mode = CollisionManager::ImpactPass;

    // The pair stays listed in both calls; only pairCount differs. At 0 the cube must keep its -1
    // m/s, and at 1 the same call must nearly stop it.
    scene.manager.pairCount = 0;
    scene.manager.propagateCracks(&mode, MgcVector3(0, -1, 0), dynamic, fixed);
    EXPECT_EQ(cube->getDyn().velocity.y, -1.0);

    scene.manager.pairCount = 1;
    scene.manager.propagateCracks(&mode, MgcVector3(0, -1, 0), dynamic, fixed);
    EXPECT_GT(cube->getDyn().velocity.y, -0.1);
}

TEST(OlderCollisionManager, AFragmentsContactIsResolvedOnItsFractureBody)
{
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 2);
    HardBody* fragment = row.cubes[0].get();
    std::unique_ptr<HullBody> cube(contactscene::makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -1, 0)));
    FallingPair scene(cube.get(), fragment, 1.0);
    // The pool count is taken after the scene's own pair was allocated, so an equal count later
    // means that the resolution returned whatever it borrowed.
    const int pooled = scene.manager.pairPool.count;
    const MgcVector3 fragmentVelocity = fragment->getDyn().velocity;
    const int mode = CollisionManager::ImpactPass;
    scene.manager.resolvePairContact(scene.pair, &mode, 0);

    // The row (mass 2) took the impulse as a whole; the fragment's own state
    // is left to the row.
    EXPECT_LT(row.body.getDyn().velocity.y, -0.1);
    EXPECT_GT(cube->getDyn().velocity.y, -0.9);
    EXPECT_EQ(fragment->getDyn().velocity, fragmentVelocity);
    // The stored pair still names the fragment; the proxy went back.
    EXPECT_EQ(scene.pair->bodyB, fragment);
    EXPECT_EQ(scene.pair->bodyA, cube.get());
    EXPECT_EQ(scene.manager.pairPool.count, pooled);
    // Momentum along y is kept: 1 * (-1) before.
    const double momentum =
        cube->getDyn().velocity.y / cube->getDyn().invMass + row.body.getDyn().velocity.y / row.body.getDyn().invMass;
    // Dividing by invMass multiplies by the mass, so this checks v_cube + 2 * v_row = -1. A row
    // left at -0.2 would need a cube at -0.6.
    EXPECT_NEAR(momentum, -1.0, 1e-9);
}

TEST(OlderCollisionManager, AStaticBodyAgainstAFragmentOfAFixedFractureBodyIsLeftAlone)
{
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 2);
    HardBody* fragment = row.cubes[0].get();
    row.body.enableStatic();
    std::unique_ptr<HullBody> cube(contactscene::makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -1, 0)));
    cube->enableStatic();
    FallingPair scene(cube.get(), fragment, 1.0);
    // The state starts at 1 so that the reset to 0 by the resolution can be seen.
    scene.pair->state = 1;
    const int pooled = scene.manager.pairPool.count;
    const int mode = CollisionManager::ImpactPass;
    scene.manager.resolvePairContact(scene.pair, &mode, 0);
    EXPECT_EQ(scene.pair->state, 0);
    EXPECT_EQ(scene.manager.pairPool.count, pooled);
    EXPECT_EQ(cube->getDyn().velocity.y, -1.0);
    EXPECT_TRUE(row.body.isStatic());
}

}  // namespace
