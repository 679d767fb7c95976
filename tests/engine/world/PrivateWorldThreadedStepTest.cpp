// The per-body work of a world step (saving the dynamics with the forces of
// the first internal pass, the forces of any later pass, integrating) split
// over the worker threads: it runs on the workers and moves every body as
// the serial step does, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fracture/FractureBody.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/PrivateWorld.h"
#include "support/HeapCounter.h"
#include "support/ShardFacts.h"
#include "support/ThreadedPile.h"

namespace {

// Enough boxes for the step to give two threads or more their own bodies.
constexpr int kPileBoxes = 260;
constexpr int kSubsteps = 20;

struct PileRun {
    std::vector<RBDynamics> ends;
    int64_t stepBodiesOnWorkers = 0;
    int64_t stepBodies = 0;
};

using Workers = support::PileWorkers;

// The seeded pile run for kSubsteps host substeps of one internal pass each;
// counts the bodies that each step's per-body work visited.
PileRun runPile(int threads, Workers workers = Workers::TakenOverWhenLate)
{
    PileRun run;
    run.ends = support::runThreadedPile(
        kPileBoxes, 5, kSubsteps, threads, workers,
        // saving with the forces, integration
        [&run](PrivateWorld& world) { run.stepBodies += 2 * world.getDynamicBodies().count; },
        [&run](PrivateWorld& world) { run.stepBodiesOnWorkers = world.getStepBodiesOnWorkers(); });
    return run;
}

// Host substeps of two and a half internal passes: the first pass saves the
// bodies with its forces, the second is a plain pass and the last one takes
// the remainder.
constexpr double kLongSubstep = 2.5 * PrivateWorld::InternalStep;
constexpr int kLongSubsteps = 8;

// The seeded pile run for kLongSubsteps substeps of kLongSubstep each; counts
// the bodies of the dynamic list when each substep begins, once for every
// walk of it (the forces and the integration of each of the three passes).
// Every started worker does its own share, so that the workers' part does
// not depend on how loaded the machine is.
PileRun runLongSubstepPile(int threads)
{
    PileRun run;
    run.ends = support::runThreadedPile(
        kPileBoxes, 5, kLongSubsteps, threads, Workers::DoTheirOwnShares,
        [&run](PrivateWorld& world) { run.stepBodies += 6 * world.getDynamicBodies().count; },
        [&run](PrivateWorld& world) { run.stepBodiesOnWorkers = world.getStepBodiesOnWorkers(); }, kLongSubstep);
    return run;
}

bool sameBits(const RBDynamics& a, const RBDynamics& b)
{
    return std::memcmp(&a.position, &b.position, sizeof(a.position)) == 0 &&
           std::memcmp(&a.orientation, &b.orientation, sizeof(a.orientation)) == 0 &&
           std::memcmp(&a.velocity, &b.velocity, sizeof(a.velocity)) == 0 &&
           std::memcmp(&a.angularMomentum, &b.angularMomentum, sizeof(a.angularMomentum)) == 0 &&
           std::memcmp(&a.angularVelocity, &b.angularVelocity, sizeof(a.angularVelocity)) == 0;
}

}  // namespace

TEST(WorldThreadedStep, PileMovesAsTheSerialStepOnOneTwoFourAndEightThreads)
{
    const PileRun serial = runPile(1);
    ASSERT_EQ(serial.ends.size(), size_t(kPileBoxes));
    EXPECT_EQ(serial.stepBodiesOnWorkers, 0);
    for (int threads : {2, 4, 8}) {
        const PileRun threaded = runPile(threads);
        ASSERT_EQ(threaded.ends.size(), serial.ends.size()) << threads;
        for (size_t i = 0; i < serial.ends.size(); ++i)
            EXPECT_TRUE(sameBits(threaded.ends[i], serial.ends[i])) << "body " << i << ", " << threads << " threads";
    }
}

// Substeps of several internal passes, the last one shorter, move the pile
// as the serial step does on two and four threads.
TEST(WorldThreadedStep, SubstepsOfSeveralPassesMoveThePileAsTheSerialStep)
{
    const PileRun serial = runLongSubstepPile(1);
    ASSERT_EQ(serial.ends.size(), size_t(kPileBoxes));
    ASSERT_GT(serial.stepBodies, 0);
    EXPECT_EQ(serial.stepBodiesOnWorkers, 0);
    for (int threads : {2, 4}) {
        const PileRun threaded = runLongSubstepPile(threads);
        EXPECT_GT(threaded.stepBodiesOnWorkers, 0) << threads << " threads";
        ASSERT_EQ(threaded.ends.size(), serial.ends.size()) << threads;
        for (size_t i = 0; i < serial.ends.size(); ++i)
            EXPECT_TRUE(sameBits(threaded.ends[i], serial.ends[i])) << "body " << i << ", " << threads << " threads";
    }
}

