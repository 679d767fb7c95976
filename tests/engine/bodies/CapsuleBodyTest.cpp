/*
 * Tests capsule bodies from the fitted shape through mass and inertia to the posed capsule. The
 * placement cases build a body from a small mesh with a factory, call setMass, then init, and read
 * the capsule back in body or world space through getCapsule. Degenerate input, such as coincident
 * ends or no mesh, must give zero lengths and axes instead of a failed division.
 */
#include "engine/bodies/CapsuleBody.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

TEST(CapsuleBodyTest, CapsuleOfLengthTwoRadiusOneHasTheCapsuleInertia)
{
    CapsuleBody body;
    // The inertia is read right after setMass with no init call, so the shape, extents and
    // rotation are put in by hand first. The axis lies along z, which makes the x and y moments
    // equal and the z moment the small one.
    setCapsuleFromEnds(&body, MgcVector3(0, 0, -1), MgcVector3(0, 0, 1), 1.0);
    body.info.extents = MgcVector3(2, 2, 4);
    body.dyn.rotation = support::identity();
    body.setMass(1.0f);
    EXPECT_TRUE(support::nearDiagonal(body.localInertia, MgcVector3(13, 13, 2), 1e-12));
}

TEST(CapsuleBodyTest, SetCapsuleFromCoincidentEndsGivesZeroAxisAndLength)
{
    CapsuleBody body;
    setCapsuleFromEnds(&body, MgcVector3(1, 2, 3), MgcVector3(1, 2, 3), 0.5);
    const ZYKcapsule& cap = body.getCapsule(false);
    // No direction exists between equal points, so the axis stays zero instead of being normalised
    // into NaN. Code that uses the axis must not count on unit length.
    EXPECT_EQ(cap.length, 0.0);
    EXPECT_EQ(cap.axis.SquaredLength(), 0.0);
    EXPECT_EQ(cap.radius, 0.5);
    EXPECT_EQ(cap.center.z, 3.0);
    setCapsuleFromEnds(nullptr, MgcVector3(), MgcVector3(), 1.0);  // ignored
}

// The capsule fitted in input space and placed at the body's pose lies where
// the factory fitted it.
TEST(CapsuleBodyTest, PlacementRoundTripGivesTheFittedCapsuleBack)
{
    std::unique_ptr<ZYKmesh> input(support::makeBox(MgcVector3(-0.5, -0.5, -2), MgcVector3(0.5, 0.5, 2)));
    for (const auto& pl : support::randomPlacements(20, 5)) {
        const MgcVector3 S(pl.S.x, pl.S.x, pl.S.x);  // capsules scale by their largest component
        std::unique_ptr<CapsuleBody> body(createCapsuleBody(input.get()));
        ASSERT_NE(body, nullptr);
        // Copied, because init moves the body's record into body coordinates and a reference would
        // follow that change.
        const ZYKcapsule fitted = body->getCapsule(false);
        body->setMass(1.0f);
        body->init(pl.p, pl.R, S);
        const ZYKcapsule& world = body->getCapsule(true);
        EXPECT_LT((world.center - fitted.center).Length(), 1e-9);
        // An axis and its opposite describe the same capsule, so the sign of the dot product is
        // dropped.
        EXPECT_NEAR(std::fabs(world.axis.Dot(fitted.axis)), 1.0, 1e-9);
        EXPECT_NEAR(world.length, fitted.length, 1e-9);
        EXPECT_NEAR(world.radius, fitted.radius, 1e-9);
        EXPECT_EQ(&body->updateWorldCapsule(), &body->worldCapsule);
    }
}

