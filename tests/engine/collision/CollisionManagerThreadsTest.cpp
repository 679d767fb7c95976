// Collision work on worker threads: the threaded engine keeps the serial
// engine's physics bit for bit, pairs that share a changeable body never run
// at the same time, and failures on a worker reach the calling thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/ThreadsScene.h"

namespace {
using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace threadscene;

void failAllocation()
{
    throw std::bad_alloc();
}
}  // namespace

// --- thread setting 1 --------------------------------------------------------------------

TEST(CollisionManagerThreads, SettingOneCreatesNoThreadAndMatchesAManagerWithoutWorkers)
{
    ThreadControls controls;
    auto runPile = [](std::vector<RBDynamics>& poses) {
        Scene scene;
        for (int layer = 0; layer < 3; ++layer) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    scene.addCube(MgcVector3(1.1 * i + 0.05 * layer, 0.5 + 1.2 * layer, 1.1 * j),
                                  MgcVector3(0.0, 0.0, 0.0),
                                  support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), 0.1 * (i + j + layer)));
                }
            }
        }
        scene.start();
        EXPECT_EQ(scene.manager().threadSetting, 1);
        for (int frame = 0; frame < 48; ++frame)
            EXPECT_TRUE(scene.frame());
        for (HardBody* body : scene.bodies)
            poses.push_back(body->getDyn());
        return scene.manager().workerCount();
    };

    std::vector<RBDynamics> withPool;
    const int64_t before = stdThreadsApi::threadsCreated();
    stdThreadsApi::overrideProcessorCount(8);
    EXPECT_EQ(runPile(withPool), 7);
    EXPECT_EQ(stdThreadsApi::threadsCreated(), before) << "no thread is made while the setting is 1";

    std::vector<RBDynamics> serial;
    stdThreadsApi::overrideProcessorCount(1);
    EXPECT_EQ(runPile(serial), 0);
    ASSERT_EQ(withPool.size(), serial.size());
    for (size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(std::memcmp(&withPool[i].position, &serial[i].position, sizeof(MgcVector3)), 0) << "body " << i;
        EXPECT_EQ(std::memcmp(&withPool[i].orientation, &serial[i].orientation, sizeof(serial[i].orientation)), 0)
            << "body " << i;
    }
}

// --- threaded detection ---------------------------------------------------------------------

// --- failures -----------------------------------------------------------------------------------

TEST(CollisionManagerThreads, AllocationFailureOnAWorkerMakesManageCollisionsFail)
{
    ThreadControls controls;
    Scene scene;
    buildRandomCells(scene, 3);
    scene.start();
    if (workerLimit(scene) < 1)
        GTEST_SKIP() << "needs a worker";
    scene.world->setNumThreads(workerLimit(scene) + 1);
    stdThreadsApi::setStartHook(failAllocation);
    EXPECT_FALSE(scene.world->manageCollisions(FrameLength));
    stdThreadsApi::setStartHook(nullptr);
    // The world rewound itself and goes on.
    EXPECT_TRUE(scene.frame());
    EXPECT_TRUE(scene.frame());
}

// --- threaded resolution ---------------------------------------------------------------------

TEST(CollisionManagerThreads, ThreadedResolutionKeepsTwoBodyMomentum)
{
    for (int threads = 2; threads <= 8; ++threads) {
        Scene scene;
        scene.world->disableGravity();
        HardBody* a = scene.addCube(MgcVector3(-1.0, 5.0, 0.0), MgcVector3(3.0, 0.0, 0.0),
                                    support::rotationAbout(MgcVector3(0.0, 0.0, 1.0), 0.3));
        HardBody* b = scene.addCube(MgcVector3(1.0, 5.3, 0.2), MgcVector3(-1.0, 0.0, 0.5));
        scene.start();
        if (threads > workerLimit(scene) + 1)
            break;
        scene.world->setNumThreads(threads);
        const MgcVector3 before = a->getDyn().velocity * a->getMass() + b->getDyn().velocity * b->getMass();
        int touching = 0;
        for (int frame = 0; frame < 24; ++frame) {
            ASSERT_TRUE(scene.frame());
            touching += scene.manager().contactPairs.count > 0 ? 1 : 0;
            const MgcVector3 now = a->getDyn().velocity * a->getMass() + b->getDyn().velocity * b->getMass();
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(now[k], before[k], 1e-9) << "threads " << threads << " frame " << frame;
        }
        EXPECT_GT(touching, 0) << "the bodies never met";
    }
}

