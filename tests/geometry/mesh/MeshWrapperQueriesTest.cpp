/*
 * Exercises the queries on the wrappers BVmesh and BVDFmesh: squared distance between two meshes,
 * undoing the working scale after a cut, and replacing the held mesh by a convex hull. Wrappers
 * are first bound to a mesh with init, or given one by setConvexHull, and are then queried. For
 * the scale tests the order is init, initClipper, then unscaleMesh, which also releases the
 * clipper. The meshes are owned by smart pointers declared ahead of the wrappers, so they are
 * destroyed after them.
 */
#include "geometry/mesh/MeshWrapperQueries.h"

#include <gtest/gtest.h>

#include "support/CutSupport.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"
#include <vector>

using Mgc::MgcVector3;

namespace {

// Returned in place of a distance when no pair of faces qualifies. It is compared exactly, so it
// has to be the same double that the query returns.
constexpr double kNoPair = 3.4028234663852886e38;

// Builds a unit cube whose lowest corner is lo, so the gap between two cubes is the difference of
// their offsets minus 1.
support::MeshPtr cubeAt(const MgcVector3& lo)
{
    return support::meshOf(support::boxPoints(lo, lo + MgcVector3(1, 1, 1)), support::boxFaces(),
                           support::kPlacedWithUVs);
}

}  // namespace

TEST(MeshWrapperQueries, CubesHalfAUnitApartAreAtSquaredDistanceAQuarter)
{
    support::MeshPtr lower = cubeAt({0, 0, 0});
    support::MeshPtr upper = cubeAt({0, 1.5, 0});
    BVmesh a;
    BVmesh b;
    ASSERT_TRUE(a.init(lower.get(), 3));
    ASSERT_TRUE(b.init(upper.get(), 3));
    unsigned va = 0, vb = 0, fa = 0, fb = 0;
    MgcVector3 pa, pb;
    // The lower cube ends at y = 1 and the upper one starts at 1.5, so the gap is 0.5 and its
    // square 0.25. The face indices refer to each mesh's own face arrays, and pa and pb are the
    // closest points on a and b.
    const double d = distanceSq_bvmesh2bvmesh(&a, &b, &va, &vb, &fa, &fb, &pa, &pb);
    EXPECT_NEAR(d, 0.25, 1e-12);
    EXPECT_NEAR(lower->worldFaceNormals[fa].y, 1.0, 1e-12);   // top face of the lower cube
    EXPECT_NEAR(upper->worldFaceNormals[fb].y, -1.0, 1e-12);  // bottom face of the upper cube
    EXPECT_NEAR(pb.y - pa.y, 0.5, 1e-12);
}

TEST(MeshWrapperQueries, MeshesWithoutFacingFacesHaveNoDistance)
{
    // One triangle facing +z, the other facing +z as well.
    support::MeshPtr one = support::meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, support::kPlacedWithUVs);
    support::MeshPtr two = support::meshOf({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}, support::kPlacedWithUVs);
    BVmesh a;
    BVmesh b;
    ASSERT_TRUE(a.init(one.get(), 3));
    ASSERT_TRUE(b.init(two.get(), 3));
    unsigned va = 0, vb = 0, fa = 0, fb = 0;
    // The triangles are only 1 apart, but their normals point the same way, so no pair counts. The
    // indices then become 0xFFFFFFFF and must not be used for lookup. The two point outputs may be
    // null.
    EXPECT_EQ(distanceSq_bvmesh2bvmesh(&a, &b, &va, &vb, &fa, &fb, nullptr, nullptr), kNoPair);
    EXPECT_EQ(va, 0xFFFFFFFFu);
    EXPECT_EQ(fb, 0xFFFFFFFFu);
}

