#include "geometry/cutting/BVDFmesh.h"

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

TEST(BVDFmesh, FacesWithShortEdgeListsAreGrown)
{
    ZYK_DFmesh* cube = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    // A producer that left a face without room for its edges.
    cube->faces[0].reserve(4, 1);
    delete[] cube->faces[1].edges;
    cube->faces[1].edges = nullptr;
    cube->faces[1].edgeCapacity = 0;
    BVDFmesh w;
    ASSERT_TRUE(w.init(cube, 1));
    EXPECT_EQ(w.numEdges, 12u);
    EXPECT_EQ(cube->faces[1].numEdges, 4u);
    EXPECT_GE(cube->faces[1].edgeCapacity, 4u);
    w.destroy();
    destroyDFMesh(&cube);
}
