#include "geometry/cutting/BVDFmesh.h"

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/MeshPlacement.h"
#include "support/CutSupport.h"
#include "support/TestMeshes.h"
#include <gtest/gtest.h>

using Mgc::MgcVector3;

TEST(BVDFmesh, ConstructionStateAndRepeatableDestroy)
{
    BVDFmesh w;
    EXPECT_EQ(w.ownsMesh, -1);
    EXPECT_EQ(w.mesh, nullptr);
    EXPECT_EQ(w.clipper, nullptr);
    EXPECT_EQ(w.connectFlags, 0u);
    EXPECT_EQ(w.numEdges, 0u);
    EXPECT_EQ(w.numVertexRecords, 0u);
    EXPECT_EQ(w.orientation.GetColumn(0), MgcVector3());
    w.destroy();
    w.destroy();
    EXPECT_FALSE(w.hasOpenEdges());
}

TEST(BVDFmesh, InitWithTheCutRoadsFlagsBuildsEdgeRecordsOnlyForPieces)
{
    ZYK_DFmesh* cube = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    {
        BVDFmesh w;
        ASSERT_TRUE(w.init(cube, 0));
        EXPECT_EQ(w.ownsMesh, 0);
        EXPECT_EQ(w.numVertexRecords, 8u);
        EXPECT_EQ(w.numEdges, 0u);
        ASSERT_TRUE(w.init(cube, 4));
        EXPECT_TRUE(w.connectFlags & 1u);
        EXPECT_FALSE(w.connectFlags & 2u);
        EXPECT_EQ(w.numEdges, 12u);
        EXPECT_EQ(cube->numPieces, 1);
        ASSERT_TRUE(w.init(cube, 0x13));
        EXPECT_NEAR(w.volume, 1.0, 1e-12);
        EXPECT_EQ(w.vertexRecords[5].numFaces, 3u);
        w.destroy();
        EXPECT_EQ(w.numEdges, 0u);
        EXPECT_EQ(w.mesh, cube);
    }
    EXPECT_EQ(cube->numVertices, 8u);  // borrowed: survives the wrapper
    destroyDFMesh(&cube);
}

TEST(BVDFmesh, InitRefusesAVertexIndexOutOfRange)
{
    ZYK_DFmesh* cube = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    cube->faces[4].vertexIndices[3] = 8;
    BVDFmesh w;
    EXPECT_FALSE(w.init(cube, 4));
    EXPECT_EQ(w.mesh, nullptr);
    destroyDFMesh(&cube);
}

// What the wrapper's init found of the corners holds while the mesh keeps
// the face array and the counts init saw, and until the wrapper lets go of
// its working state.
TEST(BVDFmesh, CornersCountAsCheckedOnlyForTheFacesInitSaw)
{
    ZYK_DFmesh* cube = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    BVDFmesh w;
    EXPECT_FALSE(w.cornersChecked());
    ASSERT_TRUE(w.init(cube, 0));
    EXPECT_TRUE(w.cornersChecked());
    --cube->numFaces;
    EXPECT_FALSE(w.cornersChecked());
    ++cube->numFaces;
    EXPECT_TRUE(w.cornersChecked());
    Mgc::MgcVector3* world = cube->worldVertices;
    cube->worldVertices = nullptr;  // a load then finds no vertex to name
    EXPECT_FALSE(w.cornersChecked());
    cube->worldVertices = world;
    w.destroy();
    EXPECT_FALSE(w.cornersChecked());
    ASSERT_TRUE(w.initInRange(cube, 0));
    EXPECT_EQ(w.mesh, cube);
    EXPECT_EQ(w.numVertexRecords, 8u);
    EXPECT_TRUE(w.cornersChecked());
    EXPECT_FALSE(w.initInRange(nullptr, 0));
    EXPECT_EQ(w.mesh, nullptr);
    EXPECT_FALSE(w.cornersChecked());
    // A failed init of the mesh already held forgets the earlier answer.
    ASSERT_TRUE(w.init(cube, 0));
    EXPECT_TRUE(w.cornersChecked());
    cube->faces[2].vertexIndices[1] = 8;
    EXPECT_FALSE(w.init(cube, 0));
    EXPECT_FALSE(w.cornersChecked());
    w.destroy();
    destroyDFMesh(&cube);
}

