// Rewinding a world the way the host does when its timeline returns to the
// start frame (the world's clear, then every body's start state) makes the
// next run repeat the first one bit for bit: the same pairs with the same
// contacts in the same order, the same poses in every frame. The world's
// clear alone puts the lists back, not the poses: detection corrects
// penetrations by moving bodies, and only the bodies' reset undoes that.

#include <gtest/gtest.h>

#include "support/TestMath.h"
#include "support/ThreadsScene.h"
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using Mgc::MgcVector3;
using namespace threadscene;

namespace {

// The host's rewind, as the zyksim runner does it: the world's clear, then
// every body's start state. The solver's ground has no stored start state
// and the host never resets it.
void rewind(Scene& scene)
{
    scene.world->clear();
    for (HardBody* body : scene.bodies)
        body->applyInitialState();
}

// Every body's position and orientation as raw bytes.
std::vector<unsigned char> poses(const Scene& scene)
{
    std::vector<unsigned char> bytes;
    for (const HardBody* body : scene.bodies) {
        const RBDynamics& d = body->getDyn();
        const auto* p = reinterpret_cast<const unsigned char*>(&d.position);
        bytes.insert(bytes.end(), p, p + sizeof(d.position));
        const auto* q = reinterpret_cast<const unsigned char*>(&d.orientation);
        bytes.insert(bytes.end(), q, q + sizeof(d.orientation));
    }
    return bytes;
}

// Poses after each of the given number of frames.
std::vector<std::vector<unsigned char>> runFrames(Scene& scene, int frames)
{
    std::vector<std::vector<unsigned char>> result;
    for (int n = 0; n < frames; ++n) {
        scene.frame();
        result.push_back(poses(scene));
    }
    return result;
}

// Four columns of three cubes, offset and turned so that they topple onto
// each other, and a cube thrown into them.
void buildToppling(Scene& scene)
{
    for (int c = 0; c < 4; ++c) {
        const double x = 1.1 * (c % 2) - 0.55;
        const double z = 1.1 * (c / 2) - 0.55;
        for (int level = 0; level < 3; ++level) {
            const MgcVector3 centre(x + 0.13 * level * (c % 2 ? 1.0 : -1.0), 0.5 + 1.02 * level, z + 0.07 * level);
            scene.addCube(centre, MgcVector3(0.0, 0.0, 0.0),
                          support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), 0.1 * (3 * c + level)));
        }
    }
    scene.addCube(MgcVector3(-4.0, 1.5, 0.2), MgcVector3(8.0, 1.0, 0.0),
                  support::rotationAbout(MgcVector3(0.0, 0.0, 1.0), 0.3));
}

// A tower of six, a loose pile of thirty with random velocities and turns,
// and capsule bars falling across each other onto the pile.
void buildTowerPileAndBars(Scene& scene)
{
    for (int i = 0; i < 6; ++i)
        scene.addCube(MgcVector3(0.0, 0.5 + 1.001 * i, 0.0));
    std::mt19937 random(4);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (int i = 0; i < 30; ++i) {
        scene.addCube(MgcVector3(3.0 + 1.2 * (i % 5) + jitter(random), 0.5 + 1.3 * (i / 5), 1.1 * (i % 3)),
                      MgcVector3(jitter(random), 0.0, jitter(random)),
                      support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), jitter(random)));
    }
    for (int i = 0; i < 8; ++i)
        scene.addCapsule(MgcVector3(3.5 + 0.9 * (i % 4), 9.0 + 0.6 * i, 0.3 * (i % 3) + jitter(random)));
}

// Cubes that settle on the ground and fall asleep, and a first-hit cube that
// a falling cube releases: the rewind wakes the sleepers and makes the
// released cube static again.
void buildSleepersAndFirstHit(Scene& scene)
{
    for (int i = 0; i < 4; ++i)
        scene.addCube(MgcVector3(2.0 * i, 0.51, 0.0));
    HardBody* waiting = scene.addCube(MgcVector3(10.0, 0.5, 0.0));
    waiting->enableStatic();
    waiting->enableFirstHit();
    waiting->storeInitialState(HardBody::StoreAll);
    scene.addCube(MgcVector3(10.0, 2.0, 0.0));
}

}  // namespace

