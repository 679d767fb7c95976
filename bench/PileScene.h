#pragma once
// The demo's box pile for the simulation benchmarks: built from the seeded
// scene of examples/zyksim, or the benchmark is skipped with the reason.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "examples/zyksim/SimScenes.h"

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