TEST(CapsuleBodyTest, InitWithScaleOneOneTwoKeepsCapsuleSizeAndHalvesTheMeshAlongZ)
{
    std::unique_ptr<ZYKmesh> input(support::makeBox(MgcVector3(-0.5, -0.5, -2), MgcVector3(0.5, 0.5, 2)));
    std::unique_ptr<CapsuleBody> body(createCapsuleBody(input.get()));
    const ZYKcapsule fitted = body->getCapsule(false);
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 2));
    const ZYKcapsule& local = body->getCapsule(false);
    EXPECT_NEAR(local.length, fitted.length, 1e-12);
    EXPECT_NEAR(local.radius, fitted.radius, 1e-12);
    double zMax = 0.0;
    double xMax = 0.0;
    for (uint32_t i = 0; i < body->mesh->numVertices; ++i) {
        zMax = std::max(zMax, std::fabs(body->mesh->vertices[i].z));
        xMax = std::max(xMax, std::fabs(body->mesh->vertices[i].x));
    }
    // The body's mesh follows the capsule, not the input box: it reaches length / 2 + radius along
    // z and radius along x. The scale (1, 1, 2) divides these by 2 and by 1, so just the z reach
    // is halved.
    const double along = fitted.length / 2 + fitted.radius;
    EXPECT_NEAR(zMax, along / 2.0, 1e-9);
    EXPECT_NEAR(xMax, fitted.radius, 1e-9);
}

TEST(CapsuleBodyTest, ModifyWithCoincidentEndsFallsBackToTheIdentityFrame)
{
    std::unique_ptr<ZYKmesh> input(support::makeCube());
    std::unique_ptr<CapsuleBody> body(createCapsuleBody(input.get()));
    body->setMass(1.0f);
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // Six points of an octahedron: the fitted segment is a single point.
    std::vector<MgcVector3> v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::unique_ptr<ZYKmesh> octa(support::makeMesh(v, {{0, 2, 4}}));
    body->modify(octa.get());
    const ZYKcapsule& cap = body->getCapsule(false);
    EXPECT_LT(cap.length, 1e-5);
    EXPECT_EQ(cap.axis.SquaredLength(), 0.0);
    EXPECT_EQ(body->localCapsule.u.SquaredLength(), 0.0);
    // With no segment direction to build a frame from, modify leaves the identity, compared here
    // with zero tolerance.
    EXPECT_TRUE(support::nearDiagonal(body->info.localFrame, MgcVector3(1, 1, 1), 0.0));
    EXPECT_NEAR(body->info.radius, 1.0, 1e-9);
    EXPECT_EQ(body->info.scale.x, 1.0);
}

TEST(CapsuleBodyTest, CrackerIsACapsuleOfKindSix)
{
    std::unique_ptr<ZYKmesh> input(support::makeBox(MgcVector3(-0.5, -0.5, -2), MgcVector3(0.5, 0.5, 2)));
    std::unique_ptr<ZykCrackerBody> cracker(createCrackerBody(input.get()));
    std::unique_ptr<CapsuleBody> capsule(createCapsuleBody(input.get()));
    ASSERT_NE(cracker, nullptr);
    EXPECT_EQ(cracker->getType(), eHBodyType::ZykCrackerBody);
    EXPECT_EQ(capsule->getType(), eHBodyType::CapsuleBody);
    // Both factories get the same mesh, so the fitted length and later the inertia must match
    // exactly, not just within a tolerance.
    EXPECT_EQ(cracker->getCapsule(false).length, capsule->getCapsule(false).length);
    cracker->setMass(1.0f);
    capsule->setMass(1.0f);
    cracker->init(MgcVector3(1, 2, 3), support::identity(), MgcVector3(1, 1, 1));
    capsule->init(MgcVector3(1, 2, 3), support::identity(), MgcVector3(1, 1, 1));
    EXPECT_EQ(cracker->localInertia(2, 2), capsule->localInertia(2, 2));
}

TEST(CapsuleBodyTest, BodyWithoutCapsuleReturnsTheEmptyRecord)
{
    std::unique_ptr<CapsuleBody> body(createCapsuleBody(nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mesh, nullptr);
    EXPECT_EQ(body->getCapsule(true).radius, 0.0);
    // A body without a mesh must still come through init, and its capsule keeps zero size.
    body->init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    EXPECT_EQ(body->getCapsule(false).length, 0.0);
}
