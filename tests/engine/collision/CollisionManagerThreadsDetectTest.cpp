// Threaded detection: every thread setting finds the serial detection's
// pairs, contact counts and pair order, also when worker threads cannot be
// made.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/collision/NodeListPool.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/DetectScene.h"
#include "support/FractureTestBlock.h"
#include "support/ShardFacts.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

using Mgc::MgcVector3;
using namespace threadscene;

// The narrow phase is not symmetric in its two bodies and corrections move
// bodies between tests: only the serial tests in the serial order on the
// serial poses keep barely touching pairs (the cubes of a cell a hair apart
// or a hair into each other) exactly as the serial detection finds them.
TEST(CollisionManagerThreadsDetect, ThreadedDetectionFindsTheSerialPairsContactsAndOrder)
{
    ThreadControls controls;
    // 31 workers whatever the machine; the scenes meet 1, 2, 3, 4, 7 and 31.
    stdThreadsApi::overrideProcessorCount(40);
    const int settings[] = {2, 3, 4, 5, 8, 32};
    // Every seed builds and detects two scenes of random cells, slow under
    // the sanitizers and without optimisation: there the first twelve seeds
    // only, which still meet every thread setting twice and the scenes
    // without coupling twice.
    const unsigned seeds = support::kSlowTestBuild ? 12 : 50;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        const bool coupling = seed % 5 != 0;
        Scene serialScene(coupling);
        buildRandomCells(serialScene, seed);
        const auto serial = serialScene.detectOnce(1);
        ASSERT_GT(serial.size(), 0u) << "seed " << seed;

        Scene scene(coupling);
        buildRandomCells(scene, seed);
        ASSERT_EQ(workerLimit(scene), 31);
        const int threads = settings[seed % 6];
        EXPECT_EQ(scene.detectOnce(threads), serial) << "seed " << seed << " threads " << threads;
        EXPECT_EQ(scene.order, serialScene.order) << "seed " << seed << " threads " << threads;
        EXPECT_EQ(scene.manager().workersInUse(), threads - 1);
    }
}

// Each detection starts from a fresh scene: the corrections of a detection
// move the cubes it finds sunk into each other.
TEST(CollisionManagerThreadsDetect, ThreadedDetectionWithoutCouplingFindsTheSerialPairs)
{
    Scene serialScene(false);
    buildRandomCells(serialScene, 77);
    const auto serial = serialScene.detectOnce(1);
    ASSERT_GT(serial.size(), 0u);
    for (int threads : {2, workerLimit(serialScene) + 1}) {
        Scene scene(false);
        buildRandomCells(scene, 77);
        EXPECT_EQ(scene.detectOnce(threads), serial) << "threads " << threads;
    }
}

TEST(CollisionManagerThreadsDetect, WorkersWhoseThreadCannotBeMadeAreRunByTheCallingThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    for (bool coupling : {true, false}) {
        Scene serialScene(coupling);
        buildRandomCells(serialScene, 5);
        const auto serial = serialScene.detectOnce(1);
        for (int allowed : {0, 1, 3}) {
            Scene scene(coupling);
            buildRandomCells(scene, 5);
            stdThreadsApi::failCreationAfter(allowed);
            const auto threaded = scene.detectOnce(8);
            stdThreadsApi::failCreationAfter(-1);
            EXPECT_EQ(threaded, serial) << allowed << " thread(s) could be made, coupling " << coupling;
            EXPECT_EQ(scene.order, serialScene.order) << allowed << " thread(s) could be made";
        }
    }
}

TEST(CollisionManagerThreadsDetect, SettingAboveThePoolUsesEveryWorker)
{
    Scene serialScene;
    buildRandomCells(serialScene, 9);
    const auto serial = serialScene.detectOnce(1);
    Scene scene;
    buildRandomCells(scene, 9);
    EXPECT_EQ(scene.detectOnce(1000), serial);
    EXPECT_EQ(scene.manager().workersInUse(), workerLimit(scene));
}

// Every kind of detection step in one scene: a stack on the ground, a cube
// falling on a sleeping one, a fracture column sunk into the ground with a
// cube against its upper fragment, and in mid air two cubes, a fracture
// pair with a cube against it, and a lone cube.
class MixedDetectScene {
public:
    explicit MixedDetectScene(bool coupling)
    {
        CollisionManager& manager = scene.manager;
        manager.constraintCoupling = coupling;
        scene.cube(MgcVector3(0.0, 0.499, 0.0));
        scene.cube(MgcVector3(0.02, 1.497, 0.0), MgcVector3(0.0, -0.5, 0.0));
        HardBody* sleeper = scene.cube(MgcVector3(3.0, 0.5, 0.0));
        sleeper->deActivate();
        removeNode(scene.dynamicBodies, scene.dynamicBodies.sentinel->next);  // pushed to the front
        scene.sleepingBodies.push(sleeper);
        scene.cube(MgcVector3(3.0, 1.499, 0.0), MgcVector3(0.0, -1.0, 0.0));
        scene.dynamicBodies.push(&column.body);
        scene.cube(MgcVector3(7.499, 1.499, 0.5));
        scene.cube(MgcVector3(0.0, 10.0, 10.0), MgcVector3(0.0, 1.0, 0.0));
        scene.cube(MgcVector3(0.01, 10.998, 10.0));
        scene.dynamicBodies.push(&floating.body);
        scene.cube(MgcVector3(12.498, 10.5, 0.5), MgcVector3(-1.0, 0.0, 0.0));
        scene.cube(MgcVector3(-20.0, 5.0, 0.0));

        for (auto& c : scene.cubes)
            named.push_back(c.get());
        for (FractureTestBlock* block : {&column, &floating}) {
            for (auto& c : block->cubes)
                named.push_back(c.get());
        }
        named.push_back(scene.ground.get());
    }

