/*
 * Checks how a triangle-mesh body takes in a polygon mesh and keeps three things in step: its own
 * triangle mesh, the world-space copy of that mesh and the box tree over its triangles. A typical
 * test builds an input mesh, passes it to createTriMeshBody, sets a mass, places the body with
 * init and then compares vertices or boxes with the input. The input stays owned by the test, so
 * it serves as the reference after the body has made its own mesh from it. The later tests change
 * the body through modify, setMassCenter or the pose setters and check that no stale data
 * survives.
 */
#include "engine/bodies/TriMeshBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/BodyShapePlacement.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/mesh/BoxMesh.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::boxContains;

}  // namespace

TEST(TriMeshBodyTest, TwoQuadsAndAPentagonMakeSevenTriangles)
{
    std::vector<MgcVector3> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},   {0, 1, 0},   {2, 0, 0},  {2, 1, 0},
                                 {3, 0, 0}, {4, 0, 0}, {4.5, 1, 0}, {3.5, 2, 0}, {2.5, 1, 0}};
    // A polygon of n corners gives n - 2 triangles, so the two quads and the pentagon give 2 + 2 +
    // 3 = 7. Triangles keep the order of their polygons, which puts the pentagon's at 4, 5 and 6.
    std::unique_ptr<ZYKmesh> input(support::makeMesh(v, {{0, 1, 2, 3}, {1, 4, 5, 2}, {6, 7, 8, 9, 10}}));
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(input.get()));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->mesh->numFaces, 7u);
    for (uint32_t t = 0; t < 7; ++t) {
        EXPECT_EQ(body->mesh->faces[t].numVertices, 3u);
        EXPECT_EQ(body->mesh->faces[t].numEdges, 3u);
    }
    // The pentagon's fan (P0, Pk+1, Pk+2) with the polygon's normal.
    EXPECT_EQ(body->mesh->faces[6].vertexIndices[0], 6u);
    // The last triangle of the fan has k = 2, so its corners are P0, P3 and P4, the vertices 6, 9
    // and 10.
    EXPECT_EQ(body->mesh->faces[6].vertexIndices[1], 9u);
    EXPECT_EQ(body->mesh->faces[6].vertexIndices[2], 10u);
    EXPECT_EQ(body->mesh->faceNormals[6].z, input->faceNormals[2].z);
    EXPECT_NE(body->mesh, input.get());
    EXPECT_NE(body->treeMesh, nullptr);
}

// Every vertex of the triangle mesh placed at the body's pose is the input
// vertex of the same index; the tree's leaf world boxes hold the placed
// triangles.
TEST(TriMeshBodyTest, PlacementRoundTripGivesEveryInputVertexBack)
{
    // The sphere is off the origin, so the input's world coordinates differ from those in the
    // body's frame and a missed shift would show.
    std::unique_ptr<ZYKmesh> input(makeSphereMesh(2.0, 10, 14, MgcVector3(-1.0, 0.5, 0.25)));
    for (const auto& pl : support::randomPlacements(20, 23)) {
        // init ties a body's mesh to one pose, hence a new body for each placement, while the same
        // input is the reference for all 20.
        std::unique_ptr<TriMeshBody> body(createTriMeshBody(input.get()));
        ASSERT_NE(body, nullptr);
        body->setMass(2.0f);
        body->init(pl.p, pl.R, pl.S);
        // Refreshes the world boxes of the tree, which the leaf loop below reads.
        body->updateCollisionData();
        const ZYKmesh* world = body->getWorldMesh();
        ASSERT_EQ(world->numVertices, input->numVertices);
        // init takes position, rotation and scale out of the vertices and the placement puts them
        // back. The two cancel only up to rounding, so the test allows 1e-9 instead of asking for
        // equality.
        for (uint32_t i = 0; i < world->numVertices; ++i)
            EXPECT_LT((world->worldVertices[i] - input->vertices[i]).Length(), 1e-9) << i;
        ASSERT_NE(body->treeMesh, nullptr);
        ASSERT_NE(body->treeMesh->root, nullptr);
        EXPECT_GT(body->treeMesh->leafCount, 1u);
        // The slots start as null, so collectLeaves has to fill all leafCount of them before the
        // loop dereferences them.
        std::vector<BVTreeNode*> leaves(body->treeMesh->leafCount);
        body->treeMesh->collectLeaves(leaves.data(), body->treeMesh->leafCount);
        for (const BVTreeNode* leaf : leaves)
            for (uint32_t k = 0; k < leaf->itemCount; ++k)
                for (int c = 0; c < 3; ++c)
                    EXPECT_TRUE(boxContains(*leaf->worldBox.getBox(),
                                            world->worldVertices[world->faces[leaf->faces[k]].vertexIndices[c]], 1e-9));
    }
}

