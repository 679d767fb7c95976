#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "support/BodyChecks.h"
#include "support/FractureTestBlock.h"
#include "support/TestMeshes.h"

namespace {
using support::hullCube;
using support::sameBits;

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A contact of a on b at world point w, normal from b towards a, written as
// prepared contacts are: points in the two bodies' frames.
ContactPair* touch(CollisionManager& manager, HardBody* a, HardBody* b, const MgcVector3& w, const MgcVector3& normal,
                   double energy)
{
    ContactPair* pair = manager.allocPair(0);
    pair->state = 1;
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = 1;
    pair->localPointA[0] = a->getDyn().rotation.Transpose() * (w - a->getDyn().position);
    pair->localPointB[0] = b->getDyn().rotation.Transpose() * (w - b->getDyn().position);
    pair->leverA[0] = w - a->getDyn().position;
    pair->leverB[0] = w - b->getDyn().position;
    pair->normal[0] = normal;
    pair->energy = energy;
    return pair;
}

// A 3 x 1 x 1 block resting on a static ground cube, the first cube of the
// block touching the ground.
struct BlockOnGround {
    FractureTestBlock block{3, 1, 1, MgcVector3(0, 0, 0)};
    std::unique_ptr<HullBody> ground = hullCube(MgcVector3(0.5, -0.5, 0.5), 1.0);
    CollisionManager manager;
    ContactPair* pair = nullptr;

    explicit BlockOnGround(double energy)
    {
        ground->enableStatic();
        pair =
            touch(manager, block.cubes[0].get(), ground.get(), MgcVector3(0.5, 0.0, 0.5), MgcVector3(0, 1, 0), energy);
    }
    ~BlockOnGround() { manager.freePair(pair, 0); }

    void enableSecondaryCracks()
    {
        block.body.enableSecImpacts();
        block.body.setSecImpactsParams(5, block.body.getMass());
        block.body.setGlobalStressThreshold(0.5);
    }
};

}  // namespace

// Secondary cracks show whether an impact got past the energy limit: they
// are tried right after it, whatever the impulse then does.
TEST(CollisionManagerImpacts, EnergyLimitFollowsTheGlobalStressThreshold)
{
    struct Case {
        double threshold;
        double energy;
        bool force;
        bool passes;
    };
    const Case cases[] = {
        {0.5, 49.0, false, false},                              // limit 100 g = 50
        {0.5, 51.0, false, true},  {2.0, 99.0, false, false},   // limit 100 for g of 1 and more
        {2.0, 101.0, false, true}, {1.0, 100.0, false, false},  // the energy must exceed the limit
        {2.0, 0.0, true, true},                                 // a forced impact passes whatever the energy
    };
    for (const Case& c : cases) {
        BlockOnGround scene(c.energy);
        scene.enableSecondaryCracks();
        scene.block.body.setGlobalStressThreshold(c.threshold);
        scene.manager.impactFractureBody(scene.pair, 0, c.force);
        EXPECT_EQ(scene.block.body.getTreeMesh() != nullptr, c.passes)
            << "threshold " << c.threshold << " energy " << c.energy << " force " << c.force;
    }
}

TEST(CollisionManagerImpacts, SecondaryCracksNeedAMovingBodyStrikingAStaticOne)
{
    {
        BlockOnGround scene(1e6);
        scene.enableSecondaryCracks();
        scene.ground->disableStatic();
        scene.manager.impactFractureBody(scene.pair, 0, false);
        EXPECT_EQ(scene.block.body.getTreeMesh(), nullptr) << "moving ground";
    }
    {
        BlockOnGround scene(1e6);
        scene.enableSecondaryCracks();
        scene.block.body.disableSecImpacts();
        scene.manager.impactFractureBody(scene.pair, 0, false);
        EXPECT_EQ(scene.block.body.getTreeMesh(), nullptr) << "secondary cracks off";
    }
    {
        // Secondary cracks come before the impulse: a separating contact gets them too.
        BlockOnGround scene(1e6);
        scene.enableSecondaryCracks();
        scene.block.body.setVelocity(MgcVector3(0, 3, 0));
        scene.manager.impactFractureBody(scene.pair, 0, false);
        ASSERT_NE(scene.block.body.getTreeMesh(), nullptr) << "separating";
        // Three fragments make a one-leaf tree: every joint is capped at the
        // global threshold.
        for (DynamicStress* j = scene.block.body.getFirstActiveJoint(); j; j = scene.block.body.getNextActiveJoint())
            EXPECT_EQ(j->get_break_tolerance(), 0.5);
    }
}