// The demo's tower (examples/zyksim), twice: the second gives the dealing
// two groups to share out.
TEST(CollisionManagerThreads, TowerOfTenBoxesStandsWithEveryWorker)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    SimScene scene;
    std::string error;
    ASSERT_TRUE(buildTower(scene, 10, error)) << error;
    ASSERT_TRUE(buildTower(scene, 10, error, MgcVector3(5.0, 0.0, 0.0))) << error;
    const std::vector<HardBody*> tower(scene.bodies().begin(), scene.bodies().begin() + 10);
    const std::vector<HardBody*> second(scene.bodies().begin() + 10, scene.bodies().end());
    scene.rewind();
    scene.world()->useAllThreads();
    ASSERT_EQ(scene.world()->getNumThreads(), 8);
    for (int frame = 0; frame < 10 * 24; ++frame) {
        runSubstep(*scene.world(), FrameLength);
        for (const std::vector<HardBody*>* column : {&tower, &second}) {
            for (int i = 1; i < 10; ++i) {
                const double gap = (*column)[i]->getDyn().position.y - (*column)[i - 1]->getDyn().position.y - 1.0;
                ASSERT_GT(gap, -0.02) << "box " << i << " frame " << frame;
            }
        }
    }
    for (const std::vector<HardBody*>* column : {&tower, &second}) {
        const MgcVector3 top = column->back()->getDyn().position;
        const MgcVector3 base = column->front()->getDyn().position;
        EXPECT_LT(std::hypot(top.x - base.x, top.z - base.z), 0.05);
        EXPECT_NEAR(top.y, 9.5, 0.1);
    }
}

namespace {

// Every body's position, velocity and orientation, bit for bit.
void expectSameMotion(const std::vector<RBDynamics>& threaded, const std::vector<RBDynamics>& serial,
                      const std::string& what)
{
    ASSERT_EQ(threaded.size(), serial.size()) << what;
    for (size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(std::memcmp(&threaded[i].position, &serial[i].position, sizeof(MgcVector3)), 0)
            << "body " << i << " " << what;
        EXPECT_EQ(std::memcmp(&threaded[i].velocity, &serial[i].velocity, sizeof(MgcVector3)), 0)
            << "body " << i << " " << what;
        EXPECT_EQ(std::memcmp(&threaded[i].orientation, &serial[i].orientation, sizeof(serial[i].orientation)), 0)
            << "body " << i << " " << what;
    }
}

}  // namespace

// Threaded detection and resolution keep the serial engine's every bit: a
// tower, a loose pile and capsules, with workers, and with workers whose threads could
// not be made.
TEST(CollisionManagerThreads, ThreadedEngineMovesEveryBodyAsTheSerialEngine)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    // A tower and a loose pile, each run in a fresh scene (clearing the
    // world alone does not put the bodies back at their start).
    auto run = [](int threads) {
        Scene scene;
        for (int i = 0; i < 6; ++i)
            scene.addCube(MgcVector3(0.0, 0.5 + 1.001 * i, 0.0));
        std::mt19937 random(4);
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        for (int i = 0; i < 30; ++i) {
            scene.addCube(MgcVector3(3.0 + 1.2 * (i % 5) + jitter(random), 0.5 + 1.3 * (i / 5), 1.1 * (i % 3)),
                          MgcVector3(jitter(random), 0.0, jitter(random)),
                          support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), jitter(random)));
        }
        // Capsules falling across each other and onto the pile.
        for (int i = 0; i < 8; ++i)
            scene.addCapsule(MgcVector3(3.5 + 0.9 * (i % 4), 9.0 + 0.6 * i, 0.3 * (i % 3) + jitter(random)));
        return scene.run(threads, 36);
    };
    const std::vector<RBDynamics> serial = run(1);
    struct Case {
        int threads;
        int threadsMade;  // -1: no limit
    };
    for (const Case& c : {Case{2, -1}, Case{3, -1}, Case{8, -1}, Case{8, 2}, Case{8, 0}}) {
        stdThreadsApi::failCreationAfter(c.threadsMade);
        const std::vector<RBDynamics> threaded = run(c.threads);
        stdThreadsApi::failCreationAfter(-1);
        expectSameMotion(threaded, serial,
                         "threads " + std::to_string(c.threads) + " made " + std::to_string(c.threadsMade));
    }
}

