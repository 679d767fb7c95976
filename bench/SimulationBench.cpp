// Whole frames of the box pile, stepped as the host does (24 frames per
// second, 5 substeps, each manageCollisions then step), for 10, 100 and
// 1000 boxes. One benchmark iteration is one frame, after a warm-up of one
// second of simulated time. Counters:
//   sim_s_per_wall_s   simulated seconds per wall-clock second
//   pairs_tested_per_substep      candidate pairs the narrow phase tested
//                                 in one collision pass
//   pairs_in_contact_per_substep  pairs in contact after collision
//                                 management
//   contacts_per_substep          contact points of those pairs
//   allocs_per_frame   heap allocations per frame after the warm-up (the
//                      pools should make this 0)
//   awake_bodies       bodies the world moves at the end (the others sleep)
//   sleeping_bodies    bodies asleep at the end
//   largest_overlap_mm deepest overlap of two boxes at the end, mm
//   ground_overlap_mm  deepest box corner below the ground at the end, mm
//   pair_records       contact-pair records the collision pools allocated
//
// The collision figures come from the world's counters (PublicWorld::
// getCounters).
//
// Allocations are counted by the program's replacement of the global
// operator new (AllocationCounter.cpp).

#include "bench/AllocationCounter.h"
#include "bench/PileScene.h"
#include "bench/SubstepTotals.h"
#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SceneMeasures.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFramesPerSecond = 24.0;
constexpr int kSubsteps = 5;
constexpr int kWarmUpFrames = 24;

void BM_BoxPileFrame(benchmark::State& state)
{
    std::unique_ptr<SimScene> scene = buildPileOrSkip(state, int(state.range(0)));
    if (!scene)
        return;
    RunSettings run;
    run.fps = kFramesPerSecond;
    run.substeps = kSubsteps;
    const double dt = substepLength(run);
    PublicWorld& world = *scene->world();
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        for (int i = 0; i < kSubsteps; ++i)
            runSubstep(world, dt);

    SubstepTotals totals;
    const long long allocationsBefore = heapAllocationCount();
    for (auto _ : state)
        totals.run(world, dt, kSubsteps);
    const long long allocations = heapAllocationCount() - allocationsBefore;
    const double frames = double(state.iterations());
    const double substeps = frames * kSubsteps;
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(frames / kFramesPerSecond, benchmark::Counter::kIsRate);
    totals.report(state, substeps, "pairs_in_contact_per_substep");
    state.counters["allocs_per_frame"] = frames > 0 ? double(allocations) / frames : 0.0;
    state.counters["bodies"] = double(scene->bodies().size());
    state.counters["awake_bodies"] = double(world.getCounters().awakeBodies);
    state.counters["sleeping_bodies"] = double(sleepingBodyCount(world));
    const OverlapFigures overlaps = measureOverlaps(scene->bodies());
    state.counters["largest_overlap_mm"] = 1000.0 * overlaps.largestOverlap;
    state.counters["ground_overlap_mm"] = 1000.0 * overlaps.deepestGround;
    state.counters["pair_records"] = double(world.getCounters().pairAllocations);
}

}  // namespace

BENCHMARK(BM_BoxPileFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