TEST(RewindDeterminism, DetectionAfterARewindRepeatsTheFirstDetection)
{
    // Workers exist whatever the machine: the rewound detections run serial
    // and threaded, and the workers' pair pools survive the clear.
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    for (bool coupling : {false, true}) {
        for (unsigned seed : {25u, 7u}) {
            Scene scene(coupling);
            buildRandomCells(scene, seed);
            rewind(scene);
            const auto first = scene.detect(1);
            const auto firstOrder = scene.order;
            const auto firstPoses = poses(scene);
            ASSERT_GT(first.size(), 0u);
            for (int threads : {1, 4, 4, 1}) {
                rewind(scene);
                EXPECT_EQ(scene.detect(threads), first)
                    << "seed " << seed << " coupling " << coupling << " threads " << threads;
                EXPECT_EQ(scene.order, firstOrder)
                    << "seed " << seed << " coupling " << coupling << " threads " << threads;
                EXPECT_TRUE(poses(scene) == firstPoses)
                    << "seed " << seed << " coupling " << coupling << " threads " << threads;
            }

            // A scene that never ran finds the same.
            Scene fresh(coupling);
            buildRandomCells(fresh, seed);
            rewind(scene);
            EXPECT_EQ(fresh.detectOnce(1), scene.detectOnce(1)) << "seed " << seed << " coupling " << coupling;
        }
    }
}

TEST(RewindDeterminism, ClearLeavesTheCorrectedPosesToTheBodiesReset)
{
    // Without coupling, detection corrects penetrating pairs at once by
    // moving their bodies. The world's clear restores lists and flags, not
    // poses, so a detection after a clear alone starts from the corrected
    // poses; the bodies' start states undo the corrections.
    Scene scene(false);
    buildRandomCells(scene, 25);
    rewind(scene);
    const auto start = poses(scene);
    scene.detect(1);
    const auto corrected = poses(scene);
    ASSERT_FALSE(corrected == start) << "the seed gives penetrating pairs";
    scene.world->clear();
    EXPECT_TRUE(poses(scene) == corrected);
    for (HardBody* body : scene.bodies)
        body->applyInitialState();
    EXPECT_TRUE(poses(scene) == start);
}

TEST(RewindDeterminism, RunAfterARewindRepeatsTheFirstRunBitForBit)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> build;
        int frames;
    };
    const Case cases[] = {
        {"toppling columns", buildToppling, 36},
        {"tower, pile and bars", buildTowerPileAndBars, 36},
        {"sleepers and first hit", buildSleepersAndFirstHit, 240},
    };
    for (const Case& c : cases) {
        for (bool coupling : {false, true}) {
            for (bool deactivation : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", coupling " << coupling << ", deactivation " << deactivation);
                Scene scene(coupling);
                if (deactivation)
                    scene.world->enableBodyDeactivation();
                c.build(scene);
                rewind(scene);
                const auto first = runFrames(scene, c.frames);
                EXPECT_FALSE(first.back() == first.front()) << "the scene moves";
                rewind(scene);
                const auto second = runFrames(scene, c.frames);
                ASSERT_EQ(second.size(), first.size());
                for (size_t n = 0; n < first.size(); ++n)
                    ASSERT_TRUE(second[n] == first[n]) << "frame " << n << " after the rewind";

                // A scene that never ran, started as the host starts every
                // run (the same clear and start states), moves the same. The
                // clear alone would leave each body's last state as the
                // body's set-up left it (see below).
                Scene fresh(coupling);
                if (deactivation)
                    fresh.world->enableBodyDeactivation();
                c.build(fresh);
                rewind(fresh);
                const auto unrewound = runFrames(fresh, c.frames);
                for (size_t n = 0; n < first.size(); ++n)
                    ASSERT_TRUE(unrewound[n] == first[n]) << "frame " << n << " of the fresh scene";
            }
        }
    }
}

