/*
 * Times the triangle box tree of a mesh body on spheres of growing size: building the tree from
 * the triangles, and refreshing it in world space when the body is placed. Sphere and body are
 * made before each timed loop, so their cost stays out of the result.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/TriMeshBody.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// Triangle tree over a sphere of 2 * rings * segments triangles.
void BM_BuildTriangleTree(benchmark::State& state)
{
    // With twice as many segments as rings, 8 rings give 2 * 8 * 16 = 256 triangles and 64 give
    // 16,384.
    const int rings = static_cast<int>(state.range(0));
    std::unique_ptr<ZYKmesh> sphere(makeSphereMesh(1.0, rings, 2 * rings));
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(sphere.get()));
    uint32_t leaves = 0;
    uint32_t depth = 0;
    for (auto _ : state) {
        // A fresh tree each iteration, so its destruction is timed along with the build; leaf
        // count and depth are copied out before it goes.
        Binary_Tree<BVbox> tree;
        benchmark::DoNotOptimize(tree.initTriangles(body->bvMesh));
        leaves = tree.leafCount;
        depth = tree.depth;
    }
    state.counters["faces"] = static_cast<double>(body->mesh->numFaces);
    state.counters["leaves"] = leaves;
    state.counters["depth"] = depth;
}
BENCHMARK(BM_BuildTriangleTree)->Arg(8)->Arg(32)->Arg(64);

// Placing a triangle-mesh body: world mesh and every node's world box.
void BM_UpdateWorldTree(benchmark::State& state)
{
    const int rings = static_cast<int>(state.range(0));
    std::unique_ptr<ZYKmesh> sphere(makeSphereMesh(1.0, rings, 2 * rings));
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(sphere.get()));
    body->setMass(1.0f);
    // The pose is set once, so each iteration repeats the same placement.
    body->init(Mgc::MgcVector3(0, 0, 0), Mgc::MgcMatrix3::IDENTITY, Mgc::MgcVector3(1, 1, 1));
    for (auto _ : state)
        body->updateWorldTree();
    state.counters["faces"] = static_cast<double>(body->mesh->numFaces);
    state.counters["leaves"] = body->treeMesh ? body->treeMesh->leafCount : 0;
}
BENCHMARK(BM_UpdateWorldTree)->Arg(8)->Arg(32)->Arg(64);

}  // namespace
