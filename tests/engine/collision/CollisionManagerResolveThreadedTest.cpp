// The threaded resolution of whole scenes: a brick wall whose pairs all hang
// together through shared bodies (one group, as in a settled pile) and a
// loose pile move bit for bit as in the serial run, whatever the number of
// threads and however late the workers start, and the workers resolve pairs
// of their own.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/collision/ResolutionSchedule.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/ThreadsScene.h"
#include "support/WorkerShareRetry.h"

namespace {
using namespace threadscene;

constexpr int kFrames = 16;

enum class Layout { Wall, Pile };

// How the workers of a run start.
enum class Workers {
    TakenOverWhenLate,  // as built: the calling thread takes over late workers
    DoTheirOwnShares,   // every started worker runs its task
    HeldBack,           // no worker claims a task during the run
    ReleasedMidway,     // held back for the first half of the run
};

struct SceneRun {
    std::vector<RBDynamics> ends;
    int64_t onCaller = 0;
    int64_t onWorkers = 0;
    int32_t levels = 0;
    int32_t pairs = 0;
};

// Six rows of unit cubes laid like bricks, each cube of an upper row on two
// of the row below, so that every pair shares a body with another.
void buildWall(Scene& scene)
{
    for (int row = 0; row < 6; ++row) {
        const int count = 8 - row % 2;
        for (int i = 0; i < count; ++i)
            scene.addCube(MgcVector3(1.002 * i + 0.501 * (row % 2), 0.5 + 1.001 * row, 0.0));
    }
}

void buildPile(Scene& scene)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int i = 0; i < 40; ++i) {
        scene.addCube(MgcVector3(1.1 * (i % 4) + jitter(random), 0.5 + 1.05 * (i / 4), 1.1 * ((i / 2) % 2)),
                      MgcVector3(jitter(random), 0.0, jitter(random)),
                      support::rotationAbout(MgcVector3(0.0, 1.0, 0.0), jitter(random)));
    }
}

// The scenes run with constraint coupling on, as the plug-in runs them
// (with it off the threaded detection already differs from the serial one).
SceneRun runScene(Layout layout, int threads, Workers workers)
{
    Scene scene;
    if (layout == Layout::Wall)
        buildWall(scene);
    else
        buildPile(scene);
    scene.start();
    scene.world->setNumThreads(threads);
    CollisionManager& manager = scene.manager();
    if (manager.workerPool)
        manager.workerPool->takeOverLateShares = workers != Workers::DoTheirOwnShares;
    HeldWorkers held(workers == Workers::HeldBack || workers == Workers::ReleasedMidway);
    SceneRun run;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == kFrames / 2 && workers == Workers::ReleasedMidway)
            held.release();
        EXPECT_TRUE(scene.frame()) << frame;
    }
    held.release();
    scene.world->setNumThreads(1);
    if (const ResolutionSchedule* schedule = manager.resolutionSchedule.get()) {
        run.onCaller = schedule->resolvedBy(0);
        for (int k = 1; k <= kMaxWorkerThreads; ++k)
            run.onWorkers += schedule->resolvedBy(k);
        run.levels = schedule->levels();
        run.pairs = schedule->size();
    }
    for (HardBody* body : scene.bodies)
        run.ends.push_back(body->getDyn());
    return run;
}

void expectSameBits(const SceneRun& threaded, const SceneRun& serial, const std::string& what)
{
    ASSERT_EQ(threaded.ends.size(), serial.ends.size()) << what;
    for (size_t i = 0; i < serial.ends.size(); ++i) {
        const RBDynamics& a = threaded.ends[i];
        const RBDynamics& b = serial.ends[i];
        EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof(a.position)), 0) << "body " << i << " " << what;
        EXPECT_EQ(std::memcmp(&a.orientation, &b.orientation, sizeof(a.orientation)), 0) << "body " << i << " " << what;
        EXPECT_EQ(std::memcmp(&a.velocity, &b.velocity, sizeof(a.velocity)), 0) << "body " << i << " " << what;
        EXPECT_EQ(std::memcmp(&a.angularMomentum, &b.angularMomentum, sizeof(a.angularMomentum)), 0)
            << "body " << i << " " << what;
    }
}

}  // namespace