TEST(MeshWrapperQueries, VertexSampleReachesTheLastVerticesOfALargeMesh)
{
    // 600 vertices of which only the last 8 carry faces (a cube): a sample
    // of the first 512 vertices would never see it.
    std::vector<MgcVector3> points(592, MgcVector3(50, 50, 50));
    const std::vector<MgcVector3> cube = support::boxPoints({0, 0, 0}, {1, 1, 1});
    points.insert(points.end(), cube.begin(), cube.end());
    support::FaceList faces;
    for (const auto& f : support::boxFaces()) {
        // Face indices are moved past the 592 filler points, so the cube uses vertices 592 to 599.
        faces.push_back({f[0] + 592, f[1] + 592, f[2] + 592, f[3] + 592});
    }
    support::MeshPtr big = support::meshOf(points, faces, support::kPlacedWithUVs);
    support::MeshPtr other = cubeAt({0, 2, 0});
    BVmesh a;
    BVmesh b;
    ASSERT_TRUE(a.init(big.get(), 3));
    ASSERT_TRUE(b.init(other.get(), 3));
    // The cube ends at y = 1 and the other starts at y = 2, which gives 1. The filler points at
    // (50, 50, 50) belong to no face and must not affect the result.
    EXPECT_NEAR(distanceSq_bvmesh2bvmesh(&a, &b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1.0, 1e-12);
}

TEST(MeshWrapperQueries, CuttableMeshDistanceUsesEveryVertex)
{
    support::DFMeshPtr lower = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    support::DFMeshPtr upper = support::dfMeshOf(support::boxPoints({0, 0, 2}, {1, 1, 3}), support::boxFaces());
    BVDFmesh a;
    BVDFmesh b;
    ASSERT_TRUE(a.init(lower.get(), 3));
    ASSERT_TRUE(b.init(upper.get(), 3));
    EXPECT_NEAR(distanceSq_bvdfmesh2bvdfmesh(&a, &b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1.0, 1e-12);
}

TEST(MeshWrapperQueries, UnscaleAfterUntouchedResultReleasesWorkingState)
{
    // Both nonzero results mean that the mesh was left as it was: the clipper and edges are
    // released, but the coordinates are not divided, so vertex 7 stays at (1, 1, 1).
    for (const int result : {1, -1}) {
        support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
        BVDFmesh w;
        ASSERT_TRUE(w.init(mesh.get(), 1));
        w.initClipper();
        w.unscaleMesh(result);
        EXPECT_EQ(w.clipper, nullptr);
        EXPECT_EQ(w.edges, nullptr);
        EXPECT_EQ(mesh->worldVertices[7], MgcVector3(1, 1, 1));
    }
}

TEST(MeshWrapperQueries, UnscaleDividesByTheWorkingScaleAndRebuildsLocalNormals)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    // A rotation of 90 degrees about z: local normals are R^T world normals.
    mesh->rotation = Mgc::MgcMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
    BVDFmesh w;
    ASSERT_TRUE(w.init(mesh.get(), 0));
    w.initClipper();
    // The scale is read now because unscaleMesh sets the clipper to null.
    const double s = w.clipper->workingScale;
    // The centre set below is written out as 80 = 0.5 * 160, so the test holds only for this
    // scale.
    ASSERT_EQ(s, 160.0);
    // A two-corner face left in the mesh is dropped by the clean-up.
    mesh->faces[5].numVertices = 2;
    // initClipper leaves the coordinates alone, so the test scales world and local vertices itself
    // to give unscaleMesh(0) something to undo.
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        mesh->worldVertices[i] *= s;
        mesh->vertices[i] *= s;
    }
    mesh->worldCenter = MgcVector3(80, 80, 80);
    w.unscaleMesh(0);
    EXPECT_EQ(w.clipper, nullptr);
    // The box had six faces, and the one cut down to two corners is gone.
    EXPECT_EQ(mesh->numFaces, 5u);
    EXPECT_EQ(mesh->worldVertices[7], MgcVector3(1, 1, 1));
    EXPECT_EQ(mesh->worldCenter, MgcVector3(0.5, 0.5, 0.5));
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        // A row vector times the matrix equals the transposed matrix times the vector. A world
        // normal (1, 0, 0) gives the first row, (0, -1, 0).
        const MgcVector3 expected = mesh->worldFaceNormals[f] * mesh->rotation;
        EXPECT_NEAR((mesh->faceNormals[f] - expected).Length(), 0.0, 1e-12);
    }
}

TEST(MeshWrapperQueries, ConvexHullReplacesTheHeldMesh)
{
    std::vector<MgcVector3> points = support::boxPoints({0, 0, 0}, {2, 2, 2});
    points.push_back({1, 1, 1});
    BVmesh a;
    ASSERT_TRUE(a.setConvexHull(points.data(), static_cast<unsigned>(points.size())));
    ASSERT_NE(a.mesh, nullptr);
    EXPECT_EQ(a.ownsMesh, 1);
    // Nine points go in, but (1, 1, 1) lies inside the box and is no hull vertex, so eight remain.
    EXPECT_EQ(a.mesh->numVertices, 8u);
    BVDFmesh b;
    ASSERT_TRUE(b.setConvexHull(points.data(), static_cast<unsigned>(points.size())));
    ASSERT_NE(b.mesh, nullptr);
    EXPECT_EQ(b.ownsMesh, 1);
    EXPECT_NEAR(support::volume(*b.mesh), 8.0, 1e-9);
    // Two points span no volume, so the call reports failure, even on a wrapper that already holds
    // a hull.
    EXPECT_FALSE(a.setConvexHull(points.data(), 2));
}
