// The threaded detection takes the broad phase's boxes of the candidates
// with their refreshes, on every thread, ahead of the build, and finds the
// new lists of the bodies that left their grid boxes on every thread after
// it: the workers take a share of both, and the pile moves bit for bit as
// the serial run moves it, also when no worker starts.

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/world/PrivateWorld.h"
#include "support/BodyChecks.h"
#include "support/ThreadedPile.h"
#include "support/WorkerShareRetry.h"

namespace {

constexpr int kGridPileBoxes = 200;
constexpr int kGridPileSubsteps = 150;

struct GridPileRun {
    std::vector<RBDynamics> ends;
    int64_t boxes = 0;
    int64_t boxesOnWorkers = 0;
    int64_t pendingLists = 0;
    int64_t pendingListsOnWorkers = 0;
};

using support::PileWorkers;

GridPileRun runGridPile(int threads, PileWorkers workers)
{
    GridPileRun run;
    run.ends = support::runThreadedPile(
        kGridPileBoxes, 5, kGridPileSubsteps, threads, workers, [](PrivateWorld&) {},
        [&run](PrivateWorld& world) {
            const CollisionManager& manager = *world.getCollisionManager();
            run.boxes = gridBoxesFitted(manager);
            run.boxesOnWorkers = gridBoxesFittedOnWorkers(manager);
            run.pendingLists = pendingListsFound(manager);
            run.pendingListsOnWorkers = pendingListsFoundOnWorkers(manager);
        });
    return run;
}

bool workersTookAShare(const GridPileRun& run)
{
    return double(run.boxesOnWorkers) > 0.25 * double(run.boxes) &&
           double(run.pendingListsOnWorkers) > 0.1 * double(run.pendingLists);
}

}  // namespace

// Workers doing their own shares take a good part of the boxes and find a
// part of the lists (those are shared only when there are many). A loaded
// machine may start them late, when the calling thread has taken over their
// shares: the run is made again until they took a part.
TEST(CollisionManagerThreadsGridBoxes, WorkersTakeAShareAndThePileMovesAsTheSerialRun)
{
    const GridPileRun serial = runGridPile(1, PileWorkers::TakenOverWhenLate);
    ASSERT_EQ(serial.ends.size(), size_t(kGridPileBoxes));
    EXPECT_EQ(serial.boxes, 0);
    for (int threads : {2, 4}) {
        GridPileRun threaded;
        support::retryUntilWorkersShare([&] {
            threaded = runGridPile(threads, PileWorkers::DoTheirOwnShares);
            support::expectSameEnds(threaded.ends, serial.ends, "own shares", threads);
            return workersTookAShare(threaded);
        });
        EXPECT_GT(threaded.boxes, int64_t(kGridPileBoxes));
        EXPECT_GT(double(threaded.boxesOnWorkers), 0.25 * double(threaded.boxes))
            << threaded.boxesOnWorkers << " of " << threaded.boxes << ", " << threads << " threads";
        EXPECT_GT(threaded.pendingLists, int64_t(kGridPileBoxes));
        EXPECT_GT(double(threaded.pendingListsOnWorkers), 0.1 * double(threaded.pendingLists))
            << threaded.pendingListsOnWorkers << " of " << threaded.pendingLists << ", " << threads << " threads";
    }
    const GridPileRun late = runGridPile(8, PileWorkers::TakenOverWhenLate);
    support::expectSameEnds(late.ends, serial.ends, "taken over when late", 8);
}

// Workers that never start hold up nothing: the calling thread takes every
// box and the pile moves as in the serial run.
TEST(CollisionManagerThreadsGridBoxes, HeldBackWorkersGiveTheSerialRun)
{
    const GridPileRun serial = runGridPile(1, PileWorkers::TakenOverWhenLate);
    const GridPileRun held = runGridPile(4, PileWorkers::HeldBack);
    EXPECT_GT(held.boxes, int64_t(kGridPileBoxes));
    EXPECT_EQ(held.boxesOnWorkers, 0);
    EXPECT_GT(held.pendingLists, int64_t(kGridPileBoxes));
    EXPECT_EQ(held.pendingListsOnWorkers, 0);
    support::expectSameEnds(held.ends, serial.ends, "held back", 4);
}