TEST(CollisionManagerImpacts, UnbreakableOrStaticFragmentsAreLeftAlone)
{
    for (int variant = 0; variant < 3; ++variant) {
        BlockOnGround scene(1e6);
        scene.enableSecondaryCracks();
        if (variant == 0)
            scene.block.body.setUnBreakable();
        else if (variant == 1)
            scene.block.cubes[0]->enableStatic();
        else
            scene.pair->count = 0;
        // A marker in the trial state shows that nothing was even prepared.
        scene.block.cubes[0]->threadDyn[0].velocity = MgcVector3(7, 7, 7);
        scene.manager.impactFractureBody(scene.pair, 0, true);
        EXPECT_EQ(scene.block.body.getTreeMesh(), nullptr) << variant;
        EXPECT_EQ(scene.block.cubes[0]->threadDyn[0].velocity, MgcVector3(7, 7, 7)) << variant;
        EXPECT_TRUE(scene.block.body.isBreakable() || variant == 0);
    }
    CollisionManager manager;
    manager.impactFractureBody(nullptr, 0, true);  // nothing for a null pair
}

TEST(CollisionManagerImpacts, ImpactNeverChangesLiveStatesAndStartsTrialStatesFromThem)
{
    BlockOnGround scene(1e6);
    scene.block.body.setVelocity(MgcVector3(0.5, -2.0, 0.25));
    scene.block.body.setAngularVelocity(MgcVector3(0.1, 0.2, -0.3));
    std::vector<RBDynamics> before;
    for (auto& cube : scene.block.cubes)
        before.push_back(cube->dyn);
    const RBDynamics compound = scene.block.body.dyn;
    const RBDynamics ground = scene.ground->dyn;
    scene.block.cubes[0]->threadDyn[3].velocity = MgcVector3(7, 7, 7);

    scene.manager.impactFractureBody(scene.pair, 3, true);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(sameBits(scene.block.cubes[i]->dyn, before[i])) << i;
    EXPECT_TRUE(sameBits(scene.block.body.dyn, compound));
    EXPECT_TRUE(sameBits(scene.ground->dyn, ground));
    // The struck fragment's trial state of that thread started from its live
    // state (the impulse, if any, went on top of it).
    EXPECT_EQ(scene.block.cubes[0]->threadDyn[3].position, before[0].position);
    EXPECT_NE(scene.block.cubes[0]->threadDyn[3].velocity, MgcVector3(7, 7, 7));
    // A thread index outside the table does nothing.
    scene.manager.impactFractureBody(scene.pair, 32, true);
    scene.manager.impactFractureBody(scene.pair, -1, true);
}

