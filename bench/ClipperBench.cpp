#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/CapSection.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// The hull of n points spread over the unit sphere (Fibonacci lattice), as a
// cuttable mesh placed at identity.
ZYK_DFmesh* makeSphere(unsigned n)
{
    std::vector<Mgc::MgcVector3> points;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (unsigned i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        points.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
    }
    ZYKmesh* hull = convexHull3D(points.data(), n);
    ZYK_DFmesh* mesh = allocateDFMesh(hull->numVertices, 0, hull->numFaces, 0);
    for (unsigned i = 0; i < hull->numVertices; ++i) {
        mesh->vertices[i] = hull->vertices[i];
        mesh->worldVertices[i] = hull->vertices[i];
    }
    for (unsigned f = 0; f < hull->numFaces; ++f) {
        const MeshFace& src = hull->faces[f];
        DFmeshFace& face = mesh->faces[f];
        face.resize(src.numVertices, 1);
        for (unsigned k = 0; k < src.numVertices; ++k) {
            face.vertexIndices[k] = src.vertexIndices[k];
        }
        face.numVertices = src.numVertices;
        face.alive = 1;
        mesh->faceNormals[f] = hull->faceNormals[f];
        mesh->worldFaceNormals[f] = hull->faceNormals[f];
    }
    for (int k = 0; k < 3; ++k) {
        mesh->rotation(k, k) = 1.0;
        mesh->scale[k] = 1.0;
    }
    destroyMesh(&hull);
    return mesh;
}

// One capped cut through the middle of a sphere hull of state.range(0) points.
void BM_CutSphereWithCaps(benchmark::State& state)
{
    ZYK_DFmesh* source = makeSphere(static_cast<unsigned>(state.range(0)));
    const Mgc::MgcVector3 normal(0.3, 1.0, 0.2);
    double faces = 0;
    for (auto _ : state) {
        ZYK_DFmesh* mesh = copyDFMesh(source);
        BVDFmesh wrapper;
        wrapper.init(mesh, 0);
        wrapper.initClipper();
        const int r = wrapper.clipper->clip(
            mesh, normal, Mgc::MgcVector3(0.0, 0.1, 0.0) * wrapper.clipper->workingScale, kClipFlagCaps);
        benchmark::DoNotOptimize(r);
        faces += mesh->numFaces;
        wrapper.destroy();
        destroyDFMesh(&mesh);
    }
    state.counters["cuts"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["facesOut"] = faces / static_cast<double>(state.iterations());
    destroyDFMesh(&source);
}
BENCHMARK(BM_CutSphereWithCaps)->Arg(64)->Arg(512)->Arg(4096);

// A cross-section capped from its boundary alone, as a cut through a large
// organic mesh leaves it: a loop of state.range(0) corners around a circle
// with a wobbling radius (many reflex corners) and, inside, a wobbling hole
// of half as many corners.
void BM_CapSectionOfNoisyRing(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> wobble(-0.04, 0.04);
    std::vector<Mgc::MgcVector3> positions;
    std::vector<SectionEdge> edges;
    auto loop = [&](unsigned count, double radius, bool hole) {
        const std::uint32_t first = static_cast<std::uint32_t>(positions.size());
        for (unsigned k = 0; k < count; ++k) {
            const double a = (hole ? -2.0 : 2.0) * M_PI * k / count;
            const double r = radius * (1.0 + wobble(rng));
            positions.emplace_back(r * std::cos(a), 0.25, r * std::sin(a));
            edges.push_back({first + k, first + (k + 1) % count});
        }
    };
    loop(n, 2.0, false);
    loop(n / 2, 1.0, true);
    // Counter-clockwise about -y seen from its tip: the loops above run so.
    const Mgc::MgcVector3 normal(0.0, -1.0, 0.0);
    std::vector<std::vector<std::uint32_t>> polygons;
    double made = 0;
    for (auto _ : state) {
        const bool ok = triangulateSection(edges, positions.data(), normal, polygons);
        benchmark::DoNotOptimize(ok);
        made += static_cast<double>(polygons.size());
    }
    state.counters["corners"] = static_cast<double>(positions.size());
    state.counters["polygons"] = made / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CapSectionOfNoisyRing)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