    // One detection; per pair in list order: the indices of its bodies and
    // its contact count, then every contact depth; then every body's stage.
    std::tuple<std::vector<std::tuple<int, int, unsigned>>, std::vector<double>, std::vector<int32_t>>
    detect(int threads)
    {
        CollisionManager& manager = scene.manager;
        manager.threadSetting = threads;
        manager.detectCollisionsThreaded(scene.dynamicBodies, scene.staticBodies, scene.sleepingBodies);
        manager.threadSetting = 1;
        std::vector<std::tuple<int, int, unsigned>> pairs;
        std::vector<double> depths;
        for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
            const ContactPair* pair = node->value;
            pairs.emplace_back(indexOf(pair->bodyA), indexOf(pair->bodyB), pair->count);
            for (unsigned k = 0; k < pair->count && k < ContactPair::MaxContacts; ++k)
                depths.push_back(pair->depth[k]);
        }
        std::vector<int32_t> stages;
        for (const HardBody* body : named)
            stages.push_back(body->getContactStage());
        return {pairs, depths, stages};
    }

private:
    int indexOf(const HardBody* body) const { return int(std::find(named.begin(), named.end(), body) - named.begin()); }

    // The fracture bodies outlive the scene's pairs.
    FractureTestBlock column{1, 2, 1, MgcVector3(6.0, -0.001, 0.0), "column"};
    FractureTestBlock floating{2, 1, 1, MgcVector3(10.0, 10.0, 0.0), "floating"};
    DetectScene scene;
    std::vector<HardBody*> named;
};

// Fragments, sleeping bodies and floating groups go through the steps the
// threaded detection shares with the serial one: both give the same pairs
// in the same order with bit-identical depths and the same stages.
TEST(CollisionManagerThreadsDetect, MixedSceneWithFragmentsAndSleepersMatchesTheSerialDetection)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    for (bool coupling : {true, false}) {
        MixedDetectScene serialScene(coupling);
        const auto serial = serialScene.detect(1);
        ASSERT_GE(std::get<0>(serial).size(), 6u) << coupling;
        for (int threads : {2, 3, 8}) {
            MixedDetectScene scene(coupling);
            EXPECT_EQ(scene.detect(threads), serial) << "threads " << threads << ", coupling " << coupling;
        }
    }
}

// A threaded run of the demo's pile makes most of its pair tests on the
// worker threads (their thread indices), on threads of their own that the
// pool made and keeps across the steps, and ends as the serial run does.
TEST(CollisionManagerThreadsDetect, PairTestsOfAThreadedPileRunOnTheWorkers)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    std::vector<RBDynamics> ends[2];
    for (int threads : {1, 4}) {
        std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, 64, 3);
        ASSERT_TRUE(scene);
        PublicWorld& world = *scene->world();
        world.setNumThreads(threads);
        ASSERT_EQ(world.getNumThreads(), threads);
        CollisionManager& manager = *static_cast<PrivateWorld&>(world).getCollisionManager();
        // Each started worker does its own share, however late it starts.
        manager.workerPool->takeOverLateShares = false;
        const int64_t threadsBefore = stdThreadsApi::threadsCreated();
        int64_t tested = 0;
        int64_t onWorkers = 0;
        for (int substep = 0; substep < 150; ++substep) {
            runSubstep(world, 1.0 / 300.0);
            tested += manager.getPairsTested();
            onWorkers += manager.getPairsTestedOnWorkers();
        }
        if (threads == 1) {
            EXPECT_EQ(onWorkers, 0);
        } else {
            ASSERT_GT(tested, 0);
            EXPECT_GT(double(onWorkers), 0.3 * double(tested)) << onWorkers << " of " << tested;
            // One thread per worker, made once and kept between the forks.
            EXPECT_EQ(stdThreadsApi::threadsCreated() - threadsBefore, threads - 1);
        }
        for (const HardBody* body : scene->bodies())
            ends[threads == 1 ? 0 : 1].push_back(body->getDyn());
    }
    ASSERT_EQ(ends[0].size(), ends[1].size());
    for (size_t i = 0; i < ends[0].size(); ++i) {
        EXPECT_EQ(std::memcmp(&ends[0][i].position, &ends[1][i].position, sizeof(ends[0][i].position)), 0) << i;
        EXPECT_EQ(std::memcmp(&ends[0][i].orientation, &ends[1][i].orientation, sizeof(ends[0][i].orientation)), 0)
            << i;
    }
}

