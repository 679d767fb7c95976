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
//   tasks_per_substep         tasks handed to worker threads in one substep
//   taken_back_per_substep    of those, tasks the calling thread took back
//                             because their worker had not started them
//   parks_per_substep         times a worker woke from parking, having waited
//                             in vain for a task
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
#include "engine/threads/WorkerPool.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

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
    const WorkerPool* pool = static_cast<PrivateWorld&>(world).getCollisionManager()->workerPool;
    const WorkerForkCounts forksBefore = pool ? forkCountsOf(*pool) : WorkerForkCounts();
    const long long allocationsBefore = heapAllocationCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        totals.run(world, dt, kPileSubsteps);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const long long allocations = heapAllocationCount() - allocationsBefore;
    const double substeps = double(state.iterations()) * kPileSubsteps;
    const double simulated = substeps * dt;
    state.counters["wall_s_per_sim_s"] = simulated > 0.0 ? wallSeconds / simulated : 0.0;
    totals.report(state, substeps, "pairs_per_substep");
    state.counters["allocs_per_step"] = substeps > 0 ? double(allocations) / substeps : 0.0;
    state.counters["awake_bodies"] = double(world.getCounters().awakeBodies);
    const WorkerForkCounts forks = pool ? forkCountsOf(*pool) : WorkerForkCounts();
    const double perSubstep = substeps > 0 ? 1.0 / substeps : 0.0;
    state.counters["tasks_per_substep"] = double(forks.tasksPosted - forksBefore.tasksPosted) * perSubstep;
    state.counters["taken_back_per_substep"] = double(forks.tasksTakenBack - forksBefore.tasksTakenBack) * perSubstep;
    state.counters["parks_per_substep"] = double(forks.workerParks - forksBefore.workerParks) * perSubstep;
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
