// The seeded box pile of the demo at N = 100, 300, 1,000, 3,000 and 10,000
// boxes, stepped at the engine's internal step of 1/300 s: every host
// substep is one collision management and one internal pass (30 frames per
// second, 10 substeps). The pile falls first for half a simulated second
// (its lowest layer reaches the ground, the layers above are about to land
// on it); one benchmark iteration is then one frame of 10 substeps, and each
// size runs a fixed number of frames.
//
// Counters:
//   wall_s_per_sim_s          wall-clock seconds per simulated second
//   pairs_tested_per_substep  pairs the narrow phase tested in one
//                             collision pass
//   pairs_per_substep         pairs in contact after collision management
//   contacts_per_substep      contact points of those pairs
//   allocs_per_step           heap allocations per substep after the fall
//   awake_bodies              bodies the world moves at the end
//   forks_per_substep         fork/joins of the worker threads in one
//                             substep (each a wake-up of the workers and a
//                             wait of the calling thread for the last one)
//   tasks_per_substep         tasks handed to worker threads in one substep
//   taken_back_per_substep    of those, tasks the calling thread took back
//                             because their worker had not started them
//   parks_per_substep         times a worker woke from parking, having waited
//                             in vain for a task
//   tests_on_workers          share (0 to 1) of the narrow phase's pair tests
//                             that worker threads ran
//   resolutions_on_workers    share of the pair resolutions of the impact and
//                             resting passes that worker threads ran
//   step_bodies_on_workers    share of the per-body work of the world's steps
//                             (forces, integration) that worker threads did
//   resting_tests_on_workers  share of the pair tests of resting bodies
//                             against each other, taken in the serial
//                             order, that worker threads made ahead
//   schedules_rerun_per_substep  threaded resolution passes of one substep
//                             that ran the schedule of the pass before again
//                             instead of building one (here at most 2: the
//                             impact pass and the one resting pass)
//   caller_cpu_s_per_sim_s    processor seconds the calling thread ran per
//                             simulated second: its share of the work and
//                             the serial stretches between forks (and its
//                             watching while it waits), without the time the
//                             system gave its processor to other programs
//   process_cpu_s_per_sim_s   processor seconds of every thread of the
//                             process per simulated second (the workers'
//                             watching between forks included)
// The shares tell how much of a threaded run the workers carried,
// whatever the load of the machine does to the wall time: 1 - 1/threads when
// the work is even, 0 when the calling thread did it all. On a machine that
// other programs load, the calling thread's processor time tells more of the
// threaded step's length than its wall time does.
//
// The second argument is the world's thread setting (1: serial); the third
// is 1 for runs that test every pair of each detection loop without the
// broad phase (the detection as it was before it), 0 for the broad phase.
//
// The peer engine's side of the same scene, BM_BulletBoxPile in
// BulletPileBench.cpp, is built where Bullet is installed (ZYK_HAVE_BULLET);
// it reads the pile from the same scene builder and runs it on the same clock
// (bench/PileScene.h), so the two sides compare run for run.

#include "bench/AllocationCounter.h"
#include "bench/PileScene.h"
#include "bench/SubstepTotals.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ResolutionSchedule.h"
#include "engine/collision/ThreadedDetectionCounts.h"
#include "engine/threads/WorkerPool.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