TEST(BVDFmesh, FacesWithShortEdgeListsAreGrown)
{
    ZYK_DFmesh* cube = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    // A producer that left a face without room for its edges.
    cube->faces[0].reserve(4, 1);
    cube->faces[1].dropArray(cube->faces[1].edges);
    cube->faces[1].edgeCapacity = 0;
    BVDFmesh w;
    ASSERT_TRUE(w.init(cube, 1));
    EXPECT_EQ(w.numEdges, 12u);
    EXPECT_EQ(cube->faces[1].numEdges, 4u);
    EXPECT_GE(cube->faces[1].edgeCapacity, 4u);
    w.destroy();
    destroyDFMesh(&cube);
}

namespace {

// Everything a cut leaves in the mesh, value for value.
void expectSameMesh(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    ASSERT_EQ(a.numVertices, b.numVertices);
    ASSERT_EQ(a.numUVs, b.numUVs);
    ASSERT_EQ(a.numFaces, b.numFaces);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.numUVSets, b.numUVSets);
    EXPECT_EQ(a.worldCenter, b.worldCenter);
    for (std::uint32_t i = 0; i < a.numVertices; ++i) {
        EXPECT_EQ(a.worldVertices[i], b.worldVertices[i]) << "vertex " << i;
        EXPECT_EQ(a.vertices[i], b.vertices[i]) << "vertex " << i;
    }
    const unsigned extra = a.numUVSets > 1 ? a.numUVSets - 1 : 0;
    for (std::uint32_t i = 0; i < a.numUVs; ++i) {
        EXPECT_EQ(a.uvs[i], b.uvs[i]) << "uv " << i;
        for (unsigned s = 0; s < extra; ++s)
            EXPECT_EQ(a.extraUVs[s][i], b.extraUVs[s][i]) << "uv " << i << " of set " << s + 1;
    }
    for (std::uint32_t f = 0; f < a.numFaces; ++f) {
        const DFmeshFace& fa = a.faces[f];
        const DFmeshFace& fb = b.faces[f];
        ASSERT_EQ(fa.numVertices, fb.numVertices) << "face " << f;
        EXPECT_EQ(fa.flags, fb.flags) << "face " << f;
        EXPECT_EQ(fa.pieceId, fb.pieceId) << "face " << f;
        EXPECT_EQ(fa.alive, fb.alive) << "face " << f;
        EXPECT_EQ(fa.numUVSets, fb.numUVSets) << "face " << f;
        for (std::uint32_t k = 0; k < fa.numVertices; ++k) {
            EXPECT_EQ(fa.vertexIndices[k], fb.vertexIndices[k]) << "face " << f;
            EXPECT_EQ(fa.uvIndices[k], fb.uvIndices[k]) << "face " << f;
            for (unsigned s = 0; s + 1 < fa.numUVSets && (fa.flags & kFaceFlagMultiUV) != 0; ++s)
                EXPECT_EQ(fa.extraUVIndices[s][k], fb.extraUVIndices[s][k]) << "face " << f;
        }
        EXPECT_EQ(a.worldFaceNormals[f], b.worldFaceNormals[f]) << "face " << f;
        EXPECT_EQ(a.faceNormals[f], b.faceNormals[f]) << "face " << f;
    }
}

}  // namespace

