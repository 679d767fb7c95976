// Voronoi cells by plane cuts: the shatter road's inner loop, run through the
// very code the shatter runs (src/shatter/VoronoiCells.h): each cell is a
// copy of the source cut by the bisecting plane of its seed and every other
// seed, nearest first, with caps; planes that cannot reach the cell are
// passed over.
//
// Counters: cells (reported as time per cell), cuts performed, cuts that
// removed nothing (the whole cell on the kept side), and planes passed over.
// Where voro++ is installed (found by CMake: ZYK_HAVE_VOROPP), the same seeds'
// cells are computed by it side by side (cells only: no meshes, caps or UVs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/AllocationCounter.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/ShatterParams.h"
#include "src/shatter/VoronoiCells.h"

#ifdef ZYK_HAVE_VOROPP
#include <voro++.hh>
#endif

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

// One cell per seed, the way shatterMesh makes them: the seeds sorted by
// distance to the first, then for each cell by distance to its own seed.
void buildCells(const ZYK_DFmesh& source, std::vector<MgcVector3> seeds, VoronoiCellCounts& counts, double& cells)
{
    seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
    const unsigned count = static_cast<unsigned>(seeds.size());
    if (count < 2)
        return;
    sortByDistanceTo(seeds.data(), count, seeds[0]);
    std::vector<MgcVector3> order = seeds;
    for (unsigned k = 0; k < count; ++k) {
        sortByDistanceTo(order.data(), count, seeds[k]);
        ZYK_DFmesh* cell = cutVoronoiCellOf(&source, order.data(), count, false, &counts);
        if (cell != nullptr)
            cells += 1.0;
        destroyDFMesh(&cell);
    }
}

void report(benchmark::State& state, const VoronoiCellCounts& counts, double cells)
{
    state.counters["cell"] = benchmark::Counter(cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cutsPerIter"] =
        benchmark::Counter(static_cast<double>(counts.cuts), benchmark::Counter::kAvgIterations);
    state.counters["unchangedPerIter"] =
        benchmark::Counter(static_cast<double>(counts.unchanged), benchmark::Counter::kAvgIterations);
    state.counters["passedOverPerIter"] =
        benchmark::Counter(static_cast<double>(counts.unreached), benchmark::Counter::kAvgIterations);
}

void BM_VoronoiUnitCube(benchmark::State& state)
{
    ZYK_DFmesh* cube = makeUnitCube();
    const std::vector<MgcVector3> seeds = uniformSeeds(cube, static_cast<unsigned>(state.range(0)));
    VoronoiCellCounts counts;
    double cells = 0.0;
    for (auto _ : state)
        buildCells(*cube, seeds, counts, cells);
    report(state, counts, cells);
    destroyDFMesh(&cube);
}
BENCHMARK(BM_VoronoiUnitCube)->ArgName("seeds")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// One plane cut of each of the cube's 200 cells on its own, without the
// cell driver around it (seed sorting, passing over planes that cannot reach
// the cell): the cutter's share of a cell, per cut. Each finished cell is
// cut by one plane through its centre (the normal a fixed direction per
// cell) as a read-only source (cutCopyByPlane: its working scale fitted and
// its corners checked on every cut, nothing known of it beforehand), and
// the piece is dropped.
//
// Counters: cuts made (time per cut) and heap allocations per cut, the new
// piece's own among them.
void BM_VoronoiUnitCubeCellCut(benchmark::State& state)
{
    ZYK_DFmesh* cube = makeUnitCube();
    std::vector<MgcVector3> seeds = uniformSeeds(cube, 200);
    seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
    const unsigned count = static_cast<unsigned>(seeds.size());
    std::vector<ZYK_DFmesh*> cells;
    std::vector<MgcVector3> order = seeds;
    for (unsigned k = 0; k < count; ++k) {
        sortByDistanceTo(order.data(), count, seeds[k]);
        if (ZYK_DFmesh* cell = cutVoronoiCellOf(cube, order.data(), count, false, nullptr))
            cells.push_back(cell);
    }
    destroyDFMesh(&cube);
    // A direction per cell from a fixed sequence (no library generator, so
    // that every run cuts the same planes).
    std::vector<MgcVector3> normals;
    std::uint64_t bits = 2024;
    auto unit = [&bits]() {
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(bits >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double x = unit();
        const double y = unit();
        const double z = unit() + 0.5;
        normals.emplace_back(x, y, z);
    }

    double cuts = 0.0;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = heapAllocationCount();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            ZYK_DFmesh* piece = nullptr;
            if (cutCopyByPlane(cells[i], normals[i], cells[i]->worldCenter, &piece) == kCutMade)
                cuts += 1.0;
            destroyDFMesh(&piece);
        }
        allocations += heapAllocationCount() - before;
    }
    state.counters["cut"] = benchmark::Counter(cuts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocationsPerCut"] = cuts > 0.0 ? static_cast<double>(allocations) / cuts : 0.0;
    for (ZYK_DFmesh* cell : cells)
        destroyDFMesh(&cell);
}
BENCHMARK(BM_VoronoiUnitCubeCellCut)->Unit(benchmark::kMicrosecond);

#ifdef ZYK_HAVE_VOROPP
// The peer: voro++ computing the cells of the same seeds in the unit cube.
void BM_VoronoiUnitCubeVoroPlusPlus(benchmark::State& state)
{
    ZYK_DFmesh* cube = makeUnitCube();
    const std::vector<MgcVector3> seeds = uniformSeeds(cube, static_cast<unsigned>(state.range(0)));
    destroyDFMesh(&cube);
    double cells = 0.0, volume = 0.0;
    for (auto _ : state) {
        voro::container con(0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 6, 6, 6, false, false, false, 8);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            con.put(static_cast<int>(i), seeds[i].x, seeds[i].y, seeds[i].z);
        voro::c_loop_all loop(con);
        voro::voronoicell cell;
        if (loop.start()) {
            do {
                if (con.compute_cell(cell, loop)) {
                    volume += cell.volume();
                    cells += 1.0;
                }
            } while (loop.inc());
        }
    }
    benchmark::DoNotOptimize(volume);
    state.counters["cell"] = benchmark::Counter(cells, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoronoiUnitCubeVoroPlusPlus)->ArgName("seeds")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
#endif

void BM_VoronoiSphere20k(benchmark::State& state)
{
    ZYK_DFmesh* sphere = makeSphere(200, 100);
    const std::vector<MgcVector3> seeds = uniformSeeds(sphere, static_cast<unsigned>(state.range(0)));
    VoronoiCellCounts counts;
    double cells = 0.0;
    for (auto _ : state)
        buildCells(*sphere, seeds, counts, cells);
    state.counters["faces"] = sphere->numFaces;
    report(state, counts, cells);
    destroyDFMesh(&sphere);
}
BENCHMARK(BM_VoronoiSphere20k)->ArgName("seeds")->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
