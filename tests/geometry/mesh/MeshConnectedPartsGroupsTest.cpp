/*
 * Splits a mesh into its connected groups, merges groups that lie inside another, and checks the
 * parts by counts, volume and closedness. The order of calls is fixed: a wrapper is initialised
 * with kConnectLabelFaces, the wrapped mesh is split, and the resulting array is merged in place
 * with a count that starts at the number of groups. The last test runs the same steps on a
 * ZYK_DFmesh and compares the two results part by part.
 */
#include <gtest/gtest.h>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {
support::Solid cubeAt(double x, double size = 1.0)
{
    return support::box(MgcVector3(x, 0, 0), MgcVector3(x + size, size, size));
}
}  // namespace

TEST(MeshConnectedPartsGroups, GroupsSplitIntoRenumberedMeshes)
{
    support::MeshPtr mesh = support::meshOf(support::join({cubeAt(0), cubeAt(3)}), support::kPlacedWithUVs);
    BVmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), kConnectLabelFaces));
    ASSERT_EQ(mesh->numMeshGroups, 2);
    ZYKmesh** groups = splitMeshByGroups(&wrapper);
    ASSERT_NE(groups, nullptr);
    for (unsigned g = 0; g < 2; ++g) {
        EXPECT_EQ(groups[g]->numVertices, 8u);
        EXPECT_EQ(groups[g]->numUVs, 8u);
        EXPECT_EQ(groups[g]->numFaces, 6u);
        EXPECT_TRUE(support::isClosed(*groups[g]));
        EXPECT_NEAR(computeMeshVolume(*groups[g]), 1.0, 1e-12);
        // Group g comes from the cube placed at x = 3g, so its first vertex has x = 0 or x = 3:
        // the groups keep the order of the source solids.
        EXPECT_EQ(groups[g]->vertices[0].x, 3.0 * g);
    }
    // The merge lowers this count when groups join, so it has to start at the number of entries in
    // the array.
    std::uint32_t count = 2;
    mergeNestedMeshes(&wrapper, groups, &count);
    EXPECT_EQ(count, 2u);  // side by side: not nested
    // The caller owns both the meshes and the array that holds them, so they are released
    // separately.
    for (unsigned g = 0; g < 2; ++g)
        destroyMesh(&groups[g]);
    delete[] groups;
}

TEST(MeshConnectedPartsGroups, NestedGroupsMergeIntoOne)
{
    support::Solid inner = support::box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2));
    support::MeshPtr mesh = support::meshOf(
        support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(4, 4, 4)), inner}), support::kPlacedWithUVs);
    BVmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), kConnectLabelFaces));
    ZYKmesh** groups = splitMeshByGroups(&wrapper);
    ASSERT_NE(groups, nullptr);
    std::uint32_t count = 2;
    mergeNestedMeshes(&wrapper, groups, &count);
    ASSERT_EQ(count, 1u);
    // The inner cube went into slot 0, which leaves one mesh to destroy below.
    EXPECT_EQ(groups[1], nullptr);
    EXPECT_EQ(groups[0]->numVertices, 16u);
    // Face 6 is the first face of the inner cube. The split lowers its indices by the 8 vertices
    // of the outer cube and the merge adds 8 again, so they equal those in the source mesh.
    EXPECT_EQ(groups[0]->faces[6].vertexIndices[0], mesh->faces[6].vertexIndices[0]);
    destroyMesh(&groups[0]);
    delete[] groups;
}

// Face groups of an engine mesh split and merge exactly as the pieces of the
// cuttable mesh of the same solid: the same parts in the same order, with
// the same renumbered vertices, UVs and corners.
TEST(MeshConnectedPartsGroups, SplitAndNestedMergeMatchTheCuttableMesh)
{
    // The outer cube is second in the list, so the merge must close a gap before the last part:
    // what remains is the cube at 5, the nested pair and the small cube at -3.
    const support::Solid solid =
        support::join({cubeAt(5), support::box(MgcVector3(0, 0, 0), MgcVector3(4, 4, 4)),
                       support::box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2)), cubeAt(-3, 0.5)});
    support::MeshPtr engine = support::meshOf(solid, support::kPlacedWithUVs);
    support::DFMeshPtr cuttable = support::dfMeshOf(solid);
    BVmesh engineWrapper;
    BVDFmesh cuttableWrapper;
    ASSERT_TRUE(engineWrapper.init(engine.get(), kConnectLabelFaces));
    ASSERT_TRUE(cuttableWrapper.init(cuttable.get(), kConnectLabelFaces));
    ASSERT_EQ(engine->numMeshGroups, 4);
    ASSERT_EQ(cuttable->numPieces, 4);

    ZYKmesh** groups = splitMeshByGroups(&engineWrapper);
    ZYK_DFmesh** pieces = splitDFmeshByPieces(&cuttableWrapper);
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(pieces, nullptr);
    std::uint32_t groupCount = 4, pieceCount = 4;
    mergeNestedMeshes(&engineWrapper, groups, &groupCount);
    mergeNestedDFmeshes(&cuttableWrapper, pieces, &pieceCount);
    ASSERT_EQ(groupCount, 3u);  // the inner cube joins its outer cube
    ASSERT_EQ(pieceCount, groupCount);
    for (unsigned p = 0; p < groupCount; ++p) {
        SCOPED_TRACE(p);
        const ZYKmesh& g = *groups[p];
        const ZYK_DFmesh& d = *pieces[p];
        ASSERT_EQ(g.numVertices, d.numVertices);
        ASSERT_EQ(g.numUVs, d.numUVs);
        ASSERT_EQ(g.numFaces, d.numFaces);
        for (unsigned i = 0; i < g.numVertices; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g.worldVertices[i][k], d.worldVertices[i][k]);
        for (unsigned i = 0; i < g.numUVs; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g.uvs[i][k], d.uvs[i][k]);
        for (unsigned f = 0; f < g.numFaces; ++f) {
            ASSERT_EQ(g.faces[f].numVertices, d.faces[f].numVertices);
            for (unsigned k = 0; k < g.faces[f].numVertices; ++k) {
                EXPECT_EQ(g.faces[f].vertexIndices[k], d.faces[f].vertexIndices[k]);
                EXPECT_EQ(g.faces[f].uvIndices[k], d.faces[f].uvIndices[k]);
            }
        }
        EXPECT_TRUE(support::isClosed(g));
        EXPECT_EQ(computeMeshVolume(g), computeMeshVolume(d));
    }
    // Covers the four slots made by the split, not just the three still in use after the merge.
    for (unsigned p = 0; p < 4; ++p) {
        destroyMesh(&groups[p]);
        destroyDFMesh(&pieces[p]);
    }
    delete[] groups;
    delete[] pieces;
}
