// Every body kind made by the factories falls through the world like any
// free body: after 24 frames of 1/24 s under the world's gravity (0, -10, 0)
// its velocity is -10 and it has dropped 4.904 (positions integrate against
// the velocity at the start of each world step), with its orientation
// unchanged. Crackers are driven by the host, not by the step; the static
// ground stays where it was made.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

TEST(BodyKindsFallTest, EveryKindFallsThroughTheWorldLikeAFreeBody)
{
    // Each body is made from a mesh at its own start, where init places it:
    // the shapes lie apart from each other and far above the ground, so
    // nothing touches during the fall.
    const MgcMatrix3 tilt = support::rotationAbout(MgcVector3(0.3, 1.0, -0.2), 0.7);
    const MgcVector3 start(1.0, 10.0, -2.0);
    auto startOf = [&](size_t i) { return start + MgcVector3(5.0 * double(i), 0.0, 0.0); };
    std::vector<std::unique_ptr<ZYKmesh>> meshes;
    auto placed = [&](ZYKmesh* mesh, size_t i) {
        for (uint32_t v = 0; v < mesh->numVertices; ++v)
            mesh->vertices[v] = mesh->vertices[v] + startOf(i);
        meshes.emplace_back(mesh);
        return mesh;
    };
    PrivateWorld world;  // deletes the bodies it still lists
    std::vector<HardBody*> falling = {
        createPhantomBody(placed(support::makeCube(MgcVector3(0, 0, 0), 0.8), 0)),
        createCapsuleBody(placed(makeSphereMesh(0.5, 8, 12), 1)),
        createHullBody(placed(makeSphereMesh(0.5, 8, 12), 2)),
        createTriMeshBody(placed(support::makeMesh(support::wideLPrism()), 3)),
        createBodyFromMesh(placed(support::makeCube(MgcVector3(0, 0, 0), 0.8), 4)),
        createBodyFromMesh(placed(support::makeMesh(support::wideLPrism()), 5)),
    };
    std::vector<MgcMatrix3> rotations;
    for (size_t i = 0; i < falling.size(); ++i) {
        HardBody* body = falling[i];
        ASSERT_NE(body, nullptr);
        body->setMass(2.5f);
        body->init(startOf(i), tilt, MgcVector3(1, 1, 1));
        rotations.push_back(body->getDyn().rotation);
        ASSERT_TRUE(world.addBody(body, 0));
    }
    const size_t crackerPlace = falling.size();
    ZykCrackerBody* cracker = createCrackerBody(placed(support::makeCube(MgcVector3(0, 0, 0), 0.8), crackerPlace));
    ASSERT_NE(cracker, nullptr);
    cracker->setMass(1.0f);
    cracker->init(startOf(crackerPlace), tilt, MgcVector3(1, 1, 1));
    ASSERT_TRUE(world.addBody(cracker, 0));
    MgcVector3 up(0, 1, 0);
    HullBody* ground = createGroundBody(MgcVector3(0, -0.5, 0), up, 0.5f);
    ASSERT_NE(ground, nullptr);
    ASSERT_TRUE(world.addBody(ground, 0));

    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_TRUE(world.manageCollisions(1.0 / 24.0));
        ASSERT_TRUE(world.step(1.0 / 24.0, nullptr));
    }
    for (size_t i = 0; i < falling.size(); ++i) {
        const RBDynamics& d = falling[i]->getDyn();
        const int kind = static_cast<int>(falling[i]->getType());
        EXPECT_NEAR(d.velocity.y, -10.0, 1e-9) << kind;
        EXPECT_NEAR(d.position.y - start.y, -4.904, 1e-9) << kind;
        EXPECT_EQ(d.position.x, startOf(i).x) << kind;
        EXPECT_EQ(d.position.z, startOf(i).z) << kind;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(d.rotation(r, c), rotations[i](r, c)) << kind;
        // The collision data follow the body down.
        falling[i]->updateCollisionData();
        EXPECT_NEAR(falling[i]->getBbox().center.y, falling[i]->computeWCenter().y, 1e-12) << kind;
    }
    EXPECT_EQ(cracker->getDyn().position.y, start.y);
    EXPECT_EQ(ground->getDyn().position.y, -0.5);
    EXPECT_EQ(ground->getDyn().velocity.y, 0.0);
}