TEST(RewindDeterminism, ClearLeavesTheLastStatesToTheBodiesReset)
{
    // A body's last state (the state at the start of the world's step) is
    // what its rest test measures growth against, and the first collision
    // pass reads it before any step has taken it. A body set up with a
    // speed after its pose keeps the pose's still copy until its start
    // state is applied: the world's clear does not touch it. So a run
    // started by the clear alone counts no rest in its first pass where the
    // host's start (clear, then the start states) counts one, and the two
    // runs part as soon as a body's count decides its sleep.
    const MgcVector3 slide(0.1, 0.0, 0.0);  // |v|^2 = 0.01: slow enough to count
    auto build = [&](Scene& scene) {
        scene.world->enableBodyDeactivation();
        // Sunk 1 cm, so that its face touches the ground at every corner.
        return scene.addCube(MgcVector3(0.0, 0.49, 0.0), slide);
    };

    Scene cleared(true);
    HardBody* clearedCube = build(cleared);
    cleared.start();
    EXPECT_EQ(clearedCube->getLastDyn().velocity, MgcVector3(0.0, 0.0, 0.0));
    EXPECT_EQ(clearedCube->getDyn().velocity, slide);

    Scene rewound(true);
    HardBody* rewoundCube = build(rewound);
    rewind(rewound);
    EXPECT_EQ(std::memcmp(&rewoundCube->getLastDyn(), &rewoundCube->getDynInit(), sizeof(RBDynamics)), 0);
    EXPECT_EQ(std::memcmp(&rewoundCube->getDyn(), &rewoundCube->getDynInit(), sizeof(RBDynamics)), 0);

    ASSERT_TRUE(cleared.world->manageCollisions(FrameLength));
    ASSERT_TRUE(rewound.world->manageCollisions(FrameLength));
    ASSERT_GE(rewound.manager().contactPairs.count, 1);
    ASSERT_GE(rewound.manager().contactPairs.sentinel->next->value->count, 3u) << "a face on the ground";
    EXPECT_EQ(clearedCube->getsleepCount(), 0) << "its speed grew from the still copy: not counted";
    EXPECT_EQ(rewoundCube->getsleepCount(), 1);

    // The rewound cube falls asleep one pass before the cleared one.
    cleared.world->step(FrameLength, nullptr);
    rewound.world->step(FrameLength, nullptr);
    int frame = 1;
    for (; frame < 24 && rewoundCube->isActive(); ++frame) {
        cleared.frame();
        rewound.frame();
    }
    ASSERT_FALSE(rewoundCube->isActive()) << "the cube comes to rest";
    EXPECT_TRUE(clearedCube->isActive()) << "frame " << frame;
    cleared.frame();
    EXPECT_FALSE(clearedCube->isActive());
}

TEST(RewindDeterminism, RewindWakesSleepersAndMakesReleasedFirstHitBodiesStaticAgain)
{
    Scene scene(true);
    scene.world->enableBodyDeactivation();
    buildSleepersAndFirstHit(scene);
    HardBody* waiting = scene.bodies[4];
    rewind(scene);
    const int dynamicAtStart = scene.world->getDynamicBodies().count;
    const int staticAtStart = scene.world->getStaticBodies().count;
    runFrames(scene, 240);
    ASSERT_GT(scene.world->getSleepingBodies().count, 0) << "the cubes fall asleep";
    ASSERT_FALSE(waiting->isStatic()) << "the falling cube releases the first-hit cube";
    rewind(scene);
    EXPECT_EQ(scene.world->getSleepingBodies().count, 0);
    EXPECT_EQ(scene.world->getDynamicBodies().count, dynamicAtStart);
    EXPECT_EQ(scene.world->getStaticBodies().count, staticAtStart);
    EXPECT_TRUE(waiting->isStatic());
    for (const HardBody* body : scene.bodies)
        EXPECT_TRUE(body->isActive());
}
