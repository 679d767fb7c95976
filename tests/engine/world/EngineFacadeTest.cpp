/*
 * Exercises the free functions around one process-wide world: creating and destroying it,
 * releasing bodies, switching constraint coupling, casting rays at a mesh and judging meshes. The
 * tests share the global activeWorld, which createWorld sets and destroyWorld clears when it is
 * handed that same world. The fixture destroys what is left, so a test may end with a world still
 * alive. Ownership is checked through the static counter WorldTestBody::deletions, compared with
 * its value at the start of the test because earlier tests raise it too.
 */
#include <gtest/gtest.h>

#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/mesh/BoxMesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/WorldTestBody.h"

namespace {

// Every test leaves the process without a world.
class EngineFacade : public ::testing::Test {
protected:
    // Also runs after a failed assertion, so ConstraintCouplingNeedsAWorld can rely on finding no
    // world when it starts.
    void TearDown() override { destroyWorld(&activeWorld); }
};

TEST_F(EngineFacade, CreateAndDestroyTheWorld)
{
    PublicWorld* world = createWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(activeWorld, world);
    EXPECT_TRUE(world->reset());
    EXPECT_EQ(world->getNumberOfBodies(), 0);
    destroyWorld(&activeWorld);
    EXPECT_EQ(activeWorld, nullptr);
    destroyWorld(&activeWorld);  // nothing left to destroy
    destroyWorld(nullptr);
    EXPECT_EQ(activeWorld, nullptr);
}

TEST_F(EngineFacade, CreateWorldOverwritesTheActiveWorld)
{
    PublicWorld* first = createWorld();
    // The second call does not free the first world. The local pointer is the one handle left to
    // it, so the test has to destroy it itself.
    PublicWorld* second = createWorld();
    EXPECT_EQ(activeWorld, second);
    destroyWorld(&first);  // not the active one: activeWorld stays
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(activeWorld, second);
}

TEST_F(EngineFacade, ReleasingABodyInTheWorldDeletesItOnce)
{
    createWorld();
    const int before = WorldTestBody::deletions;
    HardBody* body = new WorldTestBody();
    HardBody* sleeper = new WorldTestBody();
    ASSERT_TRUE(activeWorld->addBody(body, 0));
    ASSERT_TRUE(activeWorld->addBody(sleeper, 0));
    // The step below lets the world put the deactivated body to sleep, so the two releases cover a
    // moving body and a sleeping one.
    sleeper->deActivate();
    activeWorld->step(0.01, nullptr);

    releaseBody(&body);
    releaseBody(&sleeper);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(sleeper, nullptr);
    EXPECT_EQ(WorldTestBody::deletions, before + 2);
    EXPECT_EQ(activeWorld->getNumberOfBodies(), 0);
    // If a list still held a released body, stepping, clearing or destroying would reach freed
    // memory or delete it again; the counter must stay at before + 2.
    activeWorld->step(0.01, nullptr);
    activeWorld->clear();
    destroyWorld(&activeWorld);
    EXPECT_EQ(WorldTestBody::deletions, before + 2);
}

TEST_F(EngineFacade, ReleasingABodyWithoutAWorldDeletesItOnce)
{
    const int before = WorldTestBody::deletions;
    HardBody* body = new WorldTestBody();
    releaseBody(&body);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(WorldTestBody::deletions, before + 1);
    releaseBody(&body);  // already null
    releaseBody(nullptr);
    EXPECT_EQ(WorldTestBody::deletions, before + 1);
}

TEST_F(EngineFacade, DestroyingTheWorldDeletesTheBodiesStillInIt)
{
    createWorld();
    const int before = WorldTestBody::deletions;
    activeWorld->addBody(new WorldTestBody(), 0);
    HardBody* kept = new WorldTestBody();
    activeWorld->addBody(kept, 0);
    // Releasing also takes the body out of the world, so destruction finds the other one alone:
    // one deletion here and one there make two.
    releaseBody(&kept);
    destroyWorld(&activeWorld);
    EXPECT_EQ(WorldTestBody::deletions, before + 2);
}

TEST_F(EngineFacade, ConstraintCouplingNeedsAWorld)
{
    // Without a world there is no setting to change or read, so false from
    // isConstraintCouplingEnabled can also mean that no world exists.
    EXPECT_FALSE(enableConstraintCoupling());
    EXPECT_FALSE(disableConstraintCoupling());
    EXPECT_FALSE(isConstraintCouplingEnabled());
    createWorld();
    EXPECT_TRUE(enableConstraintCoupling());
    EXPECT_TRUE(isConstraintCouplingEnabled());
    EXPECT_TRUE(disableConstraintCoupling());
    EXPECT_FALSE(isConstraintCouplingEnabled());
}

TEST_F(EngineFacade, SmallHelpers)
{
    int value = 3;
    int* pointer = &value;
    // The pointee is a local variable, so the helper must null the pointer without freeing
    // anything.
    clearPointer(&pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(value, 3);
    clearPointer<int>(nullptr);
    EXPECT_EQ(engineConstant(), 2.9f);
    EXPECT_GE(getProcessorCount(), 1);
    // A null body is not reported as lacking volume, while a body without a mesh is.
    EXPECT_FALSE(hasNoVolume(nullptr));
}

// Two unit squares facing +z, the first at z = -5 and the second at z = -1,
// and a third facing -z at z = -3.
ZYKmesh* threeSquares()
{
    // Face f uses vertices 4f to 4f + 3, so face 2 refers to 8 to 11. The caller owns the mesh and
    // frees it with destroyMesh.
    ZYKmesh* mesh = allocateMesh(12, 3);
    const double z[3] = {-5.0, -1.0, -3.0};
    for (int f = 0; f < 3; ++f) {
        mesh->vertices[4 * f + 0] = Mgc::MgcVector3(-1.0, -1.0, z[f]);
        mesh->vertices[4 * f + 1] = Mgc::MgcVector3(1.0, -1.0, z[f]);
        mesh->vertices[4 * f + 2] = Mgc::MgcVector3(1.0, 1.0, z[f]);
        mesh->vertices[4 * f + 3] = Mgc::MgcVector3(-1.0, 1.0, z[f]);
        mesh->faces[f].numVertices = 4;
        for (uint32_t k = 0; k < 4; ++k)
            mesh->faces[f].vertexIndices[k] = 4 * f + k;
        // The three squares share one winding, so it is this stored normal that makes face 2 look
        // the other way.
        mesh->faceNormals[f] = Mgc::MgcVector3(0.0, 0.0, f == 2 ? -1.0 : 1.0);
    }
    return mesh;
}

TEST_F(EngineFacade, RayHitsTheFirstFaceInFaceOrderNotTheNearest)
{
    ZYKmesh* mesh = threeSquares();
    Mgc::MgcVector3 point, normal;
    // Looking down -z from z = 0: the square at z = -1 is nearer, but the
    // square at z = -5 comes first.
    ASSERT_TRUE(
        intersectRayMesh(mesh, Mgc::MgcVector3(0.25, 0.5, 0.0), Mgc::MgcVector3(0.0, 0.0, -1.0), point, normal));
    // The squares at -1 and -5 both face the ray, since their +z normals oppose its -z direction.
    // Face 0 is tested first and ends the search at distance 5, although face 1 lies at distance
    // 1.
    EXPECT_NEAR(point.z, -5.0, 1e-12);
    EXPECT_NEAR(point.x, 0.25, 1e-12);
    EXPECT_EQ(normal.z, 1.0);
    // Looking up +z only the square facing -z counts.
    ASSERT_TRUE(
        intersectRayMesh(mesh, Mgc::MgcVector3(0.0, 0.0, -10.0), Mgc::MgcVector3(0.0, 0.0, 1.0), point, normal));
    // Coming from z = -10 the ray crosses z = -5 first, but that normal points along the ray, so
    // the face is passed over. Face 2 at z = -3 is the hit.
    EXPECT_NEAR(point.z, -3.0, 1e-12);
    EXPECT_EQ(normal.z, -1.0);
    // A line that misses every square.
    EXPECT_FALSE(
        intersectRayMesh(mesh, Mgc::MgcVector3(3.0, 0.0, 0.0), Mgc::MgcVector3(0.0, 0.0, -1.0), point, normal));
    EXPECT_FALSE(intersectRayMesh(nullptr, Mgc::MgcVector3(), Mgc::MgcVector3(0.0, 0.0, -1.0), point, normal));
    destroyMesh(&mesh);
}

TEST_F(EngineFacade, NoVolumeForInsideOutOrMissingMeshes)
{
    ZYKbox box;
    box.axes = Mgc::MgcMatrix3::IDENTITY;
    box.extents[0] = 1.0;
    box.extents[1] = 2.0;
    box.extents[2] = 0.5;
    WorldTestBody body;
    EXPECT_TRUE(hasNoVolume(&body));  // no mesh at all
    ZYKmesh* mesh = new ZYKmesh();
    makeBoxMesh(&box, mesh);
    body.mesh = mesh;  // owned by the body from here
    EXPECT_FALSE(hasNoVolume(&body));
    // Mirroring moves the vertices but keeps the index order of the faces, so their winding turns
    // inward and the signed volume becomes negative.
    for (uint32_t i = 0; i < mesh->numVertices; ++i)
        mesh->vertices[i].x = -mesh->vertices[i].x;  // mirrored: inside out
    EXPECT_TRUE(hasNoVolume(&body));
}

TEST_F(EngineFacade, MeshGroupsOfOneAndOfTwoBoxes)
{
    ZYKbox box;
    box.axes = Mgc::MgcMatrix3::IDENTITY;
    box.extents[0] = box.extents[1] = box.extents[2] = 0.5;
    ZYKmesh* one = new ZYKmesh();
    makeBoxMesh(&box, one);
    EXPECT_FALSE(meshHasGroups(one));

    // Two boxes side by side in one mesh: the second's corners follow the first's.
    ZYKmesh* two = allocateMesh(16, 12);
    for (uint32_t i = 0; i < 8; ++i) {
        two->vertices[i] = one->vertices[i];
        two->vertices[i + 8] = one->vertices[i] + Mgc::MgcVector3(3.0, 0.0, 0.0);
    }
    for (uint32_t f = 0; f < 6; ++f) {
        // Both copies name the first box's vertices until 8 is added to the second: index 3
        // becomes 11. Without that, the two sets of faces would share vertices and form one group.
        copyMeshFace(one->faces[f], two->faces[f]);
        copyMeshFace(one->faces[f], two->faces[f + 6]);
        for (uint32_t k = 0; k < two->faces[f + 6].numVertices; ++k)
            two->faces[f + 6].vertexIndices[k] += 8;
        two->faceNormals[f] = two->faceNormals[f + 6] = one->faceNormals[f];
    }
    EXPECT_TRUE(meshHasGroups(two));
    EXPECT_FALSE(meshHasGroups(nullptr));
    destroyMesh(&one);
    destroyMesh(&two);
}

}  // namespace