// A capsule lying across eight triangle-mesh cubes: the workers test the one
// capsule against several meshes at once and only read its placed capsule
// (placing it on each test raced between workers; the thread sanitizer run
// of this test guards that), and the threaded engine moves every body as
// the serial one.
TEST(CollisionManagerThreads, ACapsuleOnTriangleMeshBodiesMovesAsInTheSerialEngine)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    auto run = [](int threads) {
        Scene scene;
        for (int i = 0; i < 8; ++i)
            scene.addMeshCube(MgcVector3(1.1 * (i % 4) - 1.6, 0.5 + 1.05 * (i / 4), 0.3 * (i % 2)));
        scene.addCapsule(MgcVector3(0.0, 2.9, 0.1));
        return scene.run(threads, 24);
    };
    const std::vector<RBDynamics> serial = run(1);
    expectSameMotion(run(5), serial, "threads 5");
    // The capsule came down and is held up by the cubes (those on the
    // ground have their tops at y = 1; the capsule's radius is 0.25).
    EXPECT_LT(serial.back().position.y, 2.9);
    EXPECT_GT(serial.back().position.y, 1.25);
}

TEST(CollisionManagerThreads, PairsSharingANonStaticBodyAreDealtToOneWorker)
{
    Scene scene;
    std::vector<HardBody*> cubes;
    for (int i = 0; i < 12; ++i)
        cubes.push_back(scene.addCube(MgcVector3(3.0 * i, 0.5, 0.0)));
    cubes.push_back(scene.ground);
    CollisionManager& manager = scene.manager();
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, cubes.size() - 1);
    for (int round = 0; round < 40; ++round) {
        const int workers = 1 + round % 7;
        NodeList<ContactPair*> pairs;
        std::vector<std::unique_ptr<ContactPair>> records;
        for (int p = 0; p < 20; ++p) {
            auto pair = std::make_unique<ContactPair>();
            pair->bodyA = cubes[pick(random)];
            do
                pair->bodyB = cubes[pick(random)];
            while (pair->bodyB == pair->bodyA);
            pairs.push(pair.get());
            records.push_back(std::move(pair));
        }
        NodeList<ContactPair*> deferred;
        manager.dealPairsToWorkers(pairs, workers, deferred);

        std::map<HardBody*, std::set<int>> listsOfBody;
        size_t dealt = deferred.count;
        for (int k = 0; k < workers; ++k) {
            for (auto* node = manager.workerWorkLists[k].sentinel->next; node; node = node->next) {
                ++dealt;
                EXPECT_FALSE(node->value->bodyA->isStatic()) << "a static first body is the calling thread's";
                for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
                    if (!body->isStatic())
                        listsOfBody[body].insert(k);
                }
            }
            manager.workerWorkLists[k].clear();
        }
        EXPECT_EQ(dealt, records.size()) << "every pair is dealt once";
        for (const auto& [body, lists] : listsOfBody)
            EXPECT_EQ(lists.size(), 1u) << "round " << round;
        for (HardBody* body : cubes)
            body->resetProcessed();
    }
}

// --- pair records --------------------------------------------------------------------------

TEST(CollisionManagerThreads, PairRecordsAreSharedAmongTheWorkersAndCollectedAgain)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    CollisionManager manager;
    ASSERT_EQ(manager.workerCount(), 3);
    // Ten pooled records.
    std::vector<ContactPair*> taken;
    for (int i = 0; i < 16; ++i)
        taken.push_back(manager.allocPair(0));
    for (int i = 0; i < 10; ++i)
        manager.freePair(taken[i], 0);
    ASSERT_EQ(manager.pairPool.count, 10);

    // Every thread gets a share of its own (a batch and two); the records
    // missing for them are made before the hand-out.
    const int share = CollisionManager::PairBatch + 2;
    manager.distributePairRecords();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(manager.workerPairPools[k].count, share) << "worker " << k;
    EXPECT_EQ(manager.pairPool.count, share);

    // A worker takes from and gives back to its own pool only.
    ContactPair* fromWorker = manager.allocPair(2);
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(manager.workerPairPools[1].count, share - 1);
    manager.freePair(fromWorker, 2);
    EXPECT_EQ(manager.workerPairPools[1].count, share);
    // An index above the workers neither pools nor frees the record.
    EXPECT_EQ(manager.allocPair(4), nullptr);
    manager.freePair(taken[10], 4);
    EXPECT_FALSE(taken[10]->pooled);

    manager.collectPairRecords();
    EXPECT_EQ(manager.pairPool.count, 4 * share);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(manager.workerPairPools[k].count, 0);
    for (int i = 10; i < 16; ++i)
        manager.freePair(taken[i], 0);
}
