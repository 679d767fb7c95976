// The threaded detection finds the broad phase's kept neighbour lists of the
// moving candidates on every thread before its first shared loop, and keeps
// them in candidate order: the workers find a share of them, and the pile
// moves bit for bit as the serial run moves it, also when no worker starts.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/world/PrivateWorld.h"
#include "support/BodyChecks.h"
#include "support/ThreadedPile.h"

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

using Workers = support::PileWorkers;

PileRun runPile(int threads, Workers workers = Workers::TakenOverWhenLate)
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
    ASSERT_EQ(run.ends.size(), serial.ends.size()) << what << ", " << threads << " threads";
    for (size_t i = 0; i < serial.ends.size(); ++i)
        EXPECT_TRUE(support::sameBits(run.ends[i], serial.ends[i]))
            << what << ", body " << i << ", " << threads << " threads";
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

// With every started worker doing its own range (over the last substeps,
// when the pile's boxes meet), the workers find a good share of the lists.
TEST(CollisionManagerThreadsNeighbourLists, ListsAreFoundOnTheWorkers)
{
    const PileRun serial = runPile(1);
    constexpr int kOwnShares = 30;
    int substep = 0;
    int64_t listsBefore = 0;
    int64_t onWorkersBefore = 0;
    PileRun run;
    run.ends = support::runThreadedPile(
        kPileBoxes, 11, kSubsteps, 4, Workers::TakenOverWhenLate,
        [&](PrivateWorld& world) {
            CollisionManager& manager = *world.getCollisionManager();
            if (substep++ == kSubsteps - kOwnShares) {
                manager.workerPool->takeOverLateShares = false;
                listsBefore = neighbourListsFound(manager);
                onWorkersBefore = neighbourListsFoundOnWorkers(manager);
            }
        },
        [&](PrivateWorld& world) {
            run.listsFound = neighbourListsFound(*world.getCollisionManager()) - listsBefore;
            run.listsFoundOnWorkers = neighbourListsFoundOnWorkers(*world.getCollisionManager()) - onWorkersBefore;
        });
    ASSERT_GT(run.listsFound, 0);
    EXPECT_GT(double(run.listsFoundOnWorkers), 0.25 * double(run.listsFound))
        << run.listsFoundOnWorkers << " of " << run.listsFound;
    expectSameEnds(run, serial, "own shares", 4);
}

// Workers that never start hold up nothing: the calling thread finds every
// list and the pile moves as in the serial run.
TEST(CollisionManagerThreadsNeighbourLists, HeldBackWorkersGiveTheSerialRun)
{
    const PileRun serial = runPile(1);
    const PileRun held = runPile(8, Workers::HeldBack);
    EXPECT_GT(held.listsFound, 0);
    EXPECT_EQ(held.listsFoundOnWorkers, 0);
    expectSameEnds(held, serial, "held back", 8);
}
