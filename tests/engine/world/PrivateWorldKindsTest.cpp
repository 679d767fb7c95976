#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/world/PrivateWorld.h"
#include "tests/engine/bodies/TestMeshes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Mgc::MgcVector3;

// The factories take the mesh in world space and init moves it into body space.
std::unique_ptr<HullBody> unitCubeHullAt(const MgcVector3& position)
{
    std::unique_ptr<ZYKmesh> cube(testmesh::makeCube(position));
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    body->setMass(1.0f);
    body->init(position, testmesh::identity(), MgcVector3(1, 1, 1));
    body->updateCollisionData();
    return body;
}

TEST(PrivateWorldKinds, BodyDistanceOfTwoHullCubesIsTheSquaredGapBetweenFacingFaces)
{
    PrivateWorld world;
    auto a = unitCubeHullAt(MgcVector3(0, 0, 0));
    auto b = unitCubeHullAt(MgcVector3(1.5, 0, 0));  // facing faces 0.5 apart
    unsigned ids[4] = {0, 0, 0, 0};
    MgcVector3 pa, pb;
    const double d = world.getBodyDistance(a.get(), b.get(), &ids[0], &ids[1], &ids[2], &ids[3], &pa, &pb);
    EXPECT_NEAR(d, 0.25, 1e-12);
    EXPECT_NEAR(pb.x - pa.x, 0.5, 1e-12);
}

TEST(PrivateWorldKinds, BodyDistanceOfOtherKindsIsTheLargestSingleValue)
{
    PrivateWorld world;
    auto a = unitCubeHullAt(MgcVector3(0, 0, 0));
    std::unique_ptr<ZYKmesh> cube(testmesh::makeCube());
    std::unique_ptr<PhantomBody> box(createPhantomBody(cube.get()));
    unsigned ids[4] = {7, 7, 7, 7};
    EXPECT_EQ(world.getBodyDistance(a.get(), box.get(), &ids[0], &ids[1], &ids[2], &ids[3], nullptr, nullptr),
              3.4028234663852886e38);
    EXPECT_EQ(ids[0], 7u);
}

} // namespace
