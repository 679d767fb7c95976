// Threaded detection: every thread setting finds the serial detection's
// pairs, contact counts and pair order, also when worker threads cannot be
// made.

#include <gtest/gtest.h>

#include "tests/engine/collision/ThreadsTestScene.h"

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
    for (unsigned seed = 1; seed <= 50; ++seed)
    {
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

TEST(CollisionManagerThreadsDetect, ThreadedDetectionWithoutCouplingFindsTheSerialPairs)
{
    Scene scene(false);
    buildRandomCells(scene, 77);
    const auto serial = scene.detect(1);
    ASSERT_GT(serial.size(), 0u);
    for (int threads : {2, workerLimit(scene) + 1})
        EXPECT_EQ(pairsOf(scene.detect(threads)), pairsOf(serial)) << "threads " << threads;
}

TEST(CollisionManagerThreadsDetect, WorkersWhoseThreadCannotBeMadeAreRunByTheCallingThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    for (bool coupling : {true, false})
    {
        Scene serialScene(coupling);
        buildRandomCells(serialScene, 5);
        const auto serial = serialScene.detectOnce(1);
        for (int allowed : {0, 1, 3})
        {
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
    Scene scene;
    buildRandomCells(scene, 9);
    const auto serial = scene.detect(1);
    EXPECT_EQ(pairsOf(scene.detect(1000)), pairsOf(serial));
    EXPECT_EQ(scene.manager().workersInUse(), workerLimit(scene));
}
