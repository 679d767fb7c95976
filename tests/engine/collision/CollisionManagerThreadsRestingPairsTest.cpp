// Threaded detection of the resting bodies' pairs, and of the contact front
// against itself: their tests are made on every thread ahead of the serial
// order and taken in it up to the first correction, after which the loop
// goes on on the calling thread. Either
// way the detection ends as the serial one does: the same pairs and
// contacts in the same order, the same stages, poses, stored energies and
// collision states, and the same count of pair tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/DetectScene.h"
#include "support/ThreadsScene.h"
#include "support/WorkerShareRetry.h"

using Mgc::MgcVector3;

namespace {
constexpr int kRows = 8;
constexpr int kColumns = 10;

uint64_t bitsOf(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// Rows of sleeping cubes side by side on the ground, each sunk a hair into
// the ground, `spacing` apart (below 1: sunk into their neighbours too); a
// falling cube lands on every third one and wakes it. The woken cubes are
// then tested against the ground and their sleeping neighbours in the
// resting bodies' loop. Hits between cubes are corrected there, and with
// constraint coupling off the woken cubes' pairs with the ground too; with
// coupling on and the cubes apart, the loop corrects nothing. Awake, the
// rows are the first contact front instead, tested against itself.
struct SleepingRows {
    SleepingRows(bool coupling, bool takeOver, double spacing, bool asleep = true)
    {
        scene.manager.constraintCoupling = coupling;
        scene.manager.workerPool->takeOverLateShares = takeOver;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const MgcVector3 at(spacing * c, 0.4995 - 1e-4 * ((r + c) % 3), 3.0 * r);
                if (asleep)
                    scene.sleepingCube(at);
                else
                    scene.cube(at, MgcVector3(0.0, -0.01, 0.0));
                if ((r + 2 * c) % 3 == 0)
                    scene.cube(at + MgcVector3(0.002 * r, 0.999, -0.001 * c), MgcVector3(0.0, -0.5, 0.05));
            }
        }
        for (auto& cube : scene.cubes) {
            cube->linearEnergy = -1.0;
            cube->angularEnergy = -1.0;
        }
    }

    using Pairs = std::vector<std::tuple<int, int, unsigned, uint64_t>>;
    using Bodies = std::vector<std::tuple<int32_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, int>>;

    // One detection: per pair in list order the bodies' places, the contact
    // count and the first contact's depth; per body its stage, position,
    // stored energy parts and collision state; the pair tests made.
    std::tuple<Pairs, Bodies, int64_t> detect(int threads)
    {
        scene.detectThreaded(threads);
        Pairs pairs;
        for (auto* node = scene.manager.contactPairs.sentinel->next; node; node = node->next) {
            const ContactPair* pair = node->value;
            pairs.emplace_back(placeOf(pair->bodyA), placeOf(pair->bodyB), pair->count, bitsOf(pair->depth[0]));
        }
        Bodies bodies;
        for (auto& cube : scene.cubes) {
            const MgcVector3& x = cube->getDyn().position;
            bodies.emplace_back(cube->getContactStage(), bitsOf(x.x), bitsOf(x.y), bitsOf(x.z),
                                bitsOf(cube->linearEnergy), bitsOf(cube->angularEnergy),
                                int(cube->getCollisionState()));
        }
        return {pairs, bodies, scene.manager.getPairsTested()};
    }

    int placeOf(const HardBody* body) const
    {
        for (size_t i = 0; i < scene.cubes.size(); ++i) {
            if (scene.cubes[i].get() == body)
                return int(i);
        }
        return body == scene.ground.get() ? -1 : -2;
    }

    DetectScene scene;
};
}  // namespace

TEST(CollisionManagerThreadsRestingPairs, RowsMatchTheSerialDetection)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    struct Run {
        bool takeOver;
        int threads;
    };
    const Run runs[] = {{true, 2}, {true, 8}, {false, 4}, {false, 8}};
    struct Case {
        bool coupling;
        double spacing;
        bool asleep;
        size_t pairs;  // fewest pairs found
    };
    // Each woken cube touches the cube that woke it and the ground, and
    // when sunk into its neighbours those too; each awake one touches the
    // ground.
    const size_t woken = kRows * kColumns / 3;
    const size_t cubes = kRows * kColumns;
    const Case cases[] = {{true, 0.999, true, 3 * woken},  {false, 0.999, true, 3 * woken},
                          {true, 1.01, true, 2 * woken},   {false, 1.01, true, 2 * woken},
                          {true, 0.999, false, cubes + woken}, {false, 0.999, false, cubes + woken},
                          {true, 1.01, false, cubes + woken},  {false, 1.01, false, cubes + woken}};
    for (const Case& c : cases) {
        SleepingRows serialRows(c.coupling, true, c.spacing, c.asleep);
        const auto serial = serialRows.detect(1);
        ASSERT_GE(std::get<0>(serial).size(), c.pairs) << "coupling " << c.coupling << ", spacing " << c.spacing;
        for (const Run& run : runs) {
            SleepingRows rows(c.coupling, run.takeOver, c.spacing, c.asleep);
            EXPECT_EQ(rows.detect(run.threads), serial) << "coupling " << c.coupling << ", spacing " << c.spacing
                                                        << ", asleep " << c.asleep
                                                        << ", " << run.threads << " threads, take-over "
                                                        << run.takeOver;
        }
    }
}

