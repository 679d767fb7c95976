/*
 * Checks a wrapper that adds edge and vertex connectivity to a mesh it either borrows or owns.
 * init and the constructor over a mesh borrow, so the test destroys that mesh itself; copyAprox
 * and createMesh make one that the wrapper owns. Copies of a wrapper borrow its mesh but hold
 * their own connectivity, so the owner has to outlive them.
 */
#include "geometry/bounds/BVmesh.h"

#include "support/TestMeshes.h"
#include <gtest/gtest.h>

using Mgc::MgcVector3;

TEST(BVmesh, DefaultConstructionHoldsNothing)
{
    BVmesh w;
    EXPECT_EQ(w.ownsMesh, -1);
    EXPECT_EQ(w.mesh, nullptr);
    EXPECT_EQ(w.clipper, nullptr);
    EXPECT_EQ(w.numEdges, 0u);
    EXPECT_EQ(w.getNumMeshGroups(), 0);
    EXPECT_EQ(w.getAxis(0), MgcVector3());
}

TEST(BVmesh, InitBorrowsTheMeshAndBuildsWhatTheFlagsAsk)
{
    ZYKmesh* cube = support::makeMesh(support::cubePoints(MgcVector3(2, 0, 0)), support::boxFaces());
    {
        // The inner scope runs the wrapper's destructor while the cube still exists, so the check
        // after it can show that the mesh was left alone.
        BVmesh w;
        ASSERT_TRUE(w.init(cube, 0x17));
        EXPECT_EQ(w.ownsMesh, 0);
        EXPECT_EQ(w.getMesh(), cube);
        EXPECT_TRUE(w.isConnectEdges());
        EXPECT_TRUE(w.isConnectVertex());
        // The cube's faces are quads, which gives 12 edges; splitting them into triangles would
        // add six diagonals.
        EXPECT_EQ(w.numEdges, 12u);
        EXPECT_EQ(w.numVertexRecords, 8u);
        EXPECT_EQ(w.getNumMeshGroups(), 1);
        EXPECT_NEAR(w.getVolumen(), 1.0, 1e-12);
        EXPECT_EQ(w.getConnectVertex(0).numEdges, 3u);
        EXPECT_EQ(w.getConnectEdges(0).face0 != w.getConnectEdges(0).face1, true);
        w.disableConnectEdges();
        EXPECT_FALSE(w.isConnectEdges());
        // Enabling brings the edges back without another init.
        w.enableConnectEdges();
        EXPECT_TRUE(w.isConnectEdges());
        // A null output array is accepted and just the count is returned.
        EXPECT_EQ(w.computeVertexes(nullptr), 8);
        w.destroy();
        EXPECT_EQ(w.numEdges, 0u);
        EXPECT_EQ(w.numVertexRecords, 0u);
        EXPECT_EQ(w.getMesh(), cube);  // destroy keeps the mesh
    }
    // The borrowed mesh survives the wrapper.
    EXPECT_EQ(cube->numVertices, 8u);
    destroyMesh(&cube);
}

TEST(BVmesh, InitRefusesAFaceIndexOutOfRange)
{
    ZYKmesh* cube = support::makeMesh(support::cubePoints(), support::boxFaces());
    // Valid indices are 0 to 7, so 8 is the smallest one that must be refused.
    cube->faces[2].vertexIndices[1] = 8;  // = vertex count
    BVmesh w;
    EXPECT_FALSE(w.init(cube, 3));
    EXPECT_EQ(w.getMesh(), nullptr);
    cube->faces[2].vertexIndices[1] = 1;
    // A refused init leaves the wrapper usable: the same object accepts the mesh once its index is
    // valid.
    EXPECT_TRUE(w.init(cube, 3));
    w.destroy();
    destroyMesh(&cube);
}

TEST(BVmesh, SwitchingToASmallerMeshReleasesTheOldVertexRecords)
{
    ZYKmesh* big = support::makeMesh(support::spherePoints(40), {{0, 1, 2}, {2, 3, 4}});
    ZYKmesh* cube = support::makeMesh(support::cubePoints(), support::boxFaces());
    BVmesh w;
    ASSERT_TRUE(w.init(big, 3));
    // There is one record per vertex, 40 here, though the two faces use only five of them.
    EXPECT_EQ(w.numVertexRecords, 40u);
    ASSERT_TRUE(w.init(cube, 3));  // the sanitizer build checks the release
    EXPECT_EQ(w.numVertexRecords, 8u);
    EXPECT_EQ(w.numEdges, 12u);
    w.destroy();
    destroyMesh(&big);
    destroyMesh(&cube);
}

