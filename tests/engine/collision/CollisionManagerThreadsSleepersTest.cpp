// Threaded detection against sleeping bodies: with constraint coupling, the
// movers' tests against resting bodies that are not static run on the
// workers too (the pair preparation's energy stores are made at the merge),
// and the detection ends as the serial one does, down to the energy parts
// stored in the sleepers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/DetectScene.h"
#include "support/ThreadsScene.h"
#include "support/WorkerShareRetry.h"

using Mgc::MgcVector3;

namespace {
constexpr int kCells = 10;

// Sleeping cubes in mid air (no ground near them), each with a slow drift,
// and on each a moving cube sunk a hair into it, some with a second moving
// cube beside it.
struct SleeperPile {
    explicit SleeperPile(bool takeOver)
    {
        scene.manager.constraintCoupling = true;
        scene.manager.workerPool->takeOverLateShares = takeOver;
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                const double x = 3.0 * i;
                const double z = 3.0 * j;
                HardBody* sleeper = scene.cube(MgcVector3(x, 10.0, z), MgcVector3(1e-4 * i, 0.0, -2e-4 * j));
                sleeper->deActivate();
                scene.dynamicBodies.clear();
                sleepers.push_back(sleeper);
                movers.push_back(MgcVector3(x + 0.01 * j, 10.999, z - 0.01 * i));
                if ((i + j) % 3 == 0)
                    movers.push_back(MgcVector3(x + 1.0005, 10.999, z));
            }
        }
        for (HardBody* sleeper : sleepers)
            scene.sleepingBodies.push(sleeper);
        for (const MgcVector3& at : movers)
            scene.cube(at, MgcVector3(0.0, -0.5, 0.1));
        for (auto& cube : scene.cubes) {
            cube->linearEnergy = -1.0;
            cube->angularEnergy = -1.0;
        }
    }

    // One detection: per pair in list order the bodies' places and the
    // contact count; every body's stage and stored energy parts.
    std::tuple<std::vector<std::tuple<int, int, unsigned>>, std::vector<int32_t>, std::vector<uint64_t>>
    detect(int threads)
    {
        scene.detectThreaded(threads);
        std::vector<std::tuple<int, int, unsigned>> pairs;
        for (auto* node = scene.manager.contactPairs.sentinel->next; node; node = node->next)
            pairs.emplace_back(placeOf(node->value->bodyA), placeOf(node->value->bodyB), node->value->count);
        std::vector<int32_t> stages;
        std::vector<uint64_t> energies;
        for (auto& cube : scene.cubes) {
            stages.push_back(cube->getContactStage());
            for (double part : {cube->linearEnergy, cube->angularEnergy}) {
                uint64_t bits = 0;
                std::memcpy(&bits, &part, sizeof(bits));
                energies.push_back(bits);
            }
        }
        return {pairs, stages, energies};
    }

    int placeOf(const HardBody* body) const
    {
        for (size_t i = 0; i < scene.cubes.size(); ++i) {
            if (scene.cubes[i].get() == body)
                return int(i);
        }
        return -1;
    }

    DetectScene scene;
    std::vector<HardBody*> sleepers;
    std::vector<MgcVector3> movers;
};
}  // namespace

TEST(CollisionManagerThreadsSleepers, MoversAgainstSleepersMatchTheSerialDetectionWithTheEnergiesStored)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    SleeperPile serialPile(true);
    const auto serial = serialPile.detect(1);
    ASSERT_GT(std::get<0>(serial).size(), size_t(kCells * kCells));
    // The sleepers reached had their energy parts stored.
    int stored = 0;
    for (size_t i = 0; i < serialPile.sleepers.size(); ++i) {
        double part = 0.0;
        std::memcpy(&part, &std::get<2>(serial)[2 * i], sizeof(part));
        stored += part >= 0.0 ? 1 : 0;
    }
    EXPECT_EQ(stored, kCells * kCells);
    const std::pair<bool, int> runs[] = {{true, 2}, {true, 8}, {false, 4}};
    for (const auto& [takeOver, threads] : runs) {
        SleeperPile pile(takeOver);
        EXPECT_EQ(pile.detect(threads), serial) << threads << " threads, take-over " << takeOver;
    }
}

// With every started worker doing its own share, the workers make a good
// part of the movers' tests against the sleepers. The items go to whichever
// thread is free, so a loaded machine that starts the workers late leaves
// them fewer: the detection is made again until they made a good part.
TEST(CollisionManagerThreadsSleepers, TestsAgainstSleepersRunOnTheWorkers)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    int64_t tested = 0;
    int64_t onWorkers = 0;
    support::retryUntilWorkersShare([&] {
        SleeperPile pile(false);
        pile.detect(4);
        const CollisionManager& manager = pile.scene.manager;
        tested = manager.getPairsTested();
        onWorkers = manager.getPairsTestedOnWorkers();
        EXPECT_GT(tested, 0);
        return double(onWorkers) > 0.15 * double(tested);
    });
    EXPECT_GT(double(onWorkers), 0.15 * double(tested)) << onWorkers << " of " << tested;
}