// The workers take their ranges whatever the calling thread does: with two
// threads or more, the workers step a good share of the bodies.
TEST(WorldThreadedStep, PerBodyWorkOfAThreadedStepRunsOnTheWorkers)
{
    for (int threads : {2, 4}) {
        const PileRun run = runPile(threads, Workers::DoTheirOwnShares);
        ASSERT_GT(run.stepBodies, 0);
        EXPECT_GT(double(run.stepBodiesOnWorkers), 0.4 * double(run.stepBodies))
            << run.stepBodiesOnWorkers << " of " << run.stepBodies << " with " << threads << " threads";
    }
}

// Workers that the system does not schedule hold up no step: with every
// worker held back before its tasks, the calling thread takes over their
// shares, the run ends and the pile moves as the serial step moves it.
TEST(WorldThreadedStep, StepWhoseWorkersNeverStartMovesThePileAsTheSerialStep)
{
    const PileRun serial = runPile(1);
    for (int threads : {8}) {
        const PileRun held = runPile(threads, Workers::HeldBack);
        EXPECT_EQ(held.stepBodiesOnWorkers, 0) << threads;
        ASSERT_EQ(held.ends.size(), serial.ends.size()) << threads;
        for (size_t i = 0; i < serial.ends.size(); ++i)
            EXPECT_TRUE(sameBits(held.ends[i], serial.ends[i])) << "body " << i << ", " << threads << " threads";
    }
}

// Sleepers that wake in a step whose integration is split over the workers
// (256 or more bodies awake) join the dynamic list while the workers
// integrate the others, and bodies that went to sleep leave it: every body
// moves as in the serial step, and the dynamic, sleeping and inactive lists
// hold the same bodies in the same order before every substep, however the
// workers start. (The seeded pile of 300 boxes has its first sleepers wake
// after about 150 substeps, with 256 or more bodies awake.)
TEST(WorldThreadedStep, SleepersWakingAndFallingAsleepInASplitIntegrationKeepTheSerialLists)
{
    constexpr int kBoxes = 300;
    constexpr int kSubstepsRun = 170;
    struct ListsRun {
        std::vector<RBDynamics> ends;
        // Body indices (from the scene's first), list by list, substep by
        // substep.
        std::vector<uint32_t> lists;
        int wakesInSplitSteps = 0;
        int sleepsInSplitSteps = 0;
    };
    auto run = [](int threads, Workers workers) {
        ListsRun result;
        int32_t sleeping = -1;
        int32_t awake = 0;
        uint32_t first = UINT32_MAX;
        result.ends = support::runThreadedPile(
            kBoxes, 5, kSubstepsRun, threads, workers,
            [&](PrivateWorld& world) {
                const PrivateWorld::BodyList* lists[] = {&world.getDynamicBodies(), &world.getSleepingBodies(),
                                                         &world.getInactiveBodies()};
                if (first == UINT32_MAX) {
                    for (const PrivateWorld::BodyList* list : lists) {
                        for (const auto* node = list->sentinel->next; node; node = node->next)
                            first = std::min(first, node->value->info.index);
                    }
                }
                const int32_t nowSleeping = world.getSleepingBodies().count;
                if (sleeping >= 0 && awake >= 256) {
                    result.wakesInSplitSteps += nowSleeping < sleeping ? 1 : 0;
                    result.sleepsInSplitSteps += nowSleeping > sleeping ? 1 : 0;
                }
                sleeping = nowSleeping;
                awake = world.getDynamicBodies().count;
                for (const PrivateWorld::BodyList* list : lists) {
                    for (const auto* node = list->sentinel->next; node; node = node->next)
                        result.lists.push_back(node->value->info.index - first);
                    result.lists.push_back(UINT32_MAX);
                }
            },
            [](PrivateWorld&) {});
        return result;
    };
    const ListsRun serial = run(1, Workers::TakenOverWhenLate);
    ASSERT_EQ(serial.ends.size(), size_t(kBoxes));
    ASSERT_GT(serial.wakesInSplitSteps, 0);
    ASSERT_GT(serial.sleepsInSplitSteps, 0);
    const struct {
        int threads;
        Workers workers;
    } cases[] = {{3, Workers::TakenOverWhenLate},
                 {8, Workers::TakenOverWhenLate},
                 {8, Workers::DoTheirOwnShares},
                 {4, Workers::HeldBack}};
    for (const auto& c : cases) {
        const ListsRun threaded = run(c.threads, c.workers);
        EXPECT_EQ(threaded.wakesInSplitSteps, serial.wakesInSplitSteps) << c.threads << " threads";
        EXPECT_EQ(threaded.sleepsInSplitSteps, serial.sleepsInSplitSteps) << c.threads << " threads";
        EXPECT_TRUE(threaded.lists == serial.lists) << c.threads << " threads";
        support::expectSameEnds(threaded.ends, serial.ends, "waking pile", c.threads);
    }
}

