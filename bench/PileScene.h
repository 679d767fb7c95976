#pragma once
// The demo's box pile for the simulation benchmarks: built from the seeded
// scene of examples/zyksim, or the benchmark is skipped with the reason. Every
// engine that runs the pile runs it on the same clock: frames of 1/30 s cut
// into 10 substeps of 1/300 s, after a fall of half a simulated second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

inline constexpr double kPileFramesPerSecond = 30.0;
inline constexpr int kPileSubsteps = 10;
inline constexpr double kPileFallSeconds = 0.5;

// The length of one substep of the pile's clock.
inline double pileSubstepLength()
{
    RunSettings run;
    run.fps = kPileFramesPerSecond;
    run.substeps = kPileSubsteps;
    return substepLength(run);
}

// Substeps of `dt` in the fall.
inline int pileFallSubsteps(double dt)
{
    return int(kPileFallSeconds / dt + 0.5);
}

// Frames one run of a pile of `boxes` boxes measures after the fall: about
// one simulated second at 100 boxes, fewer for larger piles.
inline int pileFrames(int boxes)
{
    if (boxes <= 100)
        return 30;
    if (boxes <= 300)
        return 15;
    if (boxes <= 1000)
        return 6;
    if (boxes <= 3000)
        return 3;
    return 2;
}

inline std::unique_ptr<SimScene> buildPileOrSkip(benchmark::State& state, int boxes)
{
    SceneSettings settings;
    settings.kind = SceneKind::Pile;
    settings.count = boxes;
    std::string error;
    std::unique_ptr<SimScene> scene = buildScene(settings, error);
    if (!scene)
        state.SkipWithError(error.c_str());
    return scene;
}
