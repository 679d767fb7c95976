// Voronoi cells by plane cuts: the shatter road's inner loop. Each cell is a
// copy of the source cut by the bisecting plane of its seed and every other
// seed, nearest first.
//
// Counters: cells (reported as time per cell), cuts performed, cuts that
// removed nothing (the whole cell on the kept side), and for the early-stop
// variant the planes skipped. The early stop leaves the cells identical: once
// a seed lies beyond twice the cell's radius about its own seed, that plane
// and every later (farther) one has the whole cell on its kept side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

void placeAtIdentity(ZYK_DFmesh* mesh)
{
    for (int k = 0; k < 3; ++k) {
        mesh->rotation(k, k) = 1.0;
        mesh->scale[k] = 1.0;
    }
}

void setFace(ZYK_DFmesh* mesh, unsigned f, const std::vector<unsigned>& corners)
{
    DFmeshFace& face = mesh->faces[f];
    face.resize(static_cast<unsigned>(corners.size()), 1);
    face.alive = 1;
    MgcVector3 n;
    for (unsigned k = 0; k < corners.size(); ++k) {
        face.vertexIndices[k] = corners[k];
        face.uvIndices[k] = 0;
        const MgcVector3& a = mesh->vertices[corners[k]];
        const MgcVector3& b = mesh->vertices[corners[(k + 1) % corners.size()]];
        n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    face.numVertices = static_cast<unsigned>(corners.size());
    n.Unitize();
    mesh->faceNormals[f] = n;
    mesh->worldFaceNormals[f] = n;
}

ZYK_DFmesh* makeUnitCube()
{
    ZYK_DFmesh* mesh = allocateDFMesh(8, 0, 6, 0);
    const MgcVector3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (unsigned i = 0; i < 8; ++i)
        mesh->vertices[i] = mesh->worldVertices[i] = corners[i];
    const std::vector<std::vector<unsigned>> quads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                      {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (unsigned f = 0; f < 6; ++f)
        setFace(mesh, f, quads[f]);
    placeAtIdentity(mesh);
    return mesh;
}

// Closed latitude-longitude sphere of radius 1: slices * (stacks - 2) quads
// and 2 * slices pole triangles (200 x 100 gives 20,000 faces).
ZYK_DFmesh* makeSphere(unsigned slices, unsigned stacks)
{
    const unsigned rings = stacks - 1;
    const unsigned nV = slices * rings + 2;
    const unsigned nF = slices * (stacks - 2) + 2 * slices;
    ZYK_DFmesh* mesh = allocateDFMesh(nV, 0, nF, 0);
    for (unsigned r = 0; r < rings; ++r) {
        const double phi = M_PI * (r + 1) / stacks;
        for (unsigned s = 0; s < slices; ++s) {
            const double theta = 2.0 * M_PI * s / slices;
            mesh->vertices[r * slices + s] =
                MgcVector3(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    }
    const unsigned top = nV - 2, bottom = nV - 1;
    mesh->vertices[top] = MgcVector3(0, 0, 1);
    mesh->vertices[bottom] = MgcVector3(0, 0, -1);
    for (unsigned i = 0; i < nV; ++i)
        mesh->worldVertices[i] = mesh->vertices[i];
    unsigned f = 0;
    for (unsigned s = 0; s < slices; ++s) {
        const unsigned s1 = (s + 1) % slices;
        setFace(mesh, f++, {top, s, s1});
        setFace(mesh, f++, {bottom, (rings - 1) * slices + s1, (rings - 1) * slices + s});
        for (unsigned r = 0; r + 1 < rings; ++r)
            setFace(mesh, f++, {r * slices + s, (r + 1) * slices + s, (r + 1) * slices + s1, r * slices + s1});
    }
    placeAtIdentity(mesh);
    return mesh;
}

std::vector<MgcVector3> uniformSeeds(ZYK_DFmesh* mesh, unsigned count)
{
    std::vector<MgcVector3> seeds(count);
    zyk_shatter_params params;
    params.points = seeds.data();
    params.numPoints = count;
    params.numShards = count;
    params.seed = 2024;
    params.style = kSeedStyleUniform;
    params.generatePoints(mesh);
    return seeds;
}

struct CellCounts {
    double cuts = 0, unchanged = 0, skipped = 0, cells = 0;
};

double radiusAbout(const ZYK_DFmesh& mesh, const MgcVector3& centre)
{
    double r2 = 0.0;
    for (unsigned v = 0; v < mesh.numVertices; ++v)
        r2 = std::max(r2, (mesh.worldVertices[v] - centre).SquaredLength());
    return std::sqrt(r2);
}

void buildCells(const ZYK_DFmesh& source, const std::vector<MgcVector3>& seeds, bool earlyStop, CellCounts& counts)
{
    std::vector<size_t> order(seeds.size());
    for (size_t k = 0; k < seeds.size(); ++k) {
        ZYK_DFmesh* cell = copyDFMesh(&source);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return (seeds[a] - seeds[k]).SquaredLength() < (seeds[b] - seeds[k]).SquaredLength();
        });
        double radius = radiusAbout(*cell, seeds[k]);
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t p = order[i];
            if (p == k)
                continue;
            if (earlyStop && (seeds[p] - seeds[k]).Length() > 2.0 * radius) {
                counts.skipped += static_cast<double>(order.size() - i);
                break;
            }
            const int r = cutMeshByPlane(cell, seeds[k] - seeds[p], (seeds[k] + seeds[p]) * 0.5, false);
            counts.cuts += 1;
            if (r == kCutKeptWhole)
                counts.unchanged += 1;
            if (r < 0)
                break;
            if (r == kCutMade)
                radius = radiusAbout(*cell, seeds[k]);
        }
        destroyDFMesh(&cell);
        counts.cells += 1;
    }
}

void report(benchmark::State& state, const CellCounts& counts)
{
    state.counters["cell"] =
        benchmark::Counter(counts.cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cutsPerIter"] = benchmark::Counter(counts.cuts, benchmark::Counter::kAvgIterations);
    state.counters["unchangedPerIter"] = benchmark::Counter(counts.unchanged, benchmark::Counter::kAvgIterations);
    state.counters["skippedPerIter"] = benchmark::Counter(counts.skipped, benchmark::Counter::kAvgIterations);
}

void BM_VoronoiUnitCube(benchmark::State& state)
{
    ZYK_DFmesh* cube = makeUnitCube();
    const std::vector<MgcVector3> seeds = uniformSeeds(cube, static_cast<unsigned>(state.range(0)));
    const bool earlyStop = state.range(1) != 0;
    CellCounts counts;
    for (auto _ : state)
        buildCells(*cube, seeds, earlyStop, counts);
    report(state, counts);
    destroyDFMesh(&cube);
}
BENCHMARK(BM_VoronoiUnitCube)
    ->ArgNames({"seeds", "earlyStop"})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

void BM_VoronoiSphere20k(benchmark::State& state)
{
    ZYK_DFmesh* sphere = makeSphere(200, 100);
    const std::vector<MgcVector3> seeds = uniformSeeds(sphere, 50);
    const bool earlyStop = state.range(0) != 0;
    CellCounts counts;
    for (auto _ : state)
        buildCells(*sphere, seeds, earlyStop, counts);
    state.counters["faces"] = sphere->numFaces;
    report(state, counts);
    destroyDFMesh(&sphere);
}
BENCHMARK(BM_VoronoiSphere20k)->ArgName("earlyStop")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
