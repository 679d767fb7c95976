#include "geometry/mesh/VertexSample.h"

#include <gtest/gtest.h>

#include "geometry/MathPrinters.h"

#include <vector>

#include "geometry/mesh/TestMeshes.h"

using Mgc::MgcVector3;
using namespace testmeshes;

namespace {

// Vertex i sits at (i, 0, 0), so a sampled point names its vertex.
Polyhedron numberedPoints(unsigned n)
{
    Polyhedron p;
    for (unsigned i = 0; i < n; ++i)
        p.vertices.emplace_back(static_cast<double>(i), 0.0, 0.0);
    p.faces = {{0, 1, 2}};
    return p;
}

std::vector<unsigned> sampledIds(const std::vector<MgcVector3>& out, unsigned n)
{
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < n; ++i)
        ids.push_back(static_cast<unsigned>(out[i].x));
    return ids;
}

} // namespace

TEST(SampleMeshVertices, EngineMeshTakesEveryStrideThVertex)
{
    struct Case {
        unsigned vertices, N, written, stride;
    };
    const Case cases[] = {{300, 256, 256, 1}, {600, 256, 256, 2}, {100, 256, 100, 1}, {1000, 7, 7, 142}};
    for (const Case& c : cases) {
        MeshPtr mesh = makeMesh(numberedPoints(c.vertices));
        std::vector<MgcVector3> out(c.N, MgcVector3(-1, -1, -1));
        ASSERT_EQ(sampleMeshVertices(mesh.get(), c.N, out.data()), c.written);
        for (unsigned i = 0; i < c.written; ++i)
            EXPECT_EQ(out[i].x, static_cast<double>(i * c.stride));
    }
}

TEST(SampleMeshVertices, CuttableMeshInterleavesEvenAndOddVertices)
{
    DFMeshPtr mesh = makeDFMesh(numberedPoints(300));
    std::vector<MgcVector3> out(256);
    ASSERT_EQ(sampleMeshVertices(mesh.get(), 256, out.data()), 256u);
    const std::vector<unsigned> ids = sampledIds(out, 256);
    for (unsigned i = 0; i < 150; ++i)
        EXPECT_EQ(ids[i], 2 * i);
    for (unsigned i = 150; i < 256; ++i)
        EXPECT_EQ(ids[i], 2 * (i - 150) + 1);
    EXPECT_EQ(ids[255], 211u);

    // Stride 2 or more: every stride-th vertex.
    DFMeshPtr big = makeDFMesh(numberedPoints(900));
    ASSERT_EQ(sampleMeshVertices(big.get(), 256, out.data()), 256u);
    EXPECT_EQ(out[255].x, 255.0 * 3);
}

TEST(SampleMeshVertices, CuttableMeshNeverReadsPastItsVertices)
{
    // Odd count with N == numVertices, and fewer vertices than N: the
    // interleave cannot supply N points, so all vertices are copied in order.
    for (unsigned n : {301u, 100u}) {
        DFMeshPtr mesh = makeDFMesh(numberedPoints(n));
        std::vector<MgcVector3> out(n == 301u ? 301u : 256u);
        const unsigned N = static_cast<unsigned>(out.size());
        ASSERT_EQ(sampleMeshVertices(mesh.get(), N, out.data()), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(out[i].x, static_cast<double>(i));
    }
    MeshPtr mesh = makeMesh(numberedPoints(10));
    EXPECT_EQ(sampleMeshVertices(mesh.get(), 0, nullptr), 0u);
}

TEST(SampleVerticesOutsideHull, ThinsTheOutsideVertices)
{
    MeshPtr hull = makeMesh(box(MgcVector3(-1, -1, -1), MgcVector3(1, 1, 1)));
    // Ten vertices inside, ten outside (x = 2 + k), interleaved.
    Polyhedron cloud;
    for (unsigned k = 0; k < 10; ++k) {
        cloud.vertices.emplace_back(0.1 * k - 0.5, 0.0, 0.0);
        cloud.vertices.emplace_back(2.0 + k, 0.0, 0.0);
    }
    cloud.faces = {{0, 1, 2}};
    DFMeshPtr mesh = makeDFMesh(cloud);
    std::vector<MgcVector3> out(5);
    ASSERT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 5, out.data()), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].x, 2.0 + 2 * i);

    // Fewer outside vertices than N: stride 0, the first one fills the output.
    std::vector<MgcVector3> many(12);
    ASSERT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 12, many.data()), 12u);
    for (const MgcVector3& p : many)
        EXPECT_EQ(p.x, 2.0);
}

TEST(SampleVerticesOutsideHull, ContainedMeshWritesNothing)
{
    MeshPtr hull = makeMesh(box(MgcVector3(-2, -2, -2), MgcVector3(2, 2, 2)));
    DFMeshPtr mesh = makeDFMesh(box(MgcVector3(-1, -1, -1), MgcVector3(2, 1, 1)));
    std::vector<MgcVector3> out(4, MgcVector3(9, 9, 9));
    EXPECT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 4, out.data()), 0u);
    for (const MgcVector3& p : out)
        EXPECT_EQ(p, MgcVector3(9, 9, 9));
    EXPECT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 0, out.data()), 0u);
}
