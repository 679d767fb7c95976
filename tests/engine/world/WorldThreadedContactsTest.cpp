// What a host reads of a world after each collision pass, with the collision
// work spread over worker threads: the counters, the pairs in contact in
// their order, each pair's contact normals, depths and points as the host's
// queries give them, and after the step the world's body lists and every
// listed body's flags, all the same, bit for bit, as in the serial run of
// the same scene, on two, four and eight threads and run after run. Without
// constraint coupling (each found pair corrected at once) the bodies' poses
// and velocities are compared too.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/PrivateWorld.h"
#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/RunRecords.h"
#include "support/ShardFacts.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

namespace {

// Everything read after one collision pass.
using PassRecord = support::BitRecord;
using support::BodyNumbers;
using support::firstDifference;

// The thread settings every scene runs on beside the serial run. Each run is
// slow under the sanitizers and without optimisation: there the scenes run
// on two and on eight threads (the fewest and the most workers) only.
const std::vector<int> kContactThreadSettings =
    support::kSlowTestBuild ? std::vector<int>{2, 8} : std::vector<int>{2, 4, 8};

struct SceneCase {
    SceneKind kind;
    int count;
    int frames;
    bool coupled = true;  // constraint coupling on
};

// The scene run with the given thread setting, one record per host substep:
// what a host reads between the collision pass and the step, then the lists
// and flags after the step.
std::vector<PassRecord> runScene(const SceneCase& c, int threads)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    std::unique_ptr<SimScene> scene = support::buildSimScene(c.kind, c.count);
    if (!scene)
        return {};
    PublicWorld& world = *scene->world();
    if (!c.coupled)
        static_cast<PrivateWorld&>(world).disableConstraintCoupling();
    world.setNumThreads(threads);
    EXPECT_EQ(world.getNumThreads(), threads);
    CollisionManager& manager = *static_cast<PrivateWorld&>(world).getCollisionManager();
    BodyNumbers numbers;
    for (const HardBody* body : scene->bodies())
        numbers.of(body);

    scene->rewind();
    RunSettings settings;
    settings.frames = c.frames;
    const double dt = substepLength(settings);
    std::vector<PassRecord> records;
    for (int n = 0; n < settings.frames * settings.substeps; ++n) {
        world.manageCollisions(dt);
        PassRecord record;
        support::addCollisionPass(record, world, manager, numbers);
        int result = 0;
        world.step(dt, &result);
        support::addLists(record, static_cast<PrivateWorld&>(world), numbers, !c.coupled);
        records.push_back(record);
    }
    return records;
}

// A world without constraint coupling: in each of 7 x 7 cells a hull cube,
// a triangle-mesh cube or a capsule bar on the ground with a hull cube on
// it (and on every fourth cell a third), with small random offsets, and
// three late bodies dropped onto the middle cells. The same records as
// runScene, with every body's pose, velocity and contact stage besides, one
// per frame.
std::vector<PassRecord> runUncoupledCells(unsigned seed, int frames, int threads)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    threadscene::Scene scene(false);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.04, 0.04);
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) {
            const Mgc::MgcVector3 low(3.0 * (i - 3) + jitter(random), 0.5 + jitter(random),
                                      3.0 * (j - 3) + jitter(random));
            switch ((i * 7 + j) % 3) {
            case 0: scene.addCube(low); break;
            case 1: scene.addMeshCube(low); break;
            default: scene.addCapsule(Mgc::MgcVector3(low.x, 0.25, low.z)); break;
            }
            scene.addCube(Mgc::MgcVector3(low.x + 5.0 * jitter(random), low.y + 1.05 + jitter(random),
                                          low.z + 5.0 * jitter(random)));
            if ((i + j) % 4 == 0)
                scene.addCube(Mgc::MgcVector3(low.x, low.y + 2.1, low.z));
        }
    }
    scene.addCube(Mgc::MgcVector3(0.0, 25.0, 0.0));
    scene.addCube(Mgc::MgcVector3(3.0, 40.0, 3.0), Mgc::MgcVector3(0.0, -5.0, 0.0));
    scene.addMeshCube(Mgc::MgcVector3(-3.0, 30.0, 0.0));
    EXPECT_FALSE(scene.world->isConstraintCouplingEnabled());
    BodyNumbers numbers;
    for (const HardBody* body : scene.bodies)
        numbers.of(body);

    scene.start();
    scene.world->setNumThreads(threads);
    EXPECT_EQ(scene.world->getNumThreads(), threads);
    std::vector<PassRecord> records;
    for (int n = 0; n < frames; ++n) {
        scene.world->manageCollisions(threadscene::FrameLength);
        PassRecord record;
        support::addCollisionPass(record, *scene.world, scene.manager(), numbers);
        int result = 0;
        scene.world->step(threadscene::FrameLength, &result);
        record.add(int64_t(result));
        support::addLists(record, *scene.world, numbers, true);
        records.push_back(record);
    }
    scene.world->setNumThreads(1);
    return records;
}

}  // namespace

