/*
 * Checks the box that a phantom body fits around its input mesh, and the inertia, size and
 * placement worked out from it. Some tests fill info.extents by hand and call setMass, which needs
 * no mesh; the others go through createPhantomBody and init, which rescales the fitted box and
 * sets the pose.
 */
#include "engine/bodies/PhantomBody.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A solid box has m / 12 * (y^2 + z^2) about x and likewise for the other axes: 12 / 12 gives 4 +
// 9 = 13, 1 + 9 = 10 and 1 + 4 = 5. The extents go in before setMass, which builds the tensors
// from them.
TEST(PhantomBodyTest, BoxOfMassTwelveHasTheBoxInertia)
{
    PhantomBody body;
    body.info.extents = MgcVector3(1, 2, 3);
    body.dyn.rotation = support::identity();
    body.setMass(12.0f);
    EXPECT_TRUE(support::nearDiagonal(body.localInertia, MgcVector3(13, 10, 5), 1e-12));
    EXPECT_TRUE(support::nearDiagonal(body.localInvInertia, MgcVector3(1 / 13.0, 0.1, 0.2), 1e-12));
}

// The centre lies 1 along x from the origin, which adds m * d^2 = 12 about y and z but nothing
// about x: 10 + 12 = 22, 5 + 12 = 17, and 13 stays.
TEST(PhantomBodyTest, OffCentreBoxAddsTheParallelAxisTerms)
{
    PhantomBody body;
    body.info.extents = MgcVector3(1, 2, 3);
    body.info.localCentre = MgcVector3(1, 0, 0);
    body.dyn.rotation = support::identity();
    body.setMass(12.0f);
    EXPECT_TRUE(support::nearDiagonal(body.localInertia, MgcVector3(13, 22, 17), 1e-12));
}

// The box fitted to a box mesh, placed back at p, R, S, gives the input
// corners again.
TEST(PhantomBodyTest, PlacementRoundTripGivesTheInputBoxBack)
{
    // The tilt is baked into the input vertices below, so the fit has to find a box that is not
    // aligned with the axes.
    const MgcMatrix3 tilt = support::rotationAbout(MgcVector3(1, 1, 0), 0.4);
    std::unique_ptr<ZYKmesh> input(support::makeBox(MgcVector3(-0.5, -1, -1.5), MgcVector3(0.5, 1, 1.5)));
    meshTransformSRT(input.get(), MgcVector3(2, 3, 4), tilt, MgcVector3(1, 1, 1));
    for (uint32_t i = 0; i < input->numVertices; ++i)
        input->vertices[i] = input->worldVertices[i];

    for (const auto& pl : support::randomPlacements(20, 7)) {
        std::unique_ptr<PhantomBody> body(createPhantomBody(input.get()));
        ASSERT_NE(body, nullptr);
        body->setMass(2.0f);
        body->init(pl.p, pl.R, pl.S);
        body->updateCollisionData();
        const ZYKmesh* world = body->getWorldMesh();
        ASSERT_EQ(world->numVertices, 8u);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_LT(support::distanceToNearest(world->worldVertices[i], input->vertices, 8), 1e-9);
        EXPECT_EQ(body->info.scale.x, pl.S.x);
        EXPECT_EQ(body->dyn.position.x, pl.p.x);
        EXPECT_TRUE(body->isActive());
    }
}

// The edges are 2, 4 and 6. halfSize is half the longest unscaled edge, 3, and the radius is that
// times the scale, 6; the stored corners shrink to half, from 1 to 0.5 and from 3 to 1.5.
TEST(PhantomBodyTest, InitWithScaleTwoHalvesTheMeshAndDoublesTheRadius)
{
    std::unique_ptr<ZYKmesh> input(support::makeBox(MgcVector3(-1, -2, -3), MgcVector3(1, 2, 3)));
    std::unique_ptr<PhantomBody> body(createPhantomBody(input.get()));
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(2, 2, 2));
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(std::fabs(body->mesh->vertices[i].x), 0.5, 1e-12);
        EXPECT_NEAR(std::fabs(body->mesh->vertices[i].z), 1.5, 1e-12);
    }
    EXPECT_NEAR(body->info.halfSize, 3.0, 1e-12);
    EXPECT_NEAR(body->info.radius, 6.0, 1e-12);
}

// The new box is centred at (1, 0, 0), where the body already is, so the local centre comes out as
// zero. Its edges are 2, hence halfSize 1.
TEST(PhantomBodyTest, ModifyRefitsTheBoxAndKeepsTheScale)
{
    std::unique_ptr<ZYKmesh> input(support::makeCube());
    std::unique_ptr<PhantomBody> body(createPhantomBody(input.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 2));
    std::unique_ptr<ZYKmesh> larger(support::makeBox(MgcVector3(0, -1, -1), MgcVector3(2, 1, 1)));
    body->modify(larger.get());
    EXPECT_EQ(body->info.scale.z, 2.0);
    EXPECT_NEAR(body->info.halfSize, 1.0, 1e-12);
    EXPECT_NEAR(body->info.localCentre.Length(), 0.0, 1e-12);
    body->modify(nullptr);  // nothing happens
    EXPECT_NEAR(body->info.halfSize, 1.0, 1e-12);
}

// The position takes the given world point while the corners and the box centre stay where they
// were, so the local data must shift back by the same offset.
TEST(PhantomBodyTest, SetMassCenterKeepsTheBodyInPlace)
{
    std::unique_ptr<ZYKmesh> input(support::makeCube(MgcVector3(0, 0, 0), 2.0));
    std::unique_ptr<PhantomBody> body(createPhantomBody(input.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::rotationAbout(MgcVector3(0, 0, 1), 0.5), MgcVector3(1, 1, 1));
    const MgcVector3 before = body->getWorldMesh()->worldVertices[0];
    body->setMassCenter(MgcVector3(0.5, 0.25, 0));
    EXPECT_EQ(body->dyn.position.x, 0.5);
    EXPECT_NEAR((body->getWorldMesh()->worldVertices[0] - before).Length(), 0.0, 1e-12);
    EXPECT_NEAR((body->computeWCenter() - MgcVector3(0, 0, 0)).Length(), 0.0, 1e-12);
}

TEST(PhantomBodyTest, BodyWithoutMeshCanStillBeInitialised)
{
    std::unique_ptr<PhantomBody> body(createPhantomBody(nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mesh, nullptr);
    EXPECT_EQ(body->getType(), eHBodyType::PhantomBody);
    body->init(MgcVector3(1, 2, 3), support::identity(), MgcVector3(1, 1, 1));
    EXPECT_EQ(body->dyn.position.y, 2.0);
}

// A box flattened onto a line has a singular tensor: it gets no inverse
// rather than the adjugate, so impulses cannot spin it.
TEST(PhantomBodyTest, SingularInertiaGetsAZeroInverse)
{
    // 12 / 12 * (0, 1, 1) gives the diagonal (0, 1, 1), whose determinant is 0. Its adjugate has
    // the diagonal (1, 0, 0), which would let a torque about x spin the body; the tolerance of 0
    // demands plain zeros.
    PhantomBody body;
    body.info.extents = MgcVector3(1, 0, 0);
    body.dyn.rotation = support::identity();
    body.setMass(12.0f);
    EXPECT_TRUE(support::nearDiagonal(body.localInertia, MgcVector3(0, 1, 1), 1e-12));
    EXPECT_TRUE(support::nearDiagonal(body.localInvInertia, MgcVector3(0, 0, 0), 0.0));
}