// With every started worker doing its own share, the workers make a good
// part of the resting bodies' tests that the serial order takes. The items
// go to whichever thread is free, so a loaded machine that starts the
// workers late leaves them fewer: the detection is made again until they
// made some.
TEST(CollisionManagerThreadsRestingPairs, RestingTestsRunOnTheWorkers)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    int64_t taken = 0;
    int64_t fromWorkers = 0;
    support::retryUntilWorkersShare([&] {
        // Apart and with coupling on: no correction cuts the loop short.
        SleepingRows rows(true, false, 1.01);
        rows.detect(4);
        taken = restingTestsTaken(rows.scene.manager);
        fromWorkers = restingTestsTakenFromWorkers(rows.scene.manager);
        EXPECT_GT(taken, 0);
        return double(fromWorkers) > 0.15 * double(taken);
    });
    EXPECT_GT(double(fromWorkers), 0.15 * double(taken)) << fromWorkers << " of " << taken;
}

// A static cube moved in between two sleepers meets both: its pair with
// each is tested and found, whichever of them the loop meets first and
// whether the first hit's correction moved a body the loop reads again.
TEST(CollisionManagerThreadsRestingPairs, MovedRestingBodyIsFoundAgainstEverySleeperItMeets)
{
    struct Case {
        const char* name;
        int threads;
        bool worldDataCurrent;
    };
    const Case cases[] = {{"serial", 1, false}, {"threaded", 4, false}, {"current data", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threadscene::ThreadControls controls;
        stdThreadsApi::overrideProcessorCount(8);
        DetectScene scene;
        // Saved beside the row of sleepers, then moved into it.
        const MgcVector3 apart(0.999, 0.5, 1.2);
        const MgcVector3 into(0.999, 0.5, 0.0);
        HullBody* fixed = scene.savedStaticCube(apart);
        fixed->setPosition(into);
        HardBody* left = scene.sleepingCube(MgcVector3(0.0, 0.5, 0.0));
        HardBody* right = scene.sleepingCube(MgcVector3(1.998, 0.5, 0.0));
        if (c.worldDataCurrent) {
            for (HardBody* body :
                 {static_cast<HardBody*>(fixed), left, right, static_cast<HardBody*>(scene.ground.get())})
                body->updateCollisionData();
        }
        scene.manager.pairCount = 0;
        scene.manager.releasePairs();
        const bool found = c.threads == 1 ? scene.detect() : scene.detectThreaded(c.threads);
        EXPECT_TRUE(found);
        int withLeft = 0, withRight = 0;
        for (const auto& [a, b] : scene.contactBodies()) {
            if (a != fixed && b != fixed)
                continue;
            withLeft += a == left || b == left ? 1 : 0;
            withRight += a == right || b == right ? 1 : 0;
        }
        EXPECT_EQ(withLeft, 1);
        EXPECT_EQ(withRight, 1);
        scene.manager.pairCount = scene.manager.contactPairs.count;
        scene.manager.releasePairs();
    }
}

// An awake resting body that a hit's correction moves has moved for the
// rest of the loop: a body listed after the hit and before it, still,
// tests its pair with it and finds it, though the body was asked before the
// hit (by a body listed earlier) and had not moved then. Listed in this
// order: a sleeper sunk into the top of `pushed`, a first-hit body moved
// into `pushed` since its last state, a sleeper a hair beside `pushed`,
// `pushed` itself, awake and still, and enough sleepers far off that the
// loop walks the broad phase's searches. Serial and threaded.
TEST(CollisionManagerThreadsRestingPairs, BodyMovedByAHitIsTestedAgainstTheBodiesAfterIt)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        threadscene::ThreadControls controls;
        stdThreadsApi::overrideProcessorCount(8);
        DetectScene scene;
        scene.sleepingCube(MgcVector3(1.2, 5.99, 0.0));
        HullBody* striker = scene.addCube(MgcVector3(-3.0, 5.0, 0.0), support::identity());
        striker->saveDynamics();
        striker->setPosition(MgcVector3(0.0, 5.0, 0.0));
        striker->enableFirstHit();
        scene.sleepingBodies.push(striker);
        HardBody* beside = scene.sleepingCube(MgcVector3(1.991, 5.0, 0.0));
        HullBody* pushed = scene.addCube(MgcVector3(0.99, 5.0, 0.0), support::identity());
        pushed->saveDynamics();
        scene.sleepingBodies.push(pushed);
        for (int i = 0; i < 200; ++i)
            scene.sleepingCube(MgcVector3(10.0 + 2.0 * (i % 20), 0.5, 2.0 * (i / 20)));
        const MgcVector3 before = pushed->getDyn().position;
        scene.manager.pairCount = 0;
        scene.manager.releasePairs();
        EXPECT_TRUE(threads == 1 ? scene.detect() : scene.detectThreaded(threads));
        // The precondition: the correction of the striker's pair moved `pushed`.
        EXPECT_GT((pushed->getDyn().position - before).Length(), 1e-3);
        int besidePairs = 0;
        for (const auto& [a, b] : scene.contactBodies())
            besidePairs += (a == beside && b == pushed) || (a == pushed && b == beside) ? 1 : 0;
        EXPECT_EQ(besidePairs, 1);
    }
}
