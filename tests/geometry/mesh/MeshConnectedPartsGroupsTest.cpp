#include <gtest/gtest.h>

#include "engine/collision/BVmesh.h"
#include "geometry/cutting/ShardTestMeshes.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshConnectedParts.h"

using Mgc::MgcVector3;
using namespace shardtest;

namespace {
Solid cubeAt(double x, double size = 1.0) {
    return box(MgcVector3(x, 0, 0), MgcVector3(x + size, size, size));
}
}  // namespace

TEST(MeshConnectedPartsGroups, GroupsSplitIntoRenumberedMeshes) {
    EngineMeshPtr mesh = makeEngine(join({cubeAt(0), cubeAt(3)}));
    BVmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), kConnectLabelFaces));
    ASSERT_EQ(mesh->numMeshGroups, 2);
    ZYKmesh** groups = splitMeshByGroups(&wrapper);
    ASSERT_NE(groups, nullptr);
    for (unsigned g = 0; g < 2; ++g) {
        EXPECT_EQ(groups[g]->numVertices, 8u);
        EXPECT_EQ(groups[g]->numUVs, 8u);
        EXPECT_EQ(groups[g]->numFaces, 6u);
        EXPECT_TRUE(isClosed(*groups[g]));
        EXPECT_NEAR(computeMeshVolume(*groups[g]), 1.0, 1e-12);
        EXPECT_EQ(groups[g]->vertices[0].x, 3.0 * g);
    }
    std::uint32_t count = 2;
    mergeNestedMeshes(&wrapper, groups, &count);
    EXPECT_EQ(count, 2u);  // side by side: not nested
    for (unsigned g = 0; g < 2; ++g) destroyMesh(&groups[g]);
    delete[] groups;
}

TEST(MeshConnectedPartsGroups, NestedGroupsMergeIntoOne) {
    Solid inner = box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2));
    EngineMeshPtr mesh = makeEngine(join({box(MgcVector3(0, 0, 0), MgcVector3(4, 4, 4)), inner}));
    BVmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), kConnectLabelFaces));
    ZYKmesh** groups = splitMeshByGroups(&wrapper);
    ASSERT_NE(groups, nullptr);
    std::uint32_t count = 2;
    mergeNestedMeshes(&wrapper, groups, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(groups[1], nullptr);
    EXPECT_EQ(groups[0]->numVertices, 16u);
    EXPECT_EQ(groups[0]->faces[6].vertexIndices[0], mesh->faces[6].vertexIndices[0]);
    destroyMesh(&groups[0]);
    delete[] groups;
}