TEST(TriMeshBodyTest, ModifyWithTheSameQuadsKeepsTheTriangleCountAndScale)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(cube.get()));
    body->setMass(1.0f);
    // The z scale of 3 differs from the default-looking 1 of the other axes, so a modify that
    // reset the scale would be noticed.
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 3));
    ASSERT_EQ(body->mesh->numFaces, 12u);
    // Six quads again make 12 triangles, the number the body already holds, so this mesh fits. Its
    // edge of 2 gives a half edge of 1.0 where the first cube had 0.5, which is what the 0.99
    // bound on the root box below detects.
    std::unique_ptr<ZYKmesh> moved(support::makeCube(MgcVector3(0, 0, 0), 2.0));
    body->modify(moved.get());
    EXPECT_EQ(body->mesh->numFaces, 12u);
    EXPECT_EQ(body->info.scale.z, 3.0);
    ASSERT_NE(body->bvMesh, nullptr);
    // The tree is refitted through this wrapper, so it must refer to the mesh the body holds now.
    EXPECT_EQ(body->bvMesh->getMesh(), body->mesh);
    ASSERT_NE(body->treeMesh, nullptr);
    // The refitted tree holds the new, larger cube.
    EXPECT_GT(body->treeMesh->root->localBox.getBox()->extents[0], 0.99);
}

TEST(TriMeshBodyTest, ModifyRefusesMoreTrianglesThanTheBodyHolds)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(cube.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    std::unique_ptr<ZYKmesh> sphere(makeSphereMesh(1.0, 6, 8));
    body->modify(sphere.get());
    // A refused mesh must leave both counts as they were: 12 triangles and 8 vertices from the
    // cube. Changing one without the other would let faces index vertices that do not belong to
    // them.
    EXPECT_EQ(body->mesh->numFaces, 12u);
    EXPECT_EQ(body->mesh->numVertices, 8u);
}

TEST(TriMeshBodyTest, EmptyBodyIgnoresInitAndInertia)
{
    // Empty input comes in two forms: no mesh at all, and a mesh that exists with storage for one
    // face but a face count of 0.
    for (ZYKmesh* m : {static_cast<ZYKmesh*>(nullptr), allocateMesh(3, 1)}) {
        if (m)
            m->numFaces = 0;
        std::unique_ptr<TriMeshBody> body(createTriMeshBody(m));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->mesh, nullptr);
        EXPECT_EQ(body->treeMesh, nullptr);
        // With no mesh and no tree, init and computeInertia must return without dereferencing
        // either, and the body stays inactive.
        body->init(MgcVector3(1, 1, 1), support::identity(), MgcVector3(1, 1, 1));
        body->computeInertia();
        EXPECT_FALSE(body->isActive());
        // The body is destroyed after this, at the end of the iteration, so it must not depend on
        // m. For the null case the delete does nothing.
        delete m;
    }
}

