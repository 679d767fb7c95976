// The host stand-in at scene sizes a shattered scene reaches: naming new
// nodes, running commands that name nodes, and opening a saved scene, at
// 1,000, 10,000 and 50,000 nodes. Each reports its growth with the node
// count (expected: linear, "O(N)").

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "host/MGlobal.h"
#include "host/core/HostScene.h"
#include "host/core/SceneFile.h"

using zykhost::HostScene;

namespace {

void addSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// A fresh scene with the host's default nodes.
void freshScene()
{
    HostScene& host = HostScene::instance();
    host.clearScene();
    host.clearLog();
}

// Nodes given the same wanted name: each gets the smallest free number
// ("item1", "item2", ...), and plain default names ("transform1", ...).
void BM_NamingNodes(benchmark::State& state)
{
    HostScene& host = HostScene::instance();
    auto transform = host.types().find(MString("transform"));
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        freshScene();
        state.ResumeTiming();
        for (int k = 0; k < n; ++k)
            benchmark::DoNotOptimize(
                host.graph().createNode(transform, k % 2 ? MString("item") : MString(), nullptr, nullptr));
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NamingNodes)->Apply(addSizes);

// Commands naming nodes of a scene of N nodes, one per node: setAttr and
// getAttr through the interpreter.
void BM_RunningCommands(benchmark::State& state)
{
    HostScene& host = HostScene::instance();
    auto transform = host.types().find(MString("transform"));
    const int n = static_cast<int>(state.range(0));
    freshScene();
    for (int k = 0; k < n; ++k)
        host.graph().createNode(transform, MString(("node" + std::to_string(k)).c_str()), nullptr, nullptr);
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            const MString name(("node" + std::to_string(k)).c_str());
            MGlobal::executeCommand("setAttr " + name + ".translateX " + MString(std::to_string(k).c_str()));
            double v = 0.0;
            MGlobal::executeCommand("getAttr " + name + ".tx", v);
            benchmark::DoNotOptimize(v);
        }
        state.PauseTiming();
        host.clearLog();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_RunningCommands)->Apply(addSizes);

// Opening a saved scene of N nodes: groups of a transform, a child
// transform and a connection between them, with values set.
void BM_OpeningScene(benchmark::State& state)
{
    HostScene& host = HostScene::instance();
    auto transform = host.types().find(MString("transform"));
    const int n = static_cast<int>(state.range(0));
    freshScene();
    for (int k = 0; k + 1 < n; k += 2) {
        auto top = host.graph().createNode(transform, MString(("top" + std::to_string(k)).c_str()), nullptr, nullptr);
        host.graph().createNode(transform, MString(("kid" + std::to_string(k)).c_str()), top, nullptr);
        const MString t(("top" + std::to_string(k)).c_str()), c(("kid" + std::to_string(k)).c_str());
        MGlobal::executeCommand("setAttr " + t + ".translate 1 2 3");
        MGlobal::executeCommand("connectAttr " + t + ".translateX " + c + ".translateY");
    }
    const std::string path = "/tmp/zykbench_scene_" + std::to_string(static_cast<long>(getpid())) + ".zsc";
    if (!zykhost::SceneFile::save(MString(path.c_str()))) {
        state.SkipWithError("the scene could not be saved");
        return;
    }
    for (auto _ : state) {
        const MStatus st = zykhost::SceneFile::open(MString(path.c_str()));
        if (!st)
            state.SkipWithError("the scene did not open");
    }
    std::remove(path.c_str());
    freshScene();
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpeningScene)->Apply(addSizes);

}  // namespace
