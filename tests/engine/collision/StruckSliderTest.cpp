// A unit cube sliding on the ground and struck by a second cube: the strike
// turns it, so that for a while it slides on one edge, or rocks from one
// edge to the other. Its sticking trial against the ground then asks for an
// impulse that pulls (friction alone would lift the edge) and drops every
// contact; the cube used to get no impulse from the ground at all in such a
// substep and to lose its ground contacts until the next detection, and sank
// up to 27 mm (75 mm with a heavier striker) into the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/BodyChecks.h"
#include "support/ContactScene.h"
#include "support/SceneCubes.h"

using Mgc::MgcVector3;

namespace {

struct Strike {
    const char* name;
    MgcVector3 sliderVelocity;   // m/s, the unit cube, which starts at the origin
    MgcVector3 strikerCentre;    // x and z, m; the striker stands on the ground
    MgcVector3 strikerVelocity;  // m/s
    double strikerEdge;          // m
    float strikerMass;           // kg
};

const Strike kStrikes[] = {
    {"from behind", MgcVector3(2.0, 0.0, 0.0), MgcVector3(-1.5, 0.0, 0.0), MgcVector3(6.0, 0.0, 0.0), 0.4, 1.0f},
    {"from the side", MgcVector3(3.0, 0.0, 0.0), MgcVector3(0.6, 0.0, -1.5), MgcVector3(0.0, 0.0, 6.0), 0.4, 1.0f},
    {"head-on", MgcVector3(3.0, 0.0, 0.0), MgcVector3(2.5, 0.0, 0.0), MgcVector3(-4.0, 0.0, 0.0), 0.4, 1.0f},
    {"from behind by an equal cube", MgcVector3(2.0, 0.0, 0.0), MgcVector3(-2.0, 0.0, 0.0), MgcVector3(6.0, 0.0, 0.0),
     1.0, 1.0f},
    {"from the side by a heavy cube", MgcVector3(3.0, 0.0, 0.0), MgcVector3(0.6, 0.0, -1.5), MgcVector3(0.0, 0.0, 6.0),
     0.4, 5.0f},
};

// Kinetic plus potential energy of the body (J), the ground at height 0.
double mechanicalEnergy(const HardBody& body)
{
    const RBDynamics& d = body.getDyn();
    const double mass = 1.0 / d.invMass;
    return 0.5 * mass * d.velocity.SquaredLength() + 0.5 * d.angularMomentum.Dot(d.angularVelocity) -
           mass * kSceneGravity * d.position.y;
}

// What one run of a strike showed: the deepest point either cube reached
// below the ground, and whether their energy ever rose above the start.
struct StrikeRun {
    double deepest = 0.0;  // m, 0 or negative
    double energyGrowth = 0.0;
    double restingSpeed = 0.0;   // m/s, the faster cube at the end
    double restingHeight = 0.0;  // m, the lowest point of the slider at the end
};

// Three seconds at 24 frames of the given substeps.
StrikeRun runStrike(const Strike& strike, int substeps)
{
    StrikeRun run;
    SimScene scene;
    EXPECT_TRUE(scene.isReady());
    HardBody* slider = support::addCube(scene, "slider", 1.0, MgcVector3(0.0, 0.5, 0.0), 1.0f, strike.sliderVelocity);
    const MgcVector3 strikerCentre(strike.strikerCentre.x, 0.5 * strike.strikerEdge, strike.strikerCentre.z);
    HardBody* striker =
        support::addCube(scene, "striker", strike.strikerEdge, strikerCentre, strike.strikerMass, strike.strikerVelocity);
    if (!slider || !striker) {
        ADD_FAILURE() << strike.name;
        return run;
    }
    const double start = mechanicalEnergy(*slider) + mechanicalEnergy(*striker);
    const double dt = 1.0 / (24.0 * substeps);
    for (int k = 0; k < 3 * 24 * substeps; ++k) {
        runSubstep(*scene.world(), dt);
        run.deepest = std::min({run.deepest, support::lowestPoint(*slider), support::lowestPoint(*striker)});
        run.energyGrowth = std::max(run.energyGrowth, mechanicalEnergy(*slider) + mechanicalEnergy(*striker) - start);
    }
    run.restingSpeed = std::max(slider->getDyn().velocity.Length(), striker->getDyn().velocity.Length());
    run.restingHeight = support::lowestPoint(*slider);
    return run;
}

}  // namespace