TEST(TriMeshBodyTest, SetMassCenterMovesMeshAndTreeTogether)
{
    std::unique_ptr<ZYKmesh> input(makeSphereMesh(1.0, 8, 10));
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(input.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // The body's origin moves to the new mass centre, so local coordinates shift by -0.5 in x
    // while the position makes up for it. World vertices therefore stay put, and the centre of the
    // root's local box goes from 0 to -0.5.
    body->setMassCenter(MgcVector3(0.5, 0, 0));
    for (uint32_t i = 0; i < input->numVertices; ++i)
        EXPECT_LT((body->getWorldMesh()->worldVertices[i] - input->vertices[i]).Length(), 1e-12);
    EXPECT_NEAR(body->treeMesh->root->localBox.getCenter().x, -0.5, 1e-9);
}

TEST(TriMeshBodyTest, ModifyTakesVertexNormalsOnlyFromAMeshThatHasThem)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(cube.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));

    // Without the flag the array is not read.
    std::unique_ptr<ZYKmesh> plain(support::makeCube(MgcVector3(0, 0, 0), 2.0));
    body->modify(plain.get());
    EXPECT_EQ(body->mesh->hasVertexNormals, 0);

    // Outward corner normals of the larger cube.
    std::unique_ptr<ZYKmesh> shaded(support::makeCube(MgcVector3(0, 0, 0), 2.0));
    shaded->vertexNormals = new MgcVector3[shaded->numVertices];
    for (uint32_t i = 0; i < shaded->numVertices; ++i) {
        // The cube is centred on the origin, so a corner's own position, made unit, points
        // outward.
        MgcVector3 n = shaded->vertices[i];
        n.Unitize();
        shaded->vertexNormals[i] = n;
    }
    shaded->hasVertexNormals = 1;
    body->modify(shaded.get());
    ASSERT_EQ(body->mesh->hasVertexNormals, 1);
    ASSERT_NE(body->mesh->vertexNormals, nullptr);
    ASSERT_EQ(body->mesh->numVertices, shaded->numVertices);
    for (uint32_t i = 0; i < body->mesh->numVertices; ++i) {
        // Exact equality is fair here because the body has an identity rotation and unit scale, so
        // the normals need no change on the way in.
        EXPECT_EQ(body->mesh->vertexNormals[i], shaded->vertexNormals[i]) << i;
        EXPECT_NEAR(body->mesh->vertexNormals[i].Length(), 1.0, 1e-12);
    }
    // The copy is the body's own.
    EXPECT_NE(body->mesh->vertexNormals, shaded->vertexNormals);
}

// A triangle-mesh body places its mesh by itself when its collision data is
// updated: a later placement of the body (after a move) must not take over
// what the body's previous placement kept at another rotation. The world
// mesh is, bit for bit, a fresh placement at the body's pose.
TEST(TriMeshBodyTest, WorldMeshAfterTheCollisionDataPlacedItIsAFreshPlacement)
{
    ZYKbox box;
    box.center = MgcVector3(0.0, 0.0, 0.0);
    box.axes = MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Three different half extents keep the turned box from matching the unturned one by symmetry.
    box.extents[0] = 0.5;
    box.extents[1] = 0.7;
    box.extents[2] = 0.9;
    std::unique_ptr<ZYKmesh> input(new ZYKmesh());
    fillBoxMesh(input.get(), box);
    std::unique_ptr<TriMeshBody> body(createTriMeshBody(input.get()));
    ASSERT_NE(body, nullptr);
    body->init(MgcVector3(0.0, 0.0, 0.0), MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), MgcVector3(1.0, 1.0, 1.0));
    body->setPosition(MgcVector3(1.0, 2.0, 3.0));
    body->getWorldMesh();  // placed unturned
    body->setOrientation(Mgc::Quaternion(MgcVector3(0.0, 0.6, 0.8), 0.6));
    body->updateCollisionData();  // placed turned, by the body's own tree update
    // Only the position changes since the last placement, which is when reusing placed data is
    // tempting. Data kept from the unturned placement would now be wrong, and merely adding the
    // shift to old vertices could differ from a full transform in the last bits.
    body->setPosition(MgcVector3(1.5, 2.0, 3.0));
    const ZYKmesh* world = body->getWorldMesh();
    std::unique_ptr<ZYKmesh> fresh(copyMesh(world));
    ASSERT_NE(fresh, nullptr);
    // Recomputes the copy's world arrays from its local ones at the body's current pose, so
    // nothing from earlier placements remains in them.
    meshTransformSRT(fresh.get(), body->getDyn().position, body->getDyn().rotation, body->info.scale);
    const auto sameBits = [](const MgcVector3& a, const MgcVector3& b) {
        // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
        return std::memcmp(&a, &b, sizeof(MgcVector3)) == 0;
    };
    for (uint32_t i = 0; i < world->numVertices; ++i)
        EXPECT_TRUE(sameBits(world->worldVertices[i], fresh->worldVertices[i])) << "vertex " << i;
    for (uint32_t i = 0; i < world->numFaces; ++i)
        EXPECT_TRUE(sameBits(world->worldFaceNormals[i], fresh->worldFaceNormals[i])) << "face " << i;
    EXPECT_TRUE(sameBits(world->worldCenter, fresh->worldCenter));
}