// The struck block (its split, merged fragment pairs and loose fragments), a
// tower settling to sleep (bodies that no pair test meets any more) and a
// small pile: candidate lists short enough to be walked whole and pairs of
// split fracture bodies whose contacts are merged.
TEST(WorldThreadedContacts, HostSeesTheSerialCountersPairsAndContactsOnEveryThreadSetting)
{
    const SceneCase cases[] = {
        {SceneKind::Fracture, 20, 24},
        {SceneKind::Tower, kDefaultTowerStoreys, 12},
        {SceneKind::Pile, 20, 24},
    };
    constexpr int kRuns = 2;
    for (const SceneCase& c : cases) {
        const std::vector<PassRecord> serial = runScene(c, 1);
        ASSERT_FALSE(serial.empty()) << sceneKindName(c.kind);
        for (int threads : kContactThreadSettings) {
            for (int run = 0; run < kRuns; ++run) {
                EXPECT_EQ(firstDifference(runScene(c, threads), serial), -1)
                    << sceneKindName(c.kind) << " with " << threads << " threads, run " << run;
            }
        }
    }
}

// The struck block and a pile without constraint coupling, whose boxes fall
// asleep and are woken again: the host reads the serial counters, pairs,
// contacts, lists and flags there too.
TEST(WorldThreadedContacts, WithoutCouplingHostSeesTheSerialDemoScenes)
{
    const SceneCase cases[] = {
        {SceneKind::Fracture, 20, 30, false},
        {SceneKind::Pile, 60, 40, false},
    };
    for (const SceneCase& c : cases) {
        const std::vector<PassRecord> serial = runScene(c, 1);
        ASSERT_FALSE(serial.empty()) << sceneKindName(c.kind);
        for (int threads : kContactThreadSettings) {
            EXPECT_EQ(firstDifference(runScene(c, threads), serial), -1)
                << sceneKindName(c.kind) << " with " << threads << " threads";
        }
    }
}

// Without constraint coupling the serial detection corrects each pair as it
// finds it, moving bodies that its later tests read: cells of hull, mesh and
// capsule bodies stacked on the ground and struck by falling ones give the
// host the serial counters, pairs, contacts, lists, flags, poses and
// velocities on every thread setting, run after run.
TEST(WorldThreadedContacts, WithoutCouplingHostSeesTheSerialWorldOnEveryThreadSetting)
{
    constexpr int kFrames = 100;
    constexpr int kRuns = 2;
    // A hundred frames of a hundred bodies take seconds a run under the
    // sanitizers and without optimisation: there the first seed only.
    const std::vector<unsigned> seeds =
        support::kSlowTestBuild ? std::vector<unsigned>{1u} : std::vector<unsigned>{1u, 7u};
    for (unsigned seed : seeds) {
        const std::vector<PassRecord> serial = runUncoupledCells(seed, kFrames, 1);
        ASSERT_EQ(serial.size(), size_t(kFrames));
        for (int threads : kContactThreadSettings) {
            for (int run = 0; run < kRuns; ++run) {
                EXPECT_EQ(firstDifference(runUncoupledCells(seed, kFrames, threads), serial), -1)
                    << "seed " << seed << " with " << threads << " threads, run " << run;
            }
        }
    }
}