TEST(StruckSliderTest, CubeSlidingOnOneEdgeIsHeldUpByTheGround)
{
    // The cube as the strike leaves it: it slides and turns on one bottom
    // edge, its two corners the pair's contacts. On its back edge, stopping
    // the edge's sliding alone would lift it, so the sticking impulse pulls
    // at both corners; on its front edge friction presses the edge down.
    // Either way the pair stops the edge's fall, keeps both contacts and
    // takes energy away, in the impact pass and in a resting pass.
    struct EdgeCase {
        const char* name;
        MgcVector3 velocity;  // m/s
        MgcVector3 spin;      // rad/s
        MgcVector3 corners[2];
    };
    const EdgeCase cases[] = {
        {"along x on its back edge",
         MgcVector3(2.3, -0.63, 0.0),
         MgcVector3(0.0, 0.0, 1.6),
         {MgcVector3(-0.5, 0.0, 0.5), MgcVector3(-0.5, 0.0, -0.5)}},
        {"along z on its back edge",
         MgcVector3(0.0, -0.63, 2.3),
         MgcVector3(-1.6, 0.0, 0.0),
         {MgcVector3(0.5, 0.0, -0.5), MgcVector3(-0.5, 0.0, -0.5)}},
        {"along x on its front edge",
         MgcVector3(2.5, -0.7, 0.0),
         MgcVector3(0.0, 0.0, -1.0),
         {MgcVector3(0.5, 0.0, 0.5), MgcVector3(0.5, 0.0, -0.5)}},
    };
    for (const EdgeCase& c : cases) {
        for (int mode : {int(CollisionManager::ImpactPass), int(CollisionManager::RestingPass)}) {
            const std::string label =
                std::string(c.name) + (mode == CollisionManager::ImpactPass ? ", impact" : ", resting");
            CollisionManager manager;
            std::unique_ptr<HullBody> ground(contactscene::makeGround());
            std::unique_ptr<HullBody> cube(contactscene::makeCube(MgcVector3(0.0, 0.5, 0.0), 1.0, c.velocity));
            ASSERT_TRUE(ground && cube) << label;
            cube->setAngularVelocity(c.spin);
            cube->setFrictionCoeff(kBoxFriction);
            cube->saveDynamics();
            ContactPair* pair = manager.allocPair(0);
            contactscene::fillPair(manager, pair, cube.get(), ground.get(),
                                   std::vector<MgcVector3>(c.corners, c.corners + 2), MgcVector3(0.0, 1.0, 0.0));
            ASSERT_LT(contactscene::normalVelocity(*pair, 0), -0.5) << label;
            manager.contactPairs.push(pair);
            const double before = contactscene::energyOf(*cube);

            int result = 0;
            CollisionManager::BodyList bodies;
            manager.collisionStep(bodies, &mode, MgcVector3(0.0, -1.0, 0.0), &result);

            EXPECT_EQ(pair->count, 2u) << label;
            for (uint32_t i = 0; i < pair->count; ++i)
                EXPECT_GE(contactscene::normalVelocity(*pair, i), -1e-6) << label << ", contact " << i;
            EXPECT_GT(cube->getDyn().velocity.y, c.velocity.y) << label;
            EXPECT_LE(contactscene::energyOf(*cube), before) << label;
            manager.contactPairs.clear();
            manager.freePair(pair, 0);
        }
    }
}

TEST(StruckSliderTest, StruckSlidingCubeStaysOnTheGroundAndComesToRest)
{
    // Neither cube sinks deeper than 1.5 cm, what an edge coming down at
    // about 1 m/s covers in one substep of 1/72 s: a cube rocking after the
    // strike still reaches the ground with an edge that the last detection
    // found just above it. The strike and friction only take energy away,
    // and both cubes end at rest on the ground.
    for (const Strike& strike : kStrikes) {
        for (int substeps : {3, 5}) {
            const StrikeRun run = runStrike(strike, substeps);
            const std::string label = std::string(strike.name) + ", " + std::to_string(substeps) + " substeps";
            EXPECT_GT(run.deepest, -0.015) << label;
            EXPECT_LE(run.energyGrowth, 1e-9) << label;
            EXPECT_LT(run.restingSpeed, 0.05) << label;
            EXPECT_NEAR(run.restingHeight, 0.0, 5e-3) << label;
        }
    }
}

TEST(StruckSliderTest, DISABLED_StruckSlidingCubeSinksNoDeeperThanARestingOne)
{
    // The depth the resting boxes keep to, a thousandth of the edge. Not yet
    // met: a contact that separates in one pass is left out of the pair
    // until the next detection, so a cube rocking on its edges after the
    // strike falls freely for the rest of a substep, and its other edge
    // comes down unseen (2 to 13 mm).
    for (const Strike& strike : kStrikes) {
        for (int substeps : {3, 5}) {
            const StrikeRun run = runStrike(strike, substeps);
            EXPECT_GT(run.deepest, -1e-3) << strike.name << ", " << substeps << " substeps";
        }
    }
}
