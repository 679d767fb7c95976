#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CutTestSupport.h"

using namespace cuttest;

namespace {

template <class Mesh>
unsigned capFaceCount(const Mesh& m)
{
    unsigned caps = 0;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        caps += (m.faces[f].flags & kFaceFlagCap) != 0 ? 1 : 0;
    }
    return caps;
}

template <class Mesh>
double capArea(const Mesh& m)
{
    double area = 0;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        if ((m.faces[f].flags & kFaceFlagCap) != 0) {
            area += 0.5 * newell(facePoints(m, f)).Length();
        }
    }
    return area;
}

DFPtr squareTube(double height)
{
    std::vector<MgcVector3> p;
    for (const double z : {0.0, height}) {
        for (const double r : {2.0, 1.0}) {
            p.push_back({-r, -r, z});
            p.push_back({r, -r, z});
            p.push_back({r, r, z});
            p.push_back({-r, r, z});
        }
    }
    FaceList f;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned n = (k + 1) % 4;
        f.push_back({k, n, 8 + n, 8 + k});               // outer side, outward
        f.push_back({4 + n, 4 + k, 12 + k, 12 + n});     // inner side, into the hole
        f.push_back({8 + k, 8 + n, 12 + n, 12 + k});     // top ring piece
        f.push_back({4 + k, 4 + n, n, k});               // bottom ring piece
    }
    return makeDF(p, f);
}

}  // namespace

TEST(ClipperCaps, UnitCubeCutWithCapIsClosedWithVolumeSevenTenths)
{
    DFPtr mesh = makeDF(cubePoints({0, 0, 0}, {1, 1, 1}), cubeFaces());
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0)), kClipCut);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_NEAR(volume(*mesh), 0.7, 1e-9);
    ASSERT_EQ(capFaceCount(*mesh), 1u);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        if ((mesh->faces[f].flags & kFaceFlagCap) == 0) {
            continue;
        }
        EXPECT_EQ(mesh->faces[f].numVertices, 4u);
        EXPECT_EQ(mesh->worldFaceNormals[f].x, -1.0);
        EXPECT_LT(newell(facePoints(*mesh, f)).x, 0.0);  // wound about its normal
        EXPECT_NEAR((mesh->faceNormals[f] - MgcVector3(-1, 0, 0)).Length(), 0.0, 1e-12);
    }
    // Every position back in world units.
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        EXPECT_GE(mesh->worldVertices[i].x, 0.3 - 1e-12);
        EXPECT_LE(mesh->worldVertices[i].x, 1.0 + 1e-12);
    }
}

TEST(ClipperCaps, CubeCutThroughItsMiddleHasOneSquareCapOfEightVertices)
{
    DFPtr mesh = makeDF(cubePoints({0, 0, 0}, {1, 1, 1}), cubeFaces());
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_EQ(capFaceCount(*mesh), 1u);
    EXPECT_NEAR(capArea(*mesh), 1.0, 1e-12);
    EXPECT_NEAR(volume(*mesh), 0.5, 1e-12);
}

TEST(ClipperCaps, RandomConvexSolidsSplitIntoTwoClosedPartsThatKeepTheVolume)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    int checked = 0;
    for (int trial = 0; trial < 150; ++trial) {
        DFPtr source = randomConvexDF(rng, 6 + trial % 50, trial % 2 == 0);
        ASSERT_TRUE(source);
        const double whole = volume(*source);
        const MgcVector3 n = randomUnit(rng);
        const MgcVector3 point = n * offset(rng);
        DFPtr kept(copyDFMesh(source.get()));
        DFPtr other(copyDFMesh(source.get()));
        const int r1 = cutAndUnscaleDF(kept.get(), n, point);
        const int r2 = cutAndUnscaleDF(other.get(), -n, point);
        if (r1 != kClipCut || r2 != kClipCut) {
            continue;
        }
        ++checked;
        const double v1 = volume(*kept);
        const double v2 = volume(*other);
        EXPECT_GT(v1, 0.0);
        EXPECT_GT(v2, 0.0);
        EXPECT_NEAR(v1 + v2, whole, 1e-6 * whole) << trial;
        EXPECT_TRUE(openEdges(*kept).empty()) << trial;
        EXPECT_TRUE(openEdges(*other).empty()) << trial;
    }
    EXPECT_GT(checked, 100);
}