// A first-hit box of a long falling pile is made static (the step moves it
// from the dynamic list to the static one) and later released (back to the
// dynamic list), in substeps of several internal passes: the threaded steps
// move every body and keep the lists as the serial step does, and the held
// box's saved states (those a rewind goes back to) are the serial ones.
TEST(WorldThreadedStep, FirstHitBodiesChangingListsInThreadedStepsKeepTheSerialRun)
{
    constexpr int kHeldSubstep = 3;
    constexpr int kReleasedSubstep = 6;
    struct ListsRun {
        std::vector<RBDynamics> ends;
        std::vector<uint32_t> lists;
        // The held box's last, saved and saved-last states after each
        // substep from the one that holds it.
        std::vector<RBDynamics> heldStates;
        int staticCountWhileHeld = 0;
    };
    auto run = [](int threads) {
        ListsRun result;
        int substep = 0;
        HardBody* held = nullptr;
        uint32_t first = UINT32_MAX;  // body indices are told from the scene's first
        result.ends = support::runThreadedPile(
            kPileBoxes, 5, kLongSubsteps, threads, Workers::TakenOverWhenLate,
            [&](PrivateWorld& world) {
                const PrivateWorld::BodyList& dynamic = world.getDynamicBodies();
                if (substep == kHeldSubstep) {
                    // The tenth box of the list stays where it is.
                    const auto* node = dynamic.sentinel->next;
                    for (int i = 0; i < 10 && node->next; ++i)
                        node = node->next;
                    held = node->value;
                    held->enableFirstHit();
                    held->enableStatic();
                } else if (substep == kHeldSubstep + 1) {
                    result.staticCountWhileHeld = world.getStaticBodies().count;
                } else if (substep == kReleasedSubstep) {
                    held->disableStatic();
                }
                if (held && substep > kHeldSubstep) {
                    for (const RBDynamics* state : {&held->lastDyn, &held->savedDyn, &held->savedLastDyn})
                        result.heldStates.push_back(*state);
                }
                ++substep;
                for (const PrivateWorld::BodyList* list : {&dynamic, &world.getStaticBodies()}) {
                    for (const auto* node = list->sentinel->next; node; node = node->next)
                        first = std::min(first, node->value->info.index);
                }
                for (const PrivateWorld::BodyList* list : {&dynamic, &world.getStaticBodies()}) {
                    for (const auto* node = list->sentinel->next; node; node = node->next)
                        result.lists.push_back(node->value->info.index - first);
                    result.lists.push_back(UINT32_MAX);
                }
            },
            [](PrivateWorld&) {}, kLongSubstep);
        return result;
    };
    const ListsRun serial = run(1);
    ASSERT_EQ(serial.ends.size(), size_t(kPileBoxes));
    // The ground and the held box.
    EXPECT_EQ(serial.staticCountWhileHeld, 2);
    ASSERT_FALSE(serial.heldStates.empty());
    for (int threads : {2, 4, 8}) {
        const ListsRun threaded = run(threads);
        EXPECT_EQ(threaded.staticCountWhileHeld, serial.staticCountWhileHeld) << threads << " threads";
        EXPECT_TRUE(threaded.lists == serial.lists) << threads << " threads";
        support::expectSameEnds(threaded.ends, serial.ends, "pile with a first-hit box", threads);
        support::expectSameEnds(threaded.heldStates, serial.heldStates, "saved states of the first-hit box", threads);
    }
}