TEST(CollisionManagerResolveThreaded, WallAndPileMoveAsTheSerialRunOnEveryThreadCountAndStart)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    struct Case {
        Layout layout;
        int threads;
        Workers workers;
    };
    const Case cases[] = {
        {Layout::Wall, 2, Workers::TakenOverWhenLate}, {Layout::Wall, 4, Workers::TakenOverWhenLate},
        {Layout::Wall, 8, Workers::TakenOverWhenLate}, {Layout::Wall, 8, Workers::DoTheirOwnShares},
        {Layout::Wall, 8, Workers::HeldBack},          {Layout::Wall, 4, Workers::ReleasedMidway},
        {Layout::Pile, 8, Workers::TakenOverWhenLate}, {Layout::Pile, 3, Workers::ReleasedMidway},
        {Layout::Pile, 4, Workers::DoTheirOwnShares},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.layout == Layout::Wall ? "wall" : "pile") + ", threads " +
                                 std::to_string(c.threads) + ", start " + std::to_string(int(c.workers));
        const SceneRun serial = runScene(c.layout, 1, Workers::TakenOverWhenLate);
        const SceneRun threaded = runScene(c.layout, c.threads, c.workers);
        expectSameBits(threaded, serial, what);
        EXPECT_GT(threaded.onCaller + threaded.onWorkers, 0) << what;
        if (c.workers == Workers::HeldBack) {
            // The calling thread took over every worker.
            EXPECT_EQ(threaded.onWorkers, 0) << what;
        }
    }
}

// The wall's pairs form one group through shared bodies, yet they fall
// into levels of several pairs, and the workers resolve pairs of it: the
// test fails if the calling thread resolves everything. On a quiet machine
// the workers resolve about half; a loaded machine, or the sanitizer build,
// may start them after the calling thread has taken most pairs, so the
// scene runs again until the workers resolved more than one pair in a
// hundred.
TEST(CollisionManagerResolveThreaded, WorkersResolvePairsOfOneGroup)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    SceneRun run;
    support::retryUntilWorkersShare([&] {
        run = runScene(Layout::Wall, 4, Workers::DoTheirOwnShares);
        EXPECT_GT(run.pairs, 0);
        EXPECT_LT(run.levels, run.pairs) << "levels of several pairs";
        return run.onWorkers * 100 > run.onCaller + run.onWorkers;
    });
    EXPECT_GT(run.onWorkers * 100, run.onCaller + run.onWorkers)
        << run.onWorkers << " of " << run.onCaller + run.onWorkers;
}

// A threaded resting pass clears the processed marks of the bodies it is
// given before it resolves, unless its caller says it has already cleared
// them; that word holds for the next collision step alone, and for a
// resting pass only. The impact pass has a word of its own, for it alone.
// The world says so only when the pass runs threaded.
TEST(CollisionManagerResolveThreaded, RestingPassClearsTheBodiesMarksUnlessItsCallerHas)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(8);
    Scene scene;
    buildWall(scene);
    scene.start();
    scene.world->setNumThreads(4);
    CollisionManager& manager = scene.manager();
    EXPECT_TRUE(scene.frame());
    ASSERT_GT(manager.contactPairs.count, 0);
    EXPECT_TRUE(manager.restingPassThreaded());
    auto& bodies = const_cast<CollisionManager::BodyList&>(scene.world->getDynamicBodies());
    ASSERT_GT(bodies.count, 0);
    auto markAll = [&] {
        for (auto* node = bodies.sentinel->next; node; node = node->next)
            node->value->enableProcessed();
    };
    auto marked = [&] {
        int count = 0;
        for (auto* node = bodies.sentinel->next; node; node = node->next)
            count += node->value->isProcessed() ? 1 : 0;
        return count;
    };
    const MgcVector3 down(0.0, -1.0, 0.0);
    int result = 0;

    struct Case {
        int mode;
        bool callerCleared;
        bool impactCleared;
        bool marksStay;
    };
    const Case cases[] = {
        {CollisionManager::RestingPass, false, false, false},
        {CollisionManager::RestingPass, true, false, true},
        {CollisionManager::ImpactPass, true, false, false},
        {CollisionManager::ImpactPass, false, true, true},
        {CollisionManager::RestingPass, false, true, false},
        {CollisionManager::ImpactPass, false, false, false},
    };
    for (const Case& c : cases) {
        markAll();
        manager.restingMarksCleared = c.callerCleared;
        manager.impactMarksCleared = c.impactCleared;
        int mode = c.mode;
        manager.collisionStep(bodies, &mode, down, &result);
        EXPECT_EQ(marked(), c.marksStay ? int(bodies.count) : 0)
            << c.mode << " " << c.callerCleared << " " << c.impactCleared;
        EXPECT_FALSE(manager.restingMarksCleared);
        EXPECT_FALSE(manager.impactMarksCleared);
    }

    // The world's step clears them in its forces pass and says so.
    markAll();
    scene.world->step(FrameLength, nullptr);
    EXPECT_EQ(marked(), 0);
    EXPECT_FALSE(manager.restingMarksCleared);

    // The word is taken back by a step without pairs too.
    manager.releasePairs();
    EXPECT_FALSE(manager.restingPassThreaded());
    manager.restingMarksCleared = true;
    manager.impactMarksCleared = true;
    int mode = CollisionManager::RestingPass;
    manager.collisionStep(bodies, &mode, down, &result);
    EXPECT_FALSE(manager.restingMarksCleared);
    EXPECT_FALSE(manager.impactMarksCleared);

    scene.world->setNumThreads(1);
    EXPECT_FALSE(manager.restingPassThreaded());
}