// Processor seconds used so far by the calling thread, or by the whole
// process.
double processorSeconds(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0.0;
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Work done by the calling thread (index 0) and by the workers, summed over
// substeps: pair tests, pair resolutions and bodies of the per-body step
// work. The pair tests are counted afresh by each detection, so they are
// read after every substep; the others are running totals, read before and
// after.
struct WorkerShares {
    struct Split {
        int64_t all = 0;
        int64_t onWorkers = 0;

        double share() const { return all > 0 ? double(onWorkers) / double(all) : 0.0; }
    };

    Split tests;
    Split resolutions;
    Split stepBodies;
    Split restingTests;

    static Split resolutionsOf(const CollisionManager& manager)
    {
        Split split;
        const ResolutionSchedule* schedule = manager.resolutionSchedule.get();
        for (int t = 0; schedule && t <= kMaxWorkerThreads; ++t) {
            split.all += schedule->resolvedBy(t);
            split.onWorkers += t > 0 ? schedule->resolvedBy(t) : 0;
        }
        return split;
    }

    static Split stepBodiesOf(const WorkerPool* pool)
    {
        Split split;
        for (int t = 0; pool && t <= kMaxWorkerThreads; ++t) {
            split.all += pool->stepBodyCounts[t].value;
            split.onWorkers += t > 0 ? pool->stepBodyCounts[t].value : 0;
        }
        return split;
    }

    static Split restingTestsOf(const CollisionManager& manager)
    {
        return {restingTestsTaken(manager), restingTestsTakenFromWorkers(manager)};
    }

    void addTests(const CollisionManager& manager)
    {
        tests.all += manager.getPairsTested();
        tests.onWorkers += manager.getPairsTestedOnWorkers();
    }

    // What the running totals gained from `before` to `after`.
    static Split gained(const Split& before, const Split& after)
    {
        return {after.all - before.all, after.onWorkers - before.onWorkers};
    }
};

void BM_BoxPileInternalStep(benchmark::State& state)
{
    std::unique_ptr<SimScene> scene = buildPileOrSkip(state, int(state.range(0)));
    if (!scene)
        return;
    PublicWorld& world = *scene->world();
    world.setNumThreads(int(state.range(1)));
    static_cast<PrivateWorld&>(world).getCollisionManager()->allPairsSearch = state.range(2) != 0;
    const double dt = pileSubstepLength();
    const int fallSubsteps = pileFallSubsteps(dt);
    for (int i = 0; i < fallSubsteps; ++i)
        runSubstep(world, dt);

    SubstepTotals totals;
    double wallSeconds = 0.0;
    const CollisionManager& manager = *static_cast<PrivateWorld&>(world).getCollisionManager();
    const WorkerPool* pool = manager.workerPool;
    const WorkerForkCounts forksBefore = pool ? forkCountsOf(*pool) : WorkerForkCounts();
    WorkerShares shares;
    const WorkerShares::Split resolutionsBefore = WorkerShares::resolutionsOf(manager);
    const WorkerShares::Split stepBodiesBefore = WorkerShares::stepBodiesOf(pool);
    const WorkerShares::Split restingTestsBefore = WorkerShares::restingTestsOf(manager);
    auto rerunSchedules = [&manager] {
        return manager.resolutionSchedule ? manager.resolutionSchedule->rearmedRuns() : int64_t(0);
    };
    const int64_t rerunsBefore = rerunSchedules();
    const long long allocationsBefore = heapAllocationCount();
    double callerSeconds = 0.0;
    double processSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double callerStart = processorSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = processorSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kPileSubsteps; ++i) {
            totals.run(world, dt, 1);
            shares.addTests(manager);
        }
        callerSeconds += processorSeconds(CLOCK_THREAD_CPUTIME_ID) - callerStart;
        processSeconds += processorSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const long long allocations = heapAllocationCount() - allocationsBefore;
    shares.resolutions = WorkerShares::gained(resolutionsBefore, WorkerShares::resolutionsOf(manager));
    shares.stepBodies = WorkerShares::gained(stepBodiesBefore, WorkerShares::stepBodiesOf(pool));
    shares.restingTests = WorkerShares::gained(restingTestsBefore, WorkerShares::restingTestsOf(manager));
    const double substeps = double(state.iterations()) * kPileSubsteps;
    const double simulated = substeps * dt;
    state.counters["wall_s_per_sim_s"] = simulated > 0.0 ? wallSeconds / simulated : 0.0;
    state.counters["caller_cpu_s_per_sim_s"] = simulated > 0.0 ? callerSeconds / simulated : 0.0;
    state.counters["process_cpu_s_per_sim_s"] = simulated > 0.0 ? processSeconds / simulated : 0.0;
    totals.report(state, substeps, "pairs_per_substep");
    state.counters["allocs_per_step"] = substeps > 0 ? double(allocations) / substeps : 0.0;
    state.counters["awake_bodies"] = double(world.getCounters().awakeBodies);
    const WorkerForkCounts forks = pool ? forkCountsOf(*pool) : WorkerForkCounts();
    const double perSubstep = substeps > 0 ? 1.0 / substeps : 0.0;
    state.counters["forks_per_substep"] = double(forks.forks - forksBefore.forks) * perSubstep;
    state.counters["tasks_per_substep"] = double(forks.tasksPosted - forksBefore.tasksPosted) * perSubstep;
    state.counters["taken_back_per_substep"] = double(forks.tasksTakenBack - forksBefore.tasksTakenBack) * perSubstep;
    state.counters["parks_per_substep"] = double(forks.workerParks - forksBefore.workerParks) * perSubstep;
    state.counters["tests_on_workers"] = shares.tests.share();
    state.counters["resolutions_on_workers"] = shares.resolutions.share();
    state.counters["step_bodies_on_workers"] = shares.stepBodies.share();
    state.counters["resting_tests_on_workers"] = shares.restingTests.share();
    state.counters["schedules_rerun_per_substep"] = double(rerunSchedules() - rerunsBefore) * perSubstep;
}

}  // namespace

// The same simulated time for every run of one size, so that runs compare
// (pileFrames: about one simulated second at 100 boxes, fewer frames for
// larger piles). Testing every pair at 10,000 boxes takes minutes and is left out.
void pileSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"boxes", "threads", "all_pairs"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BoxPileInternalStep)->Apply(pileSizes)->Args({100, 1, 0})->Args({100, 1, 1})->Iterations(pileFrames(100));
BENCHMARK(BM_BoxPileInternalStep)->Apply(pileSizes)->Args({300, 1, 0})->Args({300, 1, 1})->Iterations(pileFrames(300));
BENCHMARK(BM_BoxPileInternalStep)
    ->Apply(pileSizes)
    ->Args({1000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 2, 0})
    ->Args({1000, 4, 0})
    ->Args({1000, 8, 0})
    ->Args({1000, 4, 1})
    ->Iterations(pileFrames(1000));
BENCHMARK(BM_BoxPileInternalStep)
    ->Apply(pileSizes)
    ->Args({3000, 1, 0})
    ->Args({3000, 1, 1})
    ->Args({3000, 2, 0})
    ->Args({3000, 4, 0})
    ->Args({3000, 8, 0})
    ->Iterations(pileFrames(3000));
BENCHMARK(BM_BoxPileInternalStep)
    ->Apply(pileSizes)
    ->Args({10000, 1, 0})
    ->Args({10000, 4, 0})
    ->Iterations(pileFrames(10000));