// The cut driver's Clipper is kept from cut to cut on its thread; cuts of
// meshes large and small, with and without further UV sets, one after the
// other, give what the same cut gives on a thread of its own (a new
// Clipper), also after the kept Clipper is freed midway, and a plane that
// keeps a mesh whole leaves it as it was.
TEST(BVDFmesh, ACutterUsedCutAfterCutCutsAsANewOne)
{
    std::mt19937 rng(11);
    const support::DFMeshPtr large = support::randomConvexDF(rng, 600, true);
    const support::DFMeshPtr middle = support::randomConvexDF(rng, 80, false, 3.0, MgcVector3(5, 0, 0));
    const support::DFMeshPtr cube(support::makeDFMesh(support::unitCube(), 3));
    const support::DFMeshPtr lShape(support::makeDFMesh(support::lPrism(), 2));
    ASSERT_TRUE(large && middle);
    struct Cut {
        const ZYK_DFmesh* source;
        MgcVector3 normal;
        MgcVector3 point;
    };
    const Cut cuts[] = {
        {large.get(), MgcVector3(1, 0.2, 0.1), MgcVector3(0.1, 0, 0)},
        {cube.get(), MgcVector3(0, 1, 1), MgcVector3(0.5, 0.5, 0.6)},
        {large.get(), MgcVector3(-0.3, 1, 0.4), MgcVector3(0, -0.2, 0.1)},
        {lShape.get(), MgcVector3(1, 1, 0), MgcVector3(1.2, 1.2, 0.5)},
        {middle.get(), MgcVector3(0, 0, 1), MgcVector3(5, 0, 0.5)},
        {cube.get(), MgcVector3(1, 0, 0), MgcVector3(-1, 0, 0)},  // keeps the cube whole
        {lShape.get(), MgcVector3(0, -1, 0), MgcVector3(0, 1.5, 0)},
        {large.get(), MgcVector3(0.5, 0.5, -1), MgcVector3(0.2, 0.1, 0)},
        {cube.get(), MgcVector3(1, 2, 3), MgcVector3(0.4, 0.5, 0.5)},
    };
    for (const Cut& c : cuts) {
        if (&c == &cuts[4])
            releaseSpareClipper();  // from here on a new Clipper, kept again
        const support::DFMeshPtr fresh(copyDFMesh(c.source));
        int freshResult = 0;
        std::thread([&] { freshResult = cutMeshByPlane(fresh.get(), c.normal, c.point, false); }).join();
        const support::DFMeshPtr reused(copyDFMesh(c.source));
        const int result = cutMeshByPlane(reused.get(), c.normal, c.point, false);
        ASSERT_EQ(result, freshResult);
        expectSameMesh(*reused, *fresh);
        if (result == kCutKeptWhole)
            expectSameMesh(*reused, *c.source);
    }
}

// A Clipper loaded for a cut that follows at once takes the faces from the
// mesh only when the cut rewrites it: a plane that keeps the mesh whole or
// removes it leaves the mesh's faces, and a cut gives what the Clipper loaded
// the ordinary way gives.
TEST(BVDFmesh, AClipperLoadedForTheCutCutsAsOneLoadedWhole)
{
    struct Plane {
        MgcVector3 normal;
        MgcVector3 point;
    };
    const Plane planes[] = {
        {MgcVector3(0, 0, 1), MgcVector3(0, 0, -2)},     // keeps it whole
        {MgcVector3(0, 0, 1), MgcVector3(0, 0, 2)},      // removes it
        {MgcVector3(1, 1, 0), MgcVector3(1.2, 1.2, 0)},  // cuts it
    };
    for (const Plane& plane : planes) {
        const support::DFMeshPtr source(support::makeDFMesh(support::lPrism(), 2));
        const support::DFMeshPtr ordinary(copyDFMesh(source.get()));
        const support::DFMeshPtr forCut(copyDFMesh(source.get()));
        BVDFmesh a;
        BVDFmesh b;
        ASSERT_TRUE(a.init(ordinary.get(), 0));
        ASSERT_TRUE(b.init(forCut.get(), 0));
        a.initClipper();
        b.initClipperForCut();
        ASSERT_EQ(a.clipper->workingScale, b.clipper->workingScale);
        const double s = a.clipper->workingScale;
        const int ra = a.clipper->clip(ordinary.get(), plane.normal, plane.point * s, kClipFlagCaps);
        const int rb = b.clipper->clip(forCut.get(), plane.normal, plane.point * s, kClipFlagCaps);
        ASSERT_EQ(ra, rb);
        expectSameMesh(*forCut, *ordinary);
        if (rb != kClipCut)
            expectSameMesh(*forCut, *source);
        a.unscaleMesh(ra);
        b.unscaleMesh(rb);
        expectSameMesh(*forCut, *ordinary);
    }
}

// After a cut the local face normals are the world face normals turned by
// the mesh's rotation, whichever step writes them.
TEST(BVDFmeshUnscale, LocalNormalsAfterACutAreTheTurnedWorldNormals)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::triangulated(support::lPrism()), 2, true);
    Mgc::MgcMatrix3 turn;
    turn.FromAxisAngle(MgcVector3(0.3, -0.5, 0.8), 2.2);
    mesh->rotation = turn;
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0.4, -0.2), MgcVector3(0.6, 0.5, 0.5), false), kCutMade);
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
        const MgcVector3 expected = localFaceNormal(mesh->worldFaceNormals[f], mesh->rotation);
        EXPECT_EQ(std::memcmp(&expected, &mesh->faceNormals[f], sizeof(MgcVector3)), 0) << "face " << f;
    }
}