TEST(CollisionManagerImpacts, BodiesAreLaidOntoCrackersOnlyWhenUpright)
{
    // Cracker of radius 2 centred on the origin; a body one unit above its
    // centre and one unit aside.
    auto cracker = hullCube(MgcVector3(0, 0, 0), 1.0);
    cracker->info.worldCentre = MgcVector3(0, 0, 0);
    cracker->info.radius = 2.0;
    CollisionManager manager;

    auto upright = hullCube(MgcVector3(1, 0, 1), 1.0, 0.2);
    auto tilted = hullCube(MgcVector3(1, 0, 1), 1.0, 0.2);
    MgcMatrix3 tilt;
    tilt.FromAxisAngle(MgcVector3(1, 0, 0), 0.3);  // about 17 degrees off +Z
    tilted->setOrientation(tilt);
    const RBDynamics tiltedBefore = tilted->dyn;

    for (HardBody* body : {static_cast<HardBody*>(upright.get()), static_cast<HardBody*>(tilted.get())})
        manager.crackerPairs.push(touch(manager, body, cracker.get(), MgcVector3(1, 0, 1), MgcVector3(0, 0, 1), 0));
    manager.constrainToCrackers();

    EXPECT_TRUE(sameBits(tilted->dyn, tiltedBefore));
    // The sphere point p = (2 sqrt 3, 0, 1) beside the body, then back along
    // the direction d from p to the cracker's top (0, 0, 2) by |x - p|.
    const double s3 = std::sqrt(3.0);
    const MgcVector3 p(2.0 * s3, 0.0, 1.0);
    const MgcVector3 d = MgcVector3(-2.0 * s3, 0.0, 1.0) / std::sqrt(13.0);
    const MgcVector3 expected = p + d * (2.0 * s3 - 1.0);
    EXPECT_NEAR(upright->dyn.position.x, expected.x, 1e-12);
    EXPECT_NEAR(upright->dyn.position.y, expected.y, 1e-12);
    EXPECT_NEAR(upright->dyn.position.z, expected.z, 1e-12);
    // Turned about +y by asin(1/sqrt 13): its z axis now leans towards +x.
    const MgcVector3 z = upright->dyn.rotation.GetColumn(2);
    EXPECT_NEAR(z.x, 1.0 / std::sqrt(13.0), 1e-9);
    EXPECT_NEAR(z.y, 0.0, 1e-12);

    for (auto* node = manager.crackerPairs.sentinel->next; node; node = node->next)
        manager.freePair(node->value, 0);
    manager.crackerPairs.clear();
}

// The crack count of the struck fracture body shows whether an impact went
// as far as crack propagation.
TEST(CollisionManagerImpacts, CracksArePropagatedPastTheLimitUnlessTheContactSeparates)
{
    struct Case {
        const char* what;
        double energy;
        bool force;
        bool firstHitBlock;  // the fracture body stays static until first hit
        double upwardSpeed;  // of the block
        int cracks;
    };
    const Case cases[] = {
        {"below the limit", 50.0, false, false, 0.0, 0},
        {"above the limit", 150.0, false, false, 0.0, 1},
        {"forced", 0.0, true, false, 0.0, 1},
        {"static on static counts as forced", 0.0, false, true, 0.0, 1},
        {"separating", 150.0, false, false, 3.0, 0},
    };
    for (const Case& c : cases) {
        BlockOnGround scene(c.energy);
        scene.block.body.setGlobalStressThreshold(1.0);  // limit 100
        if (c.firstHitBlock) {
            scene.block.body.enableFirstHit();
            scene.block.body.enableStatic();
        }
        scene.block.body.setVelocity(MgcVector3(0, c.upwardSpeed, 0));
        scene.manager.impactFractureBody(scene.pair, 0, c.force);
        EXPECT_EQ(scene.block.body.getCrackCount(), c.cracks) << c.what;
    }
}

TEST(CollisionManagerImpacts, HardStrikeBreaksTheStruckFragmentsJointsOnTrialStatesOnly)
{
    for (double speed : {0.5, 20.0}) {
        BlockOnGround scene(1e6);
        scene.block.setJointTolerance(1.0);
        // A heavy body falls onto the middle fragment.
        auto hammer = hullCube(MgcVector3(1.5, 1.499, 0.5), 10.0);
        hammer->setVelocity(MgcVector3(0, -speed, 0));
        ContactPair* pair = touch(scene.manager, hammer.get(), scene.block.cubes[1].get(), MgcVector3(1.5, 1.0, 0.5),
                                  MgcVector3(0, 1, 0), 1e6);
        const RBDynamics live = scene.block.cubes[1]->dyn;
        scene.manager.impactFractureBody(pair, 0, false);
        // Strong enough, the strike breaks both joints of the middle fragment;
        // softly, none.
        const bool hard = speed > 1.0;
        EXPECT_EQ(scene.block.body.pendingBreakCount, hard ? 2u : 0u) << speed;
        EXPECT_EQ(scene.block.body.isSplitReady(), hard) << speed;
        EXPECT_TRUE(sameBits(scene.block.cubes[1]->dyn, live));
        EXPECT_EQ(hammer->dyn.velocity, MgcVector3(0, -speed, 0));
        scene.manager.freePair(pair, 0);
    }
}
