// The threaded detection finds the broad phase's kept neighbour lists that
// its moving candidates need on every thread before its first shared loop
// (when there are many), and keeps them in candidate order: the workers find
// a share of them, and the pile moves bit for bit as the serial run moves
// it, also when no worker starts.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/world/PrivateWorld.h"
#include "support/BodyChecks.h"
#include "support/ThreadedPile.h"
#include "support/WorkerShareRetry.h"

namespace {

// A falling pile: its boxes leave their grid boxes often, and the bodies
// around one that moves lose their lists once too many join them.
constexpr int kPileBoxes = 200;
constexpr int kSubsteps = 100;

struct PileRun {
    std::vector<RBDynamics> ends;
    int64_t listsFound = 0;
    int64_t listsFoundOnWorkers = 0;
};

using support::PileWorkers;

PileRun runPile(int threads, PileWorkers workers = PileWorkers::TakenOverWhenLate)
{
    PileRun run;
    run.ends = support::runThreadedPile(
        kPileBoxes, 11, kSubsteps, threads, workers, [](PrivateWorld&) {},
        [&run](PrivateWorld& world) {
            run.listsFound = neighbourListsFound(*world.getCollisionManager());
            run.listsFoundOnWorkers = neighbourListsFoundOnWorkers(*world.getCollisionManager());
        });
    return run;
}

void expectSameEnds(const PileRun& run, const PileRun& serial, const char* what, int threads)
{
    support::expectSameEnds(run.ends, serial.ends, what, threads);
}

}  // namespace

TEST(CollisionManagerThreadsNeighbourLists, PileMovesAsTheSerialRunOnOneTwoFourAndEightThreads)
{
    const PileRun serial = runPile(1);
    ASSERT_EQ(serial.ends.size(), size_t(kPileBoxes));
    EXPECT_EQ(serial.listsFound, 0);
    for (int threads : {2, 4, 8}) {
        const PileRun threaded = runPile(threads);
        EXPECT_GT(threaded.listsFound, 0) << threads << " threads";
        expectSameEnds(threaded, serial, "taken over when late", threads);
    }
}

// Workers that never start hold up nothing: the calling thread finds every
// list and the pile moves as in the serial run.
TEST(CollisionManagerThreadsNeighbourLists, HeldBackWorkersGiveTheSerialRun)
{
    const PileRun serial = runPile(1);
    const PileRun held = runPile(8, PileWorkers::HeldBack);
    EXPECT_GT(held.listsFound, 0);
    EXPECT_EQ(held.listsFoundOnWorkers, 0);
    expectSameEnds(held, serial, "held back", 8);
}

// A lattice of cubes in the air, detected, then all moved at once: each
// moved cube joins the lists of the cubes around it, most of which then
// drop theirs, and the next detection finds many lists at once (on the
// workers too when they do their own shares). Both detections keep the
// serial pairs.
TEST(CollisionManagerThreadsNeighbourLists, ManyListsOfOneDetectionAreFoundOnTheWorkers)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    struct Run {
        std::vector<std::pair<int, int>> order;
        int64_t lists = 0;
        int64_t onWorkers = 0;
        int64_t asked = 0;
        int64_t askedOnWorkers = 0;
    };
    auto run = [](int threads, bool hold) {
        threadscene::Scene scene;
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 5; ++j) {
                for (int k = 0; k < 8; ++k)
                    scene.addCube(Mgc::MgcVector3(0.999 * i, 5.0 + 1.05 * j, 1.05 * k));
            }
        }
        scene.world->setNumThreads(threads);
        CollisionManager& manager = scene.manager();
        // Started workers do their own shares; held ones are taken over.
        manager.workerPool->takeOverLateShares = hold;
        Run result;
        threadscene::HeldWorkers held(hold);
        auto& lists = const_cast<PrivateWorld&>(*scene.world);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (HardBody* body : scene.bodies)
                    body->translate(Mgc::MgcVector3(0.4, 0.02 * double(scene.indexOf(body) % 3), 0.3));
            }
            manager.releasePairs();
            manager.detectCollisionsThreaded(const_cast<CollisionManager::BodyList&>(lists.getDynamicBodies()),
                                             const_cast<CollisionManager::BodyList&>(lists.getStaticBodies()),
                                             const_cast<CollisionManager::BodyList&>(lists.getSleepingBodies()));
            for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next)
                result.order.push_back({scene.indexOf(node->value->bodyA), scene.indexOf(node->value->bodyB)});
        }
        held.release();
        result.lists = neighbourListsFound(manager);
        result.onWorkers = neighbourListsFoundOnWorkers(manager);
        result.asked = candidatesAskedForLists(manager);
        result.askedOnWorkers = candidatesAskedForListsOnWorkers(manager);
        return result;
    };
    const Run serial = run(1, false);
    ASSERT_FALSE(serial.order.empty());
    // A loaded machine may start the workers after the calling thread has
    // found most lists: the run is made again until the workers found a
    // good part of them.
    Run threaded;
    support::retryUntilWorkersShare([&] {
        threaded = run(4, false);
        EXPECT_EQ(threaded.order, serial.order);
        return double(threaded.onWorkers) > 0.25 * double(threaded.lists);
    });
    EXPECT_GT(threaded.lists, 128);
    EXPECT_GT(double(threaded.onWorkers), 0.25 * double(threaded.lists))
        << threaded.onWorkers << " of " << threaded.lists;
    // Workers that never start: the calling thread finds them all.
    const Run held = run(4, true);
    EXPECT_EQ(held.order, serial.order);
    EXPECT_EQ(held.lists, threaded.lists);
    EXPECT_EQ(held.onWorkers, 0);
    // Both detections leave many lists pending (the first starts the grid
    // afresh, the second moves every cube): every moving candidate is
    // asked on the fork's threads whether it needs a list, by the calling
    // thread alone when the workers never start.
    EXPECT_EQ(threaded.asked, 2 * 8 * 5 * 8);
    EXPECT_EQ(held.asked, threaded.asked);
    EXPECT_EQ(held.askedOnWorkers, 0);
}
