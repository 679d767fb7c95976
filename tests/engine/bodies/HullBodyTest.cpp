/*
 * Builds hull bodies from small meshes and checks how the stored hull, the mass properties and the
 * world data follow pose, scale, mass centre and a replaced input. The usual order is
 * createHullBody, setMass, then init, which divides the stored hull by the scale and places the
 * body. After a change, updateCollisionData brings the world hull up to date before its vertices
 * are read. The input meshes stay with the tests' own pointers, so a body works on a hull of its
 * own.
 */
#include "engine/bodies/HullBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/bodies/BodyFactory.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A cube of side a and mass m has inertia m * a^2 / 6 about its centre, so side 1 and mass 6 give
// 1 on the diagonal. The identity rotation makes the world tensor equal to the local one.
TEST(HullBodyTest, UnitCubeOfMassSixHasUnitInertia)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    ASSERT_NE(body, nullptr);
    body->setMass(6.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    EXPECT_TRUE(support::nearDiagonal(body->localInertia, MgcVector3(1, 1, 1), 1e-9));
    EXPECT_TRUE(support::nearDiagonal(body->dyn.worldInertia, MgcVector3(1, 1, 1), 1e-9));
}

// Every hull vertex placed at the body's pose is one of the input vertices.
TEST(HullBodyTest, PlacementRoundTripPutsHullVerticesOnInputVertices)
{
    std::unique_ptr<ZYKmesh> input(makeSphereMesh(1.5, 6, 9, MgcVector3(0.4, -0.3, 2.0)));
    for (const auto& pl : support::randomPlacements(20, 11)) {
        std::unique_ptr<HullBody> body(createHullBody(input.get()));
        ASSERT_NE(body, nullptr);
        body->setMass(3.0f);
        body->init(pl.p, pl.R, pl.S);
        body->updateCollisionData();
        const ZYKmesh* hull = body->getWorldMesh();
        // Stops here on a hull without volume, since a solid takes at least four vertices; with no
        // vertices at all the loop below would pass without checking anything.
        ASSERT_GT(hull->numVertices, 3u);
        for (uint32_t i = 0; i < hull->numVertices; ++i)
            EXPECT_LT(support::distanceToNearest(hull->worldVertices[i], input->vertices, input->numVertices), 1e-9);
        EXPECT_TRUE(body->isWorldModified());
        EXPECT_NE(body->bvMesh, nullptr);
        EXPECT_TRUE(body->bvMesh->isConnectEdges());
        EXPECT_TRUE(body->bvMesh->isConnectVertex());
    }
}

// Scale 2 halves the hull's radius from boxHalf to boxHalf / 2, which is then less than the
// unscaled box's half diagonal and becomes halfSize. The bounding radius is back at world size, 2
// * boxHalf / 2 = boxHalf.
TEST(HullBodyTest, HalfSizeIsTheSmallerOfMeshRadiusAndBoxHalfDiagonal)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube(MgcVector3(0, 0, 0), 2.0));
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    const double boxHalf = body->info.extents.Length() / 2.0;
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(2, 2, 2));
    // The hull's radius shrinks with the inverse scale, the box stays unscaled.
    EXPECT_NEAR(body->info.halfSize, boxHalf / 2.0, 1e-12);
    EXPECT_NEAR(body->info.radius, boxHalf, 1e-12);
}

// The new vertices are taken as world positions, so the old scale (1, 2, 1) has to go back to 1 or
// the placed hull would be stretched along y. The new box spans 4 by 2 by 2, a volume of 16.
TEST(HullBodyTest, ModifyBuildsANewHullAndResetsTheScale)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 2, 1));
    std::unique_ptr<ZYKmesh> larger(support::makeBox(MgcVector3(-1, -1, -1), MgcVector3(3, 1, 1)));
    body->modify(larger.get());
    EXPECT_EQ(body->info.scale.x, 1.0);
    EXPECT_EQ(body->info.scale.y, 1.0);
    EXPECT_NEAR(computeMeshVolume(*body->mesh), 16.0, 1e-9);
    // The wrapper must move to the new hull together with mesh; left on the old one it would refer
    // to a mesh the body no longer uses.
    EXPECT_EQ(body->bvMesh->getMesh(), body->mesh);
    // World hull vertices are the given (world-space) vertices.
    body->updateCollisionData();
    for (uint32_t i = 0; i < body->mesh->numVertices; ++i)
        EXPECT_LT(support::distanceToNearest(body->mesh->worldVertices[i], larger->vertices, 8), 1e-9);

    // No hull from two points: the body is left as it was.
    std::unique_ptr<ZYKmesh> two(allocateMesh(2, 1));
    two->vertices[1] = MgcVector3(1, 0, 0);
    ZYKmesh* kept = body->mesh;
    body->modify(two.get());
    EXPECT_EQ(body->mesh, kept);
}

// Moving the mass centre shifts the body's origin; the local hull and box centre must shift the
// other way by the same amount, or the world hull would jump.
TEST(HullBodyTest, SetMassCenterKeepsTheWorldHull)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::rotationAbout(MgcVector3(1, 0, 1), 0.3), MgcVector3(1, 1, 1));
    const MgcVector3 before = body->getWorldMesh()->worldVertices[2];
    body->setMassCenter(MgcVector3(0.2, 0.1, -0.3));
    EXPECT_NEAR((body->getWorldMesh()->worldVertices[2] - before).Length(), 0.0, 1e-12);
    EXPECT_NEAR(body->computeWCenter().Length(), 0.0, 1e-12);
}