TEST(BVmesh, CopyAproxOwnsTheHullOfTheMesh)
{
    const auto points = support::spherePoints(300);
    // A single triangle would leave open edges, so the closed result below must take its faces
    // from the hull. Points on a sphere are all hull corners, which is why 300 vertices remain.
    ZYKmesh* source = support::makeMesh(points, {{0, 1, 2}});
    {
        BVmesh w;
        ASSERT_TRUE(w.copyAprox(source, 0x13));
        EXPECT_EQ(w.ownsMesh, 1);
        ASSERT_NE(w.getMesh(), source);
        EXPECT_EQ(w.getMesh()->numVertices, 300u);
        EXPECT_FALSE(w.hasOpenEdges());
        EXPECT_EQ(w.numVertexRecords, 300u);
        for (uint32_t i = 0; i < 300; ++i)
            EXPECT_EQ(w.getMesh()->worldVertices[i], w.getMesh()->vertices[i]);
    }  // the owned hull goes with the wrapper
    destroyMesh(&source);
}

TEST(BVmesh, CopiesShareTheMeshButNotTheBlock)
{
    ZYKmesh* cube = support::makeMesh(support::cubePoints(), support::boxFaces());
    BVmesh a;
    ASSERT_TRUE(a.copyAprox(cube, 3));
    {
        BVmesh b(a);
        EXPECT_EQ(b.getMesh(), a.getMesh());
        EXPECT_EQ(b.ownsMesh, 0);
        // Each wrapper needs its own edge block, since sharing one would have both release it.
        EXPECT_NE(b.edges, a.edges);
        EXPECT_EQ(b.numEdges, a.numEdges);
        EXPECT_EQ(b.getConnectEdges(3).vertex0, a.getConnectEdges(3).vertex0);
        BVmesh c;
        c = b;
        EXPECT_EQ(c.numVertexRecords, a.numVertexRecords);
    }
    EXPECT_EQ(a.getMesh()->numVertices, 8u);  // still alive after the copies went
    destroyMesh(&cube);
}

TEST(BVmesh, PlacementAndCentreGoToTheMesh)
{
    ZYKmesh* cube = support::makeMesh(support::cubePoints(), support::boxFaces());
    BVmesh w(cube);
    EXPECT_EQ(w.ownsMesh, 0);
    EXPECT_EQ(w.numEdges, 0u);  // construction over a mesh builds nothing
    Mgc::MgcMatrix3 identity;
    identity.SetIdentity();
    w.transformSRT(MgcVector3(1, 2, 3), identity, MgcVector3(1, 1, 1));
    // Corner 7 sits at (1, 1, 1), and the translation (1, 2, 3) takes it to (2, 3, 4).
    EXPECT_EQ(cube->worldVertices[7], MgcVector3(2, 3, 4));
    w.setCenter(MgcVector3(9, 9, 9));
    EXPECT_EQ(w.getCenter(), MgcVector3(9, 9, 9));
    w.translate(MgcVector3(1, 0, 0));
    // The mesh's own center is separate from the centre set above: it reads (1, 0, 0), not (10, 9,
    // 9).
    EXPECT_EQ(cube->center, MgcVector3(1, 0, 0));
    const Mgc::MgcMatrix3 m(0, 1, 0, 1, 0, 0, 0, 0, 1);
    w.setOrientation(m);
    // The matrix equals its transpose, so this check does not tell rows from columns.
    EXPECT_EQ(w.getAxis(0), MgcVector3(0, 1, 0));
    destroyMesh(&cube);
}

TEST(BVmesh, CreateAndDeleteMesh)
{
    BVmesh w;
    ASSERT_TRUE(w.createMesh());
    EXPECT_EQ(w.ownsMesh, 1);
    ASSERT_NE(w.getMesh(), nullptr);
    w.deleteMesh();
    // The pointer must be cleared along with the mesh, or the destructor of this owning wrapper
    // would free it again.
    EXPECT_EQ(w.getMesh(), nullptr);
}
