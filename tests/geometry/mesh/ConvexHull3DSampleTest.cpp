/*
 * Exercises hullOfVertexSample, which hulls a vertex selection of a mesh under a limit, here 512.
 * Point sets are wrapped in meshes with one placeholder face, hulled, and judged by exact
 * comparison with another hull or by geometric facts such as closedness and the height of points
 * above the faces. The cases run from two vertices, through exactly 512, to 5000, and the last one
 * repeats the work on the cuttable mesh form. Hull corners are looked up among the input points
 * with exact equality, so they must be unaltered copies of vertices.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/mesh/ConvexHull3D.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// A mesh record holding only vertices (one dummy face), as the sampled hull
// reads nothing else.
ZYKmesh* vertexMesh(const std::vector<MgcVector3>& v)
{
    // The face names vertices 0, 1 and 2, so v needs at least three points.
    return support::makeMesh(v, {{0, 1, 2}});
}

// Takes over the mesh it is given and frees it at scope exit, including when a failed ASSERT
// returns early. It must not be copied, since both copies would free the same mesh.
struct Owned {
    ZYKmesh* m;
    explicit Owned(ZYKmesh* mesh) : m(mesh) {}
    ~Owned() { destroyMesh(&m); }
};

// Order counts: the same solid with its corners or faces listed differently compares unequal. Both
// hulls must therefore come from the same points in the same order, and neither pointer may be
// null.
bool sameHull(const ZYKmesh* a, const ZYKmesh* b)
{
    if (a->numVertices != b->numVertices || a->numFaces != b->numFaces)
        return false;
    for (uint32_t i = 0; i < a->numVertices; ++i)
        if (a->vertices[i] != b->vertices[i])
            return false;
    for (uint32_t f = 0; f < a->numFaces; ++f) {
        if (a->faces[f].numVertices != b->faces[f].numVertices)
            return false;
        for (uint32_t k = 0; k < a->faces[f].numVertices; ++k)
            if (a->faces[f].vertexIndices[k] != b->faces[f].vertexIndices[k])
                return false;
    }
    return true;
}

// 200 surface points of a unit sphere spread through 5000 vertices, the
// others inside a ball of radius 0.5: far fewer outside the first sampled
// hull than the second sample can take.
std::vector<MgcVector3> sphereWithInterior()
{
    std::vector<MgcVector3> v = support::randomSpherePoints(4800, 11);
    // The factor follows the index, from 0 up to 0.5 * 96 / 97, about 0.495, so every 97th point
    // lands on the centre.
    for (MgcVector3& p : v)
        p = p * (0.5 * ((&p - v.data()) % 97) / 97.0);
    const std::vector<MgcVector3> surface = support::spherePoints(200);
    // Inserting in ascending order leaves earlier surface points in place: they end at 7, 31, 55
    // and so on to 199 * 24 + 7 = 4783. Few of these are multiples of 19, the first being 247 = 13
    // * 19.
    for (size_t i = 0; i < surface.size(); ++i)
        v.insert(v.begin() + static_cast<long>(i * 24 + 7), surface[i]);
    return v;
}

}  // namespace

TEST(HullOfVertexSample, MeshWithinTheLimitIsHulledWhole)
{
    // Exactly at the limit, which still counts as within it.
    const auto points = support::spherePoints(512);
    Owned mesh(vertexMesh(points));
    Owned sampled(hullOfVertexSample(mesh.m, 512));
    Owned direct(convexHull3D(points.data(), 512));
    ASSERT_NE(sampled.m, nullptr);
    EXPECT_EQ(sampled.m->numVertices, 512u);
    EXPECT_TRUE(sameHull(sampled.m, direct.m));
}

TEST(HullOfVertexSample, EveryVertexOfALargeMeshEndsInsideTheHull)
{
    const auto points = sphereWithInterior();
    ASSERT_EQ(points.size(), 5000u);
    Owned mesh(vertexMesh(points));
    Owned hull(hullOfVertexSample(mesh.m, 512));
    ASSERT_NE(hull.m, nullptr);
    EXPECT_LE(support::worstHeightAbove(hull.m, points), 1e-5);
    EXPECT_TRUE(support::hullFacts(hull.m).closed);
    for (uint32_t i = 0; i < hull.m->numVertices; ++i)
        EXPECT_NE(std::find(points.begin(), points.end(), hull.m->vertices[i]), points.end());
}

TEST(HullOfVertexSample, LargeSurfaceMeshGivesAHullOfItsOwnVertices)
{
    // Every vertex of a 5000-point sphere is extreme, so a hull of at most
    // 512 of them cannot hold them all; its corners are still mesh vertices
    // and it stays closed and convex.
    const auto points = support::spherePoints(5000, 3.0, MgcVector3(10, 0, 0));
    Owned mesh(vertexMesh(points));
    Owned hull(hullOfVertexSample(mesh.m, 512));
    ASSERT_NE(hull.m, nullptr);
    EXPECT_LE(hull.m->numVertices, 512u);
    const auto facts = support::hullFacts(hull.m);
    EXPECT_TRUE(facts.closed);
    EXPECT_EQ(facts.euler, 2);
    // Only the hull's own corners are measured here, which tests convexity; the mesh's other
    // vertices may lie outside.
    std::vector<MgcVector3> corners(hull.m->vertices, hull.m->vertices + hull.m->numVertices);
    EXPECT_LE(support::worstHeightAbove(hull.m, corners), 1e-5);
    for (const MgcVector3& c : corners)
        EXPECT_NE(std::find(points.begin(), points.end(), c), points.end());
}

TEST(HullOfVertexSample, CornersAllInTheFirstSampleGiveTheFirstHull)
{
    // A cube's corners among interior points, placed where the stride-19
    // sample of 256 takes them (5000 / 256 = 19).
    std::vector<MgcVector3> points(5000, MgcVector3(20.5, 20.5, 20.5));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = MgcVector3(20.2 + 0.6 * ((i * 7) % 11) / 11.0, 20.2 + 0.6 * ((i * 5) % 13) / 13.0, 20.5);
    const auto corners = support::cubePoints(MgcVector3(20, 20, 20));
    // Indices 0, 57, 114 up to 399 are all multiples of 19.
    for (size_t c = 0; c < 8; ++c)
        points[c * 19 * 3] = corners[c];
    Owned mesh(vertexMesh(points));
    Owned hull(hullOfVertexSample(mesh.m, 512));
    ASSERT_NE(hull.m, nullptr);
    EXPECT_EQ(hull.m->numVertices, 8u);
    EXPECT_EQ(hull.m->numFaces, 6u);
    EXPECT_NEAR(support::hullFacts(hull.m).volume, 1.0, 1e-9);
}

TEST(HullOfVertexSample, FewerThanThreeVerticesGiveNoHull)
{
    Owned mesh(vertexMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    mesh.m->numVertices = 2;
    EXPECT_EQ(hullOfVertexSample(mesh.m, 512), nullptr);
    // Restores the count the mesh was built with before its owner frees it.
    mesh.m->numVertices = 3;
}

TEST(HullOfVertexSample, CuttableMeshGivesTheSameHull)
{
    const auto points = sphereWithInterior();
    Owned mesh(vertexMesh(points));
    ZYK_DFmesh* df = support::makeDFMesh(points, {{0, 1, 2}}, 0);
    Owned fromMesh(hullOfVertexSample(mesh.m, 512));
    Owned fromDF(hullOfVertexSample(df, 512));
    // Freed before the assertions, which could return early; the hulls are still read afterwards,
    // so they cannot depend on this mesh.
    destroyDFMesh(&df);
    ASSERT_NE(fromMesh.m, nullptr);
    ASSERT_NE(fromDF.m, nullptr);
    EXPECT_TRUE(sameHull(fromMesh.m, fromDF.m));

    // 300 points stay under the limit, covering the unsampled path for both forms.
    const auto small = support::spherePoints(300);
    Owned smallMesh(vertexMesh(small));
    ZYK_DFmesh* smallDF = support::makeDFMesh(small, {{0, 1, 2}}, 0);
    Owned a(hullOfVertexSample(smallMesh.m, 512));
    Owned b(hullOfVertexSample(smallDF, 512));
    destroyDFMesh(&smallDF);
    EXPECT_TRUE(sameHull(a.m, b.m));
}
