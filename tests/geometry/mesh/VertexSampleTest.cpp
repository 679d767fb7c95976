/*
 * Tests how sampleMeshVertices and sampleVerticesOutsideHull thin a mesh's vertices into a
 * caller's buffer of N points. The point sets encode each vertex's index or side of the hull in
 * its x coordinate, so the output shows which vertices were taken and in what order. The return
 * value is the number of points written, which can be below N. Buffers filled beforehand with a
 * marker value show that slots past that number are left alone.
 */
#include "geometry/mesh/VertexSample.h"

#include <gtest/gtest.h>

#include "support/MathPrinters.h"
#include "support/TestMeshes.h"
#include <vector>

using Mgc::MgcVector3;

namespace {

// Vertex i sits at (i, 0, 0), so a sampled point names its vertex.
support::Solid numberedPoints(unsigned n)
{
    // Needs n of at least 3, because the single face refers to the first three points.
    support::Solid p;
    for (unsigned i = 0; i < n; ++i)
        p.points.emplace_back(static_cast<double>(i), 0.0, 0.0);
    p.faces = {{0, 1, 2}};
    return p;
}

// Reads the index back from x; the cast is exact because the points sit on whole numbers. The
// buffer must hold at least n points.
std::vector<unsigned> sampledIds(const std::vector<MgcVector3>& out, unsigned n)
{
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < n; ++i)
        ids.push_back(static_cast<unsigned>(out[i].x));
    return ids;
}

}  // namespace

TEST(SampleMeshVertices, EngineMeshTakesEveryStrideThVertex)
{
    struct Case {
        unsigned vertices, N, written, stride;
    };
    // The stride is vertices / N rounded down but at least 1, and the number written is the
    // smaller of the two counts. With 1000 vertices and N = 7 the stride is 142, so the last
    // vertex read is 6 * 142 = 852.
    const Case cases[] = {{300, 256, 256, 1}, {600, 256, 256, 2}, {100, 256, 100, 1}, {1000, 7, 7, 142}};
    for (const Case& c : cases) {
        support::MeshPtr mesh = support::meshOf(numberedPoints(c.vertices), support::MeshFill{.bounds = true});
        std::vector<MgcVector3> out(c.N, MgcVector3(-1, -1, -1));
        ASSERT_EQ(sampleMeshVertices(mesh.get(), c.N, out.data()), c.written);
        for (unsigned i = 0; i < c.written; ++i)
            EXPECT_EQ(out[i].x, static_cast<double>(i * c.stride));
    }
}

TEST(SampleMeshVertices, CuttableMeshInterleavesEvenAndOddVertices)
{
    support::DFMeshPtr mesh = support::dfMeshOf(numberedPoints(300), 0, true);
    std::vector<MgcVector3> out(256);
    ASSERT_EQ(sampleMeshVertices(mesh.get(), 256, out.data()), 256u);
    const std::vector<unsigned> ids = sampledIds(out, 256);
    // With stride 1 the 150 even vertices, 0 to 298, come first. The remaining 106 slots take odd
    // vertices from 1 up, ending at 2 * 105 + 1 = 211.
    for (unsigned i = 0; i < 150; ++i)
        EXPECT_EQ(ids[i], 2 * i);
    for (unsigned i = 150; i < 256; ++i)
        EXPECT_EQ(ids[i], 2 * (i - 150) + 1);
    EXPECT_EQ(ids[255], 211u);

    // Stride 2 or more: every stride-th vertex.
    support::DFMeshPtr big = support::dfMeshOf(numberedPoints(900), 0, true);
    // 900 / 256 rounds down to 3, so the last point is vertex 765.
    ASSERT_EQ(sampleMeshVertices(big.get(), 256, out.data()), 256u);
    EXPECT_EQ(out[255].x, 255.0 * 3);
}

TEST(SampleMeshVertices, CuttableMeshNeverReadsPastItsVertices)
{
    // Odd count with N == numVertices, and fewer vertices than N: the
    // interleave cannot supply N points, so all vertices are copied in order.
    for (unsigned n : {301u, 100u}) {
        support::DFMeshPtr mesh = support::dfMeshOf(numberedPoints(n), 0, true);
        std::vector<MgcVector3> out(n == 301u ? 301u : 256u);
        const unsigned N = static_cast<unsigned>(out.size());
        ASSERT_EQ(sampleMeshVertices(mesh.get(), N, out.data()), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(out[i].x, static_cast<double>(i));
    }
    support::MeshPtr mesh = support::meshOf(numberedPoints(10), support::MeshFill{.bounds = true});
    // A request for no points must return before it divides by N or touches the null buffer.
    EXPECT_EQ(sampleMeshVertices(mesh.get(), 0, nullptr), 0u);
}

TEST(SampleVerticesOutsideHull, ThinsTheOutsideVertices)
{
    support::MeshPtr hull =
        support::meshOf(support::box(MgcVector3(-1, -1, -1), MgcVector3(1, 1, 1)), support::MeshFill{.bounds = true});
    // Ten vertices inside, ten outside (x = 2 + k), interleaved.
    support::Solid cloud;
    // The inside points run from x = -0.5 to 0.4, well within the hull's range of -1 to 1.
    for (unsigned k = 0; k < 10; ++k) {
        cloud.points.emplace_back(0.1 * k - 0.5, 0.0, 0.0);
        cloud.points.emplace_back(2.0 + k, 0.0, 0.0);
    }
    cloud.faces = {{0, 1, 2}};
    support::DFMeshPtr mesh = support::dfMeshOf(cloud, 0, true);
    std::vector<MgcVector3> out(5);
    // The stride counts outside vertices only: ten of them for five slots gives 2, so x is 2, 4,
    // 6, 8, 10.
    ASSERT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 5, out.data()), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].x, 2.0 + 2 * i);

    // Fewer outside vertices than N: every one of them is kept, in order.
    std::vector<MgcVector3> many(12, MgcVector3(9, 9, 9));
    ASSERT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 12, many.data()), 10u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(many[i].x, 2.0 + i);
    // Only ten slots are written, so the eleventh still holds the marker.
    EXPECT_EQ(many[10], MgcVector3(9, 9, 9));
}

TEST(SampleVerticesOutsideHull, ContainedMeshWritesNothing)
{
    support::MeshPtr hull =
        support::meshOf(support::box(MgcVector3(-2, -2, -2), MgcVector3(2, 2, 2)), support::MeshFill{.bounds = true});
    // The mesh reaches x = 2, exactly on the hull's face, so this also fixes that a vertex on the
    // surface does not count as outside.
    support::DFMeshPtr mesh = support::dfMeshOf(support::box(MgcVector3(-1, -1, -1), MgcVector3(2, 1, 1)), 0, true);
    std::vector<MgcVector3> out(4, MgcVector3(9, 9, 9));
    EXPECT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 4, out.data()), 0u);
    for (const MgcVector3& p : out)
        EXPECT_EQ(p, MgcVector3(9, 9, 9));
    EXPECT_EQ(sampleVerticesOutsideHull(mesh.get(), hull.get(), 0, out.data()), 0u);
}
