#include <gtest/gtest.h>

#include "geometry/cutting/CutDriver.h"
#include "geometry/cutting/ShardTestMeshes.h"
#include "geometry/mesh/MassProperties.h"

using Mgc::MgcVector3;
using namespace shardtest;

TEST(CutDriverEngineMesh, PlaneMissingTheMeshReturnsAtOnce) {
    EngineMeshPtr cube = makeEngine(box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)));
    EXPECT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(-1, 0, 0), false), kCutKeptWhole);
    EXPECT_EQ(cutMeshByPlane(cube.get(), MgcVector3(-1, 0, 0), MgcVector3(-1, 0, 0), true), kCutNothingLeft);
    EXPECT_EQ(cube->numVertices, 8u);
    EXPECT_EQ(cutMeshByPlane(static_cast<ZYKmesh*>(nullptr), MgcVector3(1, 0, 0), MgcVector3(), true),
              kCutNothingLeft);
}

TEST(CutDriverEngineMesh, CutIsClosedInTheMeshUnits) {
    EngineMeshPtr cube = makeEngine(box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)));
    ASSERT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0), false), kCutMade);
    EXPECT_TRUE(isClosed(*cube));
    EXPECT_NEAR(computeMeshVolume(*cube), 0.7, 1e-9);
    for (unsigned f = 0; f < cube->numFaces; ++f) EXPECT_NEAR(cube->faceNormals[f].Length(), 1.0, 1e-12);
}

TEST(CutDriverEngineMesh, GroupsAreCutOneByOne) {
    EngineMeshPtr mesh = makeEngine(join({box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                          box(MgcVector3(3, 0, 0), MgcVector3(4, 1, 1))}));
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.25, 0), true), kCutMade);
    EXPECT_TRUE(isClosed(*mesh));
    EXPECT_NEAR(computeMeshVolume(*mesh), 1.5, 1e-9);
    // Removing one whole group is a cut too.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), true), kCutMade);
    EXPECT_NEAR(computeMeshVolume(*mesh), 0.75, 1e-9);
    EXPECT_NEAR(mesh->worldCenter.x, 3.5, 1e-12);
}