// The struck block splits while 300 falling boxes keep the dynamic list long
// enough to be looked through on the workers: the split body leaves the
// lists and its parts enter them, every substep, as in the serial run.
TEST(WorldThreadedStep, BlockSplitAmongManyFallingBoxesKeepsTheSerialLists)
{
    constexpr int kFieldBoxes = 300;
    constexpr int kSubstepsRun = 110;
    const double dt = 1.0 / 300.0;
    struct SplitRun {
        std::vector<RBDynamics> ends;
        std::vector<uint32_t> lists;  // body indices from the scene's first, list by list
        int fewestAwake = INT32_MAX;
        bool blockReplaced = false;  // the split block left the dynamic list for the inactive one
        int brokenJoints = 0;
    };
    auto run = [&](int threads, Workers workers) {
        threadscene::ThreadControls controls;
        stdThreadsApi::overrideProcessorCount(8);
        SplitRun result;
        std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Fracture, 1);
        if (!scene)
            return result;
        for (int i = 0; i < kFieldBoxes; ++i) {
            BoxSpec box;
            box.name = "field" + std::to_string(i);
            box.centre = Mgc::MgcVector3(8.0 + (i % 15) * 2.0, 4.0 + (i / 150) * 2.0, ((i / 15) % 10) * 2.0 - 9.0);
            EXPECT_TRUE(scene->addBox(box));
        }
        auto& world = static_cast<PrivateWorld&>(*scene->world());
        world.setNumThreads(threads);
        world.getCollisionManager()->workerPool->takeOverLateShares = workers != Workers::DoTheirOwnShares;
        threadscene::HeldWorkers held(workers == Workers::HeldBack);
        uint32_t first = UINT32_MAX;
        for (int i = 0; i < kSubstepsRun; ++i) {
            runSubstep(world, dt);
            result.fewestAwake = std::min(result.fewestAwake, world.getDynamicBodies().count);
            const PrivateWorld::BodyList* lists[] = {&world.getDynamicBodies(), &world.getStaticBodies(),
                                                     &world.getInactiveBodies(), &world.getSleepingBodies()};
            if (first == UINT32_MAX) {
                for (const PrivateWorld::BodyList* list : lists) {
                    for (const auto* node = list->sentinel->next; node; node = node->next)
                        first = std::min(first, node->value->info.index);
                }
            }
            for (const PrivateWorld::BodyList* list : lists) {
                for (const auto* node = list->sentinel->next; node; node = node->next)
                    result.lists.push_back(node->value->info.index - first);
                result.lists.push_back(UINT32_MAX);
            }
        }
        held.release();
        const HardBody* block = scene->fractureBody();
        result.blockReplaced = !BodyListOps::contains(world.getDynamicBodies(), block) &&
                               BodyListOps::contains(world.getInactiveBodies(), block);
        result.brokenJoints = scene->brokenJointCount();
        for (const HardBody* body : scene->bodies())
            result.ends.push_back(body->getDyn());
        return result;
    };
    const SplitRun serial = run(1, Workers::TakenOverWhenLate);
    ASSERT_GT(serial.ends.size(), size_t(kFieldBoxes));
    // The block split (its body left for the inactive list) while the list
    // stayed long enough to be split over the workers.
    ASSERT_GT(serial.brokenJoints, 0);
    ASSERT_TRUE(serial.blockReplaced);
    ASSERT_GE(serial.fewestAwake, 256);
    const struct {
        int threads;
        Workers workers;
    } cases[] = {{2, Workers::TakenOverWhenLate},
                 {5, Workers::TakenOverWhenLate},
                 {8, Workers::DoTheirOwnShares},
                 {4, Workers::HeldBack}};
    for (const auto& c : cases) {
        const SplitRun threaded = run(c.threads, c.workers);
        EXPECT_EQ(threaded.brokenJoints, serial.brokenJoints) << c.threads << " threads";
        EXPECT_TRUE(threaded.blockReplaced) << c.threads << " threads";
        EXPECT_TRUE(threaded.lists == serial.lists) << c.threads << " threads";
        support::expectSameEnds(threaded.ends, serial.ends, "split block among falling boxes", c.threads);
    }
}

// Out of memory anywhere in a threaded step, also where its first walk of a
// dynamic list grown since the last step needs more room for the workers'
// shares, is answered as the serial step answers it: the step reports
// failure (and the world is cleared); nothing is thrown to the host.
TEST(WorldThreadedStep, OutOfMemoryInAThreadedStepIsReportedNotThrown)
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    const double dt = 1.0 / 120.0;
    int reported = 0;
    // Each point builds and steps a scene of 600 boxes, slow under the
    // sanitizers and without optimisation: there every third point is
    // failed (the first, the workers' shares, among them).
    const long stride = support::kSlowTestBuild ? 3 : 1;
    for (long k = 1; k <= 12; k += stride) {
        SimScene scene;
        auto addRow = [&scene](const char* prefix, double z) {
            for (int i = 0; i < 300; ++i) {
                BoxSpec box;
                box.name = prefix + std::to_string(i);
                box.centre = Mgc::MgcVector3((i % 20) * 2.0, 2.0 + (i / 20) * 2.0, z);
                scene.addBox(box);
            }
        };
        addRow("a", 0.0);
        auto& world = static_cast<PrivateWorld&>(*scene.world());
        world.setNumThreads(4);
        for (int s = 0; s < 3; ++s)
            runSubstep(world, dt);
        addRow("b", 10.0);
        const int dynamicBefore = world.getDynamicBodies().count;
        heapcounter::failAllocationNumber(k);
        bool stepped = true;
        EXPECT_NO_THROW(stepped = world.step(dt, nullptr)) << "allocation " << k;
        const bool failed = heapcounter::stopFailing();
        if (failed && !stepped)
            ++reported;
        if (!failed) {
            EXPECT_TRUE(stepped) << "allocation " << k;
            EXPECT_EQ(world.getDynamicBodies().count, dynamicBefore) << "allocation " << k;
        }
    }
    // The first allocation of the step is the room for the workers' shares.
    EXPECT_GE(reported, 1);
}