TEST(ClipperCaps, LShapedSectionGetsCapFacesOfAtMostSixteenCornersWithTheAreaOfTheL)
{
    std::vector<MgcVector3> points;
    FaceList faces;
    prism({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 0.0, 1.0, points, faces);
    DFPtr mesh = makeDF(points, faces);
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.4)), kClipCut);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_GE(capFaceCount(*mesh), 2u);
    EXPECT_NEAR(capArea(*mesh), 3.0, 1e-9);
    EXPECT_NEAR(volume(*mesh), 3.0 * 0.6, 1e-9);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        if ((mesh->faces[f].flags & kFaceFlagCap) != 0) {
            EXPECT_LE(mesh->faces[f].numVertices, 16u);
            EXPECT_LT(newell(facePoints(*mesh, f)).z, 0.0);
        }
    }
}

TEST(ClipperCaps, SquareTubeCutAcrossIsClosedWithTheAnalyticVolume)
{
    DFPtr mesh = squareTube(1.0);
    EXPECT_NEAR(volume(*mesh), 12.0, 1e-12);
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_NEAR(capArea(*mesh), 12.0, 1e-9);
    EXPECT_NEAR(volume(*mesh), 12.0 * 0.75, 1e-9);
}

TEST(ClipperCaps, TwoSeparateSolidsCutByOnePlaneGetTwoCaps)
{
    std::vector<MgcVector3> points = cubePoints({0, 0, 0}, {1, 1, 1});
    FaceList faces = cubeFaces();
    const std::vector<MgcVector3> second = cubePoints({3, 0, 0}, {4, 1, 1});
    points.insert(points.end(), second.begin(), second.end());
    for (const auto& face : cubeFaces()) {
        faces.push_back({face[0] + 8, face[1] + 8, face[2] + 8, face[3] + 8});
    }
    DFPtr mesh = makeDF(points, faces);
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_EQ(capFaceCount(*mesh), 2u);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_NEAR(volume(*mesh), 1.0, 1e-9);
}

TEST(ClipperCaps, EngineMeshCutIsClosedAndScaledBack)
{
    MeshPtr mesh = makeZYK(cubePoints({0, 0, 0}, {1, 1, 1}), cubeFaces());
    ASSERT_EQ(cutAndUnscaleZYK(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.25, 0)), kClipCut);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_NEAR(volume(*mesh), 0.75, 1e-9);
}

TEST(ClipperCaps, EngineMeshCapOverThirtyTwoCornersIsFanned)
{
    // A prism over a 40-gon with triangulated ends: the cut across its side
    // faces leaves a 40-corner cap, which a MeshFace cannot hold.
    std::vector<MgcVector3> points;
    FaceList faces;
    const unsigned n = 40;
    for (const double z : {0.0, 1.0}) {
        for (unsigned k = 0; k < n; ++k) {
            const double t = 2.0 * M_PI * k / n;
            points.push_back({std::cos(t), std::sin(t), z});
        }
    }
    points.push_back({0, 0, 0});
    points.push_back({0, 0, 1});
    for (unsigned k = 0; k < n; ++k) {
        const unsigned next = (k + 1) % n;
        faces.push_back({k, next, n + next, n + k});
        faces.push_back({2 * n, next, k});
        faces.push_back({2 * n + 1, n + k, n + next});
    }
    MeshPtr mesh = makeZYK(points, faces);
    const double whole = volume(*mesh);
    ASSERT_EQ(cutAndUnscaleZYK(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_TRUE(openEdges(*mesh).empty());
    EXPECT_EQ(capFaceCount(*mesh), 2u);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        EXPECT_LE(mesh->faces[f].numVertices, 32u);
    }
    EXPECT_NEAR(volume(*mesh), whole * 0.5, 1e-9);
}

TEST(ClipperCaps, CombFaceCutWithCapsFlagStaysValid)
{
    // An open single face: its chords form no closed loop; the cap stage
    // must not invent area.
    DFPtr mesh = makeDF({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 0.2, 0}, {1, 0.2, 0}, {1, 1, 0}, {0, 1, 0}},
                        {{0, 1, 2, 3, 4, 5, 6, 7}});
    ASSERT_EQ(cutAndUnscaleDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0)), kClipCut);
    EXPECT_EQ(capFaceCount(*mesh), 0u);
    EXPECT_EQ(mesh->numFaces, 2u);
}
