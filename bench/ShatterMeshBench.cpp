// The cell loop of the shatter of one mesh (shatterMesh): for every seed the
// source cut nearest seed first into its Voronoi cell, then
// split into shards when it falls apart; the very code the shatter command
// runs (src/shatter/VoronoiCells.h), without the host's mesh making.
//
// Counters: time per shard (the rate, inverted), cuts made per run, cuts that
// left the cell whole, planes passed over as unable to reach the cell,
// shards per run, and heap allocations per run (through operator new, the
// faces' arrays included). Sources: the unit cube, and a
// closed organic mesh of 20,000 triangles (the shatter tests' pebble).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/AllocationCounter.h"
#include "examples/zyksim/OrganicMesh.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "src/shatter/ShatterSeedRequest.h"
#include "src/shatter/VoronoiCells.h"

using Mgc::MgcVector3;

namespace {

// A cuttable mesh of the soup, in world coordinates, placement identity.
ZYK_DFmesh* cuttableOf(const organic::PolygonSoup& soup)
{
    ZYK_DFmesh* mesh =
        allocateDFMesh(static_cast<unsigned>(soup.points.size()), 0, static_cast<unsigned>(soup.faces.size()), 0);
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        const auto& p = soup.points[i];
        mesh->vertices[i] = mesh->worldVertices[i] = MgcVector3(p[0], p[1], p[2]);
    }
    for (std::size_t f = 0; f < soup.faces.size(); ++f) {
        const std::vector<int>& corners = soup.faces[f];
        DFmeshFace& face = mesh->faces[f];
        face.resize(static_cast<unsigned>(corners.size()), 0);
        face.alive = 1;
        for (std::size_t k = 0; k < corners.size(); ++k)
            face.vertexIndices[k] = static_cast<std::uint32_t>(corners[k]);
        face.numVertices = static_cast<std::uint32_t>(corners.size());
        const MgcVector3& a = mesh->vertices[corners[0]];
        const MgcVector3 n = (mesh->vertices[corners[1]] - a).Cross(mesh->vertices[corners[2]] - a);
        mesh->faceNormals[f] = mesh->worldFaceNormals[f] = n / n.Length();
    }
    mesh->rotation = Mgc::MgcMatrix3::IDENTITY;
    mesh->scale = MgcVector3(1.0, 1.0, 1.0);
    return mesh;
}

organic::PolygonSoup unitCube()
{
    organic::PolygonSoup soup;
    soup.points = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
                   {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {0.5, 0.5, 0.5},  {-0.5, 0.5, 0.5}};
    soup.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return soup;
}

// Uniform seeds of the mesh, as the shatter draws them for style 0.
std::vector<MgcVector3> seedsOf(ZYK_DFmesh* mesh, unsigned count)
{
    std::vector<MgcVector3> seeds(count);
    zyk_shatter_params params = shatterSeedRequest(seeds.data(), count, count, kSeedStyleUniform, 7);
    if (!params.generatePoints(mesh))
        seeds.clear();
    seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
    return seeds;
}

// One shatter of the source: every cell, its shards made and freed.
void shatterOnce(const ZYK_DFmesh* source, std::vector<MgcVector3> seeds, bool byPieces, VoronoiCellCounts& counts,
                 double& shards)
{
    const unsigned count = static_cast<unsigned>(seeds.size());
    sortByDistanceTo(seeds.data(), count, seeds[0]);
    std::vector<MgcVector3> order = seeds;
    SourceCopyReach copies;
    for (unsigned k = 0; k < count; ++k) {
        sortByDistanceTo(order.data(), count, seeds[k]);
        ZYK_DFmesh* cell = cutVoronoiCellOf(source, order.data(), count, byPieces, &counts, &copies);
        if (cell != nullptr) {
            CellShards made = shardsOfCell(cell, k + 1);
            shards += static_cast<double>(made.shards.size());
            releaseCellShards(made);
        }
        destroyDFMesh(&cell);
    }
}

void runShatter(benchmark::State& state, const organic::PolygonSoup& soup)
{
    ZYK_DFmesh* source = cuttableOf(soup);
    const std::vector<MgcVector3> seeds = seedsOf(source, static_cast<unsigned>(state.range(0)));
    if (seeds.size() < 2) {
        state.SkipWithError("no seeds");
        destroyDFMesh(&source);
        return;
    }
    const bool byPieces = meshHasPieces(source);
    VoronoiCellCounts counts;
    double shards = 0.0;
    const long long allocationsBefore = heapAllocationCount();
    for (auto _ : state)
        shatterOnce(source, seeds, byPieces, counts, shards);
    const long long allocations = heapAllocationCount() - allocationsBefore;
    state.counters["shard"] = benchmark::Counter(shards, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["shardsPerRun"] = benchmark::Counter(shards, benchmark::Counter::kAvgIterations);
    state.counters["cutsPerRun"] =
        benchmark::Counter(static_cast<double>(counts.cuts), benchmark::Counter::kAvgIterations);
    state.counters["unchangedPerRun"] =
        benchmark::Counter(static_cast<double>(counts.unchanged), benchmark::Counter::kAvgIterations);
    state.counters["passedOverPerRun"] =
        benchmark::Counter(static_cast<double>(counts.unreached), benchmark::Counter::kAvgIterations);
    state.counters["allocsPerRun"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["faces"] = static_cast<double>(source->numFaces);
    destroyDFMesh(&source);
}

void BM_ShatterMeshCube(benchmark::State& state)
{
    runShatter(state, unitCube());
}
BENCHMARK(BM_ShatterMeshCube)->ArgName("seeds")->Arg(8)->Arg(32)->Arg(64)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ShatterMeshOrganic20k(benchmark::State& state)
{
    static const organic::PolygonSoup pebble = organic::pebble(100, 101);
    runShatter(state, pebble);
}
BENCHMARK(BM_ShatterMeshOrganic20k)
    ->ArgName("seeds")
    ->Arg(8)
    ->Arg(64)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