// A hull of few vertices (a box) and one of many (a sphere's), through moves,
// turns, a new scale, a moved mass centre and a new hull: after each change
// the world hull is, bit for bit, a fresh placement of a copy of the local
// hull at the body's pose.
TEST(HullBodyTest, WorldHullIsAFreshPlacementAfterEveryChange)
{
    const auto sameBits = [](const MgcVector3& a, const MgcVector3& b) {
        return std::memcmp(&a, &b, sizeof(MgcVector3)) == 0;
    };
    std::unique_ptr<ZYKmesh> box(support::makeBox(MgcVector3(-1, -0.5, -2), MgcVector3(1, 0.5, 2)));
    std::unique_ptr<ZYKmesh> sphere(makeSphereMesh(1.5, 6, 9, MgcVector3(0.4, -0.3, 2.0)));
    std::unique_ptr<ZYKmesh> otherBox(support::makeBox(MgcVector3(3, 3, 3), MgcVector3(4, 5, 6)));
    for (const ZYKmesh* input : {box.get(), sphere.get()}) {
        std::unique_ptr<HullBody> body(createHullBody(input));
        ASSERT_NE(body, nullptr);
        body->setMass(2.0f);
        // The changes run in this order on one body, so each starts from the pose, scale and hull
        // the one before it left; moving an entry changes what the later ones test.
        const struct {
            const char* name;
            std::function<void()> change;
        } changes[] = {
            {"placed at init",
             [&] {
                 body->init(MgcVector3(0.5, 1, -2), support::rotationAbout(MgcVector3(0, 1, 1), 0.4),
                            MgcVector3(1, 1, 1));
             }},
            {"same pose", [] {}},
            {"moved", [&] { body->setPosition(MgcVector3(0.5, 0.9, -2)); }},
            {"moved again", [&] { body->setPosition(MgcVector3(-7, 0.25, 1e-9)); }},
            {"mass centre moved", [&] { body->setMassCenter(MgcVector3(-6.9, 0.3, 0.1)); }},
            {"moved after the mass centre", [&] { body->setPosition(MgcVector3(1, 2, 3)); }},
            {"turned", [&] { body->setOrientation(support::rotationAbout(MgcVector3(1, 0, 0), 1.1)); }},
            {"rescaled", [&] { body->setScale(MgcVector3(1.5, 0.5, 2)); }},
            {"moved at the new scale", [&] { body->setPosition(MgcVector3(1, 2.5, 3)); }},
            {"new hull", [&] { body->modify(otherBox.get()); }},
            {"moved with the new hull", [&] { body->setPosition(MgcVector3(4, 4, 4.5)); }},
        };
        for (const auto& c : changes) {
            c.change();
            body->updateCollisionData();
            const std::string where = std::string(c.name) + (input == box.get() ? " (box)" : " (sphere)");
            // The copy is placed from scratch from the same local hull, so anything
            // updateCollisionData reuses from an earlier placement must not show in the result.
            std::unique_ptr<ZYKmesh> fresh(copyMesh(body->mesh));
            ASSERT_NE(fresh, nullptr) << where;
            meshTransformSRT(fresh.get(), body->dyn.position, body->dyn.rotation, body->info.scale);
            const ZYKmesh& placed = *body->mesh;
            for (uint32_t i = 0; i < placed.numVertices; ++i)
                EXPECT_TRUE(sameBits(placed.worldVertices[i], fresh->worldVertices[i])) << where << " vertex " << i;
            for (uint32_t i = 0; i < placed.numFaces; ++i)
                EXPECT_TRUE(sameBits(placed.worldFaceNormals[i], fresh->worldFaceNormals[i])) << where << " face " << i;
            EXPECT_TRUE(sameBits(placed.worldCenter, fresh->worldCenter)) << where;
            EXPECT_EQ(placed.worldRadius, fresh->worldRadius) << where;
        }
    }
}

// A null input gives a body, not a null pointer, with neither hull nor wrapper. computeInertia and
// init must get past the missing mesh, and the pose is still taken over.
TEST(HullBodyTest, BodyWithoutHullSkipsTheShapeSteps)
{
    std::unique_ptr<HullBody> body(createHullBody(nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mesh, nullptr);
    EXPECT_EQ(body->bvMesh, nullptr);
    body->computeInertia();
    body->init(MgcVector3(0, 1, 0), support::identity(), MgcVector3(1, 1, 1));
    EXPECT_EQ(body->dyn.position.y, 1.0);
}

// The box from (1, 1, 1) to (3, 2, 5) has its mean at (2, 1.5, 3), half sizes (1, 0.5, 2) and
// volume 2 * 1 * 4 = 8. The caller owns the returned hull; a null mesh gives null.
TEST(HullBodyTest, HullOfMeshCentresOnTheVertexMean)
{
    std::unique_ptr<ZYKmesh> box(support::makeBox(MgcVector3(1, 1, 1), MgcVector3(3, 2, 5)));
    std::unique_ptr<ZYKmesh> hull(HullBody::hullOfMesh(box.get()));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->numVertices, 8u);
    EXPECT_NEAR((hull->center - MgcVector3(2, 1.5, 3)).Length(), 0.0, 1e-12);
    EXPECT_NEAR(hull->radius, MgcVector3(1, 0.5, 2).Length(), 1e-12);
    ASSERT_NE(hull->worldVertices, nullptr);
    // The world arrays exist but hold zeros until the hull is first placed.
    EXPECT_EQ(hull->worldVertices[7].SquaredLength(), 0.0);
    EXPECT_NEAR(computeMeshVolume(*hull), 8.0, 1e-9);
    EXPECT_EQ(HullBody::hullOfMesh(nullptr), nullptr);
}
