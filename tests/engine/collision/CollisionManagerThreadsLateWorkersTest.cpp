// Collision work whose workers start late: the threads at work take over the
// shares of workers that have not started theirs, so a worker the system
// does not schedule holds up no join, and the results stay those of the
// serial run bit for bit.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/ThreadsScene.h"

using namespace threadscene;

// With every worker held back before its tasks, each threaded detection
// ends and finds the serial detection's pairs, contact counts and order.
TEST(CollisionManagerThreadsLateWorkers, DetectionWhoseWorkersNeverStartFindsTheSerialPairs)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    for (unsigned seed : {3u, 10u}) {
        const bool coupling = seed != 10;
        Scene serialScene(coupling);
        buildRandomCells(serialScene, seed);
        const auto serial = serialScene.detectOnce(1);
        ASSERT_GT(serial.size(), 0u) << seed;
        for (int threads : {2, 8}) {
            Scene scene(coupling);
            buildRandomCells(scene, seed);
            HeldWorkers held;
            EXPECT_EQ(scene.detectOnce(threads), serial) << "seed " << seed << " threads " << threads;
            EXPECT_EQ(scene.order, serialScene.order) << "seed " << seed << " threads " << threads;
            held.release();
            if (threads != 8)
                continue;
            // Released, the same workers serve the next detection.
            Scene again(coupling);
            buildRandomCells(again, seed);
            EXPECT_EQ(again.detectOnce(threads), serial) << "seed " << seed << " threads " << threads;
        }
    }
}

// Whole frames (detection, resolution, impacts) with the workers held back
// for the first frames and released in the middle of the run: every pose
// ends as the serial run leaves it.
TEST(CollisionManagerThreadsLateWorkers, FramesWithWorkersReleasedMidwayEndAsTheSerialRun)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    auto run = [](int threads, bool hold) {
        Scene scene;
        buildRandomCells(scene, 7);
        scene.start();
        scene.world->setNumThreads(threads);
        HeldWorkers held(hold);
        for (int frame = 0; frame < 8; ++frame) {
            if (frame == 4)
                held.release();
            EXPECT_TRUE(scene.frame()) << frame;
        }
        std::vector<RBDynamics> poses;
        for (HardBody* body : scene.bodies)
            poses.push_back(body->getDyn());
        return poses;
    };
    const std::vector<RBDynamics> serial = run(1, false);
    for (int threads : {2, 4}) {
        const std::vector<RBDynamics> late = run(threads, true);
        ASSERT_EQ(late.size(), serial.size());
        for (size_t i = 0; i < serial.size(); ++i) {
            EXPECT_EQ(std::memcmp(&late[i].position, &serial[i].position, sizeof(serial[i].position)), 0)
                << "body " << i << ", " << threads << " threads";
            EXPECT_EQ(std::memcmp(&late[i].orientation, &serial[i].orientation, sizeof(serial[i].orientation)), 0)
                << "body " << i << ", " << threads << " threads";
            EXPECT_EQ(std::memcmp(&late[i].velocity, &serial[i].velocity, sizeof(serial[i].velocity)), 0)
                << "body " << i << ", " << threads << " threads";
        }
    }
}
