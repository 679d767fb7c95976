// Convex hull and face adjacency timings.
//
//   ./build/bench/zykbench --benchmark_filter='Hull|Adjacency'
//
// The hull follows a fixed point-choice rule (every step picks, over all
// pending points, the highest projection on the first face each point lies
// in front of). Each pending point keeps its first face; after a step only
// the points whose face died or that may lie in front of a new face are
// scored again (found through a k-d tree whose nodes, for large sets, also
// bound their points by a cone about the set's centre: boxes of points on a
// sphere reach past it, in front of every nearly tangent face plane around;
// a small set's tree tests all its leaf boxes at once, and a leaf's points
// are tested against the new faces four at a time),
// the best point is found by a scan of the keys, four at a time, up to
// 1,024 points, and above that by a tournament tree over blocks of 32 keys
// (a changed key marks its block; the marked blocks are played again when
// the best is asked for), and the faces a new point sees
// are found by walking across neighbours from a face it lies in front of
// (a grid of face normals sized to the input takes over when the walk
// cannot show it found the same faces). The engine's
// callers hull at most 512 points. The 20,000 and 100,000-point cases run
// once.
//
// Where Bullet is installed (the build finds it), its btConvexHullComputer
// hulls the same points alongside.
//
// Adjacency matches each edge through a hash of its end pair, so native and
// shuffled face orders cost about the same.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/ZYKmesh.h"

#ifdef ZYK_HAVE_BULLET
#include <LinearMath/btConvexHullComputer.h>
#endif

namespace {

using Mgc::MgcVector3;

std::vector<MgcVector3> randomSpherePoints(uint32_t n, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<MgcVector3> p;
    p.reserve(n);
    while (p.size() < n) {
        MgcVector3 q(gauss(rng), gauss(rng), gauss(rng));
        const double l = q.Length();
        if (l > 1e-9)
            p.push_back(q / l);
    }
    return p;
}

// Times the hull of `points`, reporting the hull's corners and faces.
void timeHullOf(benchmark::State& state, const std::vector<MgcVector3>& points)
{
    const uint32_t n = static_cast<uint32_t>(points.size());
    uint32_t corners = 0, faces = 0;
    for (auto _ : state) {
        ZYKmesh* hull = convexHull3D(points.data(), n);
        corners = hull ? hull->numVertices : 0;
        faces = hull ? hull->numFaces : 0;
        destroyMesh(&hull);
    }
    state.counters["points"] = n;
    state.counters["corners"] = corners;
    state.counters["faces"] = faces;
}

void BM_ConvexHull3D(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::vector<MgcVector3> points = randomSpherePoints(n, 42);
    timeHullOf(state, points);
}
BENCHMARK(BM_ConvexHull3D)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvexHull3D)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ConvexHull3D)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

// The same sphere points shrunk by 2^-e (second argument): a set a few
// 1e-12 across (e = 40) or 1e-80 across (e = 266) should take about the time
// of the unit set (e = 0).
void BM_ConvexHull3DShrunk(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const double shrink = std::ldexp(1.0, -static_cast<int>(state.range(1)));
    std::vector<MgcVector3> points = randomSpherePoints(n, 42);
    for (MgcVector3& p : points)
        p = p * shrink;
    timeHullOf(state, points);
}
BENCHMARK(BM_ConvexHull3DShrunk)
    ->Args({8000, 0})
    ->Args({8000, 40})
    ->Args({8000, 266})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

#ifdef ZYK_HAVE_BULLET
void BM_BulletConvexHull(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::vector<MgcVector3> points = randomSpherePoints(n, 42);
    std::vector<double> coords;
    coords.reserve(3 * static_cast<size_t>(n));
    for (const MgcVector3& p : points) {
        coords.push_back(p.x);
        coords.push_back(p.y);
        coords.push_back(p.z);
    }
    int corners = 0;
    for (auto _ : state) {
        btConvexHullComputer hull;
        hull.compute(coords.data(), static_cast<int>(3 * sizeof(double)), static_cast<int>(n), 0, 0);
        corners = hull.vertices.size();
    }
    state.counters["points"] = n;
    state.counters["corners"] = corners;
}
BENCHMARK(BM_BulletConvexHull)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletConvexHull)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BulletConvexHull)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
#endif

// Closed torus of rows x cols quads, each split into two triangles:
// 2 * rows * cols triangles, every edge shared by two of them.
ZYKmesh* torusMesh(uint32_t rows, uint32_t cols, bool shuffled)
{
    ZYKmesh* m = allocateMesh(static_cast<int>(rows * cols), static_cast<int>(2 * rows * cols));
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < cols; ++j) {
            const double u = 2.0 * M_PI * i / rows, v = 2.0 * M_PI * j / cols;
            m->vertices[i * cols + j] =
                MgcVector3((3.0 + std::cos(v)) * std::cos(u), (3.0 + std::cos(v)) * std::sin(u), std::sin(v));
        }
    }
    std::vector<uint32_t> order(2 * rows * cols);
    for (uint32_t f = 0; f < order.size(); ++f)
        order[f] = f;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < cols; ++j) {
            const uint32_t a = i * cols + j, b = ((i + 1) % rows) * cols + j;
            const uint32_t c = ((i + 1) % rows) * cols + (j + 1) % cols, d = i * cols + (j + 1) % cols;
            const uint32_t tris[2][3] = {{a, b, c}, {a, c, d}};
            for (int t = 0; t < 2; ++t) {
                MeshFace& face = m->faces[order[2 * (i * cols + j) + t]];
                face.numVertices = 3;
                for (int k = 0; k < 3; ++k)
                    face.vertexIndices[k] = tris[t][k];
            }
        }
    }
    return m;
}

void adjacency(benchmark::State& state, bool shuffled)
{
    ZYKmesh* mesh = torusMesh(316, 316, shuffled);  // 199,712 triangles
    BVmesh wrapper(mesh);
    for (auto _ : state) {
        buildFaceAdjacency(&wrapper, 3);
        computeMeshGroups(&wrapper);
    }
    state.counters["faces"] = mesh->numFaces;
    state.counters["edges"] = wrapper.numEdges;
    state.counters["groups"] = mesh->numMeshGroups;
    wrapper.destroy();
    destroyMesh(&mesh);
}

void BM_FaceAdjacencyNativeOrder(benchmark::State& state)
{
    adjacency(state, false);
}
void BM_FaceAdjacencyShuffledOrder(benchmark::State& state)
{
    adjacency(state, true);
}
BENCHMARK(BM_FaceAdjacencyNativeOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceAdjacencyShuffledOrder)->Unit(benchmark::kMillisecond);

}  // namespace