// A cube sunk into two cubes that rest on the ground: the first pass puts
// both on the contact front, and the next pass finds the top cube against
// each of them. Without coupling the first of those hits is corrected at
// once, and the rest of the top cube's tests against the front run on the
// calling thread; the far cubes make the active list long enough for the
// broad phase to search it.
TEST(CollisionManagerThreadsDetect, CubeSunkIntoTwoFrontCubesMeetsBothAsInTheSerialDetection)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    auto build = [](Scene& scene, bool farCubes) {
        scene.addCube(MgcVector3(0.0, 0.5, 0.0));
        scene.addCube(MgcVector3(1.2, 0.5, 0.0));
        scene.addCube(MgcVector3(0.6, 1.4, 0.0));
        if (farCubes) {
            for (int i = 0; i < 40; ++i)
                scene.addCube(MgcVector3(20.0 + 3.0 * (i % 8), 10.0, 3.0 * (i / 8)));
        }
    };
    // Ground -1, then A, B and the top cube C.
    const std::pair<int, int> expected[] = {{-1, 0}, {-1, 1}, {0, 2}, {1, 2}};
    struct Case {
        bool coupling;
        bool farCubes;
    };
    const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        Scene serialScene(c.coupling);
        build(serialScene, c.farCubes);
        const auto serial = serialScene.detectOnce(1);
        for (const auto& pair : expected)
            EXPECT_EQ(serial.count(pair), 1u) << pair.first << "-" << pair.second << ", coupling " << c.coupling;
        EXPECT_EQ(serial.size(), std::size(expected)) << "coupling " << c.coupling << ", far cubes " << c.farCubes;
        for (int threads : {2, 4, 8}) {
            Scene scene(c.coupling);
            build(scene, c.farCubes);
            EXPECT_EQ(scene.detectOnce(threads), serial)
                << "threads " << threads << ", coupling " << c.coupling << ", far cubes " << c.farCubes;
            EXPECT_EQ(scene.order, serialScene.order)
                << "threads " << threads << ", coupling " << c.coupling << ", far cubes " << c.farCubes;
        }
    }
}

// A slab too long for the broad phase's grid lies sunk into two cubes that
// rest on the ground, among far cubes: the next pass after the first meets
// the slab, which the grid does not narrow, against every front body, and
// cubes near no front body test nothing. The threaded run finds the serial
// pairs in the serial order.
TEST(CollisionManagerThreadsDetect, SlabTheGridDoesNotNarrowMeetsTheFrontAsInTheSerialDetection)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    auto build = [](Scene& scene) {
        scene.addCube(MgcVector3(0.0, 0.5, 0.0));
        scene.addCube(MgcVector3(3.0, 0.5, 0.0));
        const MgcVector3 centre(1.5, 1.1, 0.0);
        std::unique_ptr<ZYKmesh> mesh(
            support::makeBox(MgcVector3(-4.0, -0.2, -0.5) + centre, MgcVector3(4.0, 0.2, 0.5) + centre));
        HullBody* slab = createHullBody(mesh.get());
        ASSERT_NE(slab, nullptr);
        slab->setMass(1.0f);
        slab->setRestitutionCoeff(0.0);
        slab->setFrictionCoeff(0.5);
        slab->init(centre, support::identity(), MgcVector3(1.0, 1.0, 1.0));
        slab->storeInitialState(HardBody::StoreAll);
        scene.world->addBody(slab, 0);
        scene.bodies.push_back(slab);
        for (int i = 0; i < 40; ++i)
            scene.addCube(MgcVector3(20.0 + 3.0 * (i % 8), 10.0, 3.0 * (i / 8)));
    };
    // Ground -1, then the cubes 0 and 1 and the slab 2.
    const std::pair<int, int> expected[] = {{-1, 0}, {-1, 1}, {0, 2}, {1, 2}};
    for (const bool coupling : {false, true}) {
        Scene serialScene(coupling);
        build(serialScene);
        const auto serial = serialScene.detectOnce(1);
        for (const auto& pair : expected)
            EXPECT_EQ(serial.count(pair), 1u) << pair.first << "-" << pair.second << ", coupling " << coupling;
        EXPECT_EQ(serial.size(), std::size(expected)) << "coupling " << coupling;
        for (int threads : {2, 4, 8}) {
            Scene scene(coupling);
            build(scene);
            EXPECT_EQ(scene.detectOnce(threads), serial) << "threads " << threads << ", coupling " << coupling;
            EXPECT_EQ(scene.order, serialScene.order) << "threads " << threads << ", coupling " << coupling;
        }
    }
}
