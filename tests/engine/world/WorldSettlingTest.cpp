// Bodies that touch stay apart and come to rest: overlapped boxes separate,
// a pile keeps its boxes out of each other, a tower falls asleep as a whole,
// and a struck fracture block never gains energy from the simulation.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SceneMeasures.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/SimSceneBuild.h"

using Mgc::MgcVector3;

namespace {

const double kGravity = 9.81;

void runFrames(SimScene& scene, int frames)
{
    RunSettings run;
    const double dt = substepLength(run);
    for (int frame = 0; frame < frames; ++frame)
        for (int i = 0; i < run.substeps; ++i)
            runSubstep(*scene.world(), dt);
}

std::vector<RBDynamics> states(const SimScene& scene)
{
    std::vector<RBDynamics> out;
    for (const HardBody* body : scene.bodies())
        out.push_back(body->getDyn());
    return out;
}

// Kinetic plus potential energy (above y = 0) of the scene's moving bodies, J.
double mechanicalEnergy(const SimScene& scene)
{
    double energy = kineticEnergy(scene.bodies());
    for (const HardBody* body : scene.bodies()) {
        if (!body->isStatic())
            energy += kGravity * body->getDyn().position.y / body->getDyn().invMass;
    }
    return energy;
}

}  // namespace

// Penetration correction removes an overlap however little the boxes moved
// in the step (it used to be held to the motion of the step, which kept
// boxes started 10 cm into each other overlapped for good).
TEST(WorldSettling, BoxesStartedOverlappedSeparate)
{
    for (double overlap : {0.01, 0.1, 0.3}) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        BoxSpec low;
        low.name = "low";
        low.centre = MgcVector3(0.0, 0.5, 0.0);
        BoxSpec high;
        high.name = "high";
        high.centre = MgcVector3(0.1, 1.5 - overlap, 0.0);
        ASSERT_TRUE(scene.addBox(low));
        ASSERT_TRUE(scene.addBox(high));
        scene.rewind();
        runFrames(scene, 24);
        const OverlapFigures figures = measureOverlaps(scene.bodies());
        EXPECT_LT(figures.largestOverlap, 1e-3) << overlap;
        EXPECT_LT(figures.deepestGround, 1e-3) << overlap;
        EXPECT_NEAR(scene.bodies()[1]->getDyn().position.y, 1.5, 2e-3) << overlap;
    }
}

// The pile (27 boxes here; the benchmark runs 100 and 1,000) settles with
// its boxes out of each other and out of the ground, and the overlap does
// not grow once it has settled.
TEST(WorldSettling, PileKeepsItsBoxesApartAsItSettles)
{
    std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, 27);
    ASSERT_TRUE(scene);
    scene->rewind();
    runFrames(*scene, 120);
    double largest = 0.0;
    double deepest = 0.0;
    for (int frame = 120; frame < 240; frame += 4) {
        runFrames(*scene, 4);
        const OverlapFigures figures = measureOverlaps(scene->bodies());
        largest = std::max(largest, figures.largestOverlap);
        deepest = std::max(deepest, figures.deepestGround);
    }
    EXPECT_LT(largest, 5e-3);
    EXPECT_LT(deepest, 5e-3);
    EXPECT_GT(sleepingBodyCount(*scene->world()), 0);
}

// A stack falls asleep as a whole: the resting pass carries every level at
// once (nothing moves), and every level counts its rest in the same passes.
TEST(WorldSettling, TowerOfTenSleepsWithinFiveSecondsAndStaysStill)
{
    std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Tower, 10);
    ASSERT_TRUE(scene);
    scene->rewind();
    runFrames(*scene, 120);
    EXPECT_EQ(sleepingBodyCount(*scene->world()), 10);
    EXPECT_EQ(kineticEnergy(scene->bodies()), 0.0);
    const std::vector<RBDynamics> asleep = states(*scene);
    runFrames(*scene, 120);
    const std::vector<RBDynamics> later = states(*scene);
    for (size_t i = 0; i < asleep.size(); ++i) {
        EXPECT_EQ(later[i].position, asleep[i].position) << i;
        EXPECT_EQ(later[i].orientation.w, asleep[i].orientation.w) << i;
        EXPECT_EQ(later[i].orientation.x, asleep[i].orientation.x) << i;
        EXPECT_EQ(later[i].orientation.y, asleep[i].orientation.y) << i;
        EXPECT_EQ(later[i].orientation.z, asleep[i].orientation.z) << i;
    }
}

// The struck block over 1,000 frames at 24 fps: no frame ends with more
// energy than the projectile brought, and the kinetic plus potential energy
// never grows from one frame to the next by more than the small lifts of
// penetration correction. (A loose fragment held in its slot between pieces
// of its old block used to be thrown out with gigajoules.)
TEST(WorldSettling, StruckFractureBlockNeverGainsEnergy)
{
    std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Fracture, 0);
    ASSERT_TRUE(scene);
    scene->rewind();
    const double initial = mechanicalEnergy(*scene);
    double previous = initial;
    double largestGain = 0.0;
    for (int frame = 1; frame <= 1000; ++frame) {
        runFrames(*scene, 1);
        EXPECT_LE(mechanicalEnergy(*scene), initial) << frame;
        const double energy = mechanicalEnergy(*scene);
        largestGain = std::max(largestGain, energy - previous);
        previous = energy;
    }
    EXPECT_LT(largestGain, 1.0);
    EXPECT_GT(scene->brokenJointCount(), 0);
}
