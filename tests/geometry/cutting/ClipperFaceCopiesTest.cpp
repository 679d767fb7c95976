#include "geometry/cutting/ClipperFaceCopies.h"

#include <gtest/gtest.h>

namespace {

DFmeshFace makeFace(unsigned corners, unsigned sets)
{
    DFmeshFace face;
    face.resize(corners, sets);
    for (unsigned k = 0; k < corners; ++k) {
        face.vertexIndices[k] = 10 + k;
        face.uvIndices[k] = 20 + k;
        face.edges[k] = 30 + k;
        for (unsigned s = 1; s < sets; ++s) {
            face.extraUVIndices[s - 1][k] = 100 * s + k;
        }
    }
    face.numVertices = corners;
    face.numEdges = corners;
    face.flags = static_cast<uint16_t>(face.flags | kFaceFlagCap);
    face.pieceId = 9;
    face.shadingIndex = 4;
    face.alive = 1;
    return face;
}

}  // namespace

TEST(ClipperFaceCopies, ReversedCopyReversesEveryListAndKeepsAttributes)
{
    const DFmeshFace source = makeFace(5, 3);
    DFmeshFace target;
    target.alive = 0;
    copyReversedTo(source, target);
    ASSERT_EQ(target.numVertices, 5u);
    ASSERT_EQ(target.numEdges, 5u);
    for (unsigned k = 0; k < 5; ++k) {
        EXPECT_EQ(target.vertexIndices[k], 14 - k);
        EXPECT_EQ(target.uvIndices[k], 24 - k);
        EXPECT_EQ(target.edges[k], 34 - k);
        EXPECT_EQ(target.extraUVIndices[0][k], 104 - k);
        EXPECT_EQ(target.extraUVIndices[1][k], 204 - k);
    }
    EXPECT_EQ(target.flags, kFaceFlagCap | kFaceFlagMultiUV);
    EXPECT_EQ(target.numUVSets, 3);
    EXPECT_EQ(target.pieceId, 9);
    EXPECT_EQ(target.shadingIndex, 4);
    EXPECT_EQ(target.alive, 0);  // alive is not copied
}

TEST(ClipperFaceCopies, EngineFaceRoundTripMovesGroupAndPieceLabels)
{
    MeshFace mf;
    mf.numVertices = 4;
    mf.numEdges = 4;
    for (unsigned k = 0; k < 4; ++k) {
        mf.vertexIndices[k] = k;
        mf.uvIndices[k] = 7 + k;
        mf.edges[k] = 40 + k;
    }
    mf.flags = kFaceFlagHostCutFace;
    mf.groupId = 12;
    mf.shadingIndex = 2;
    DFmeshFace df;
    copyMeshFaceToDF(mf, df);
    EXPECT_EQ(df.numVertices, 4u);
    EXPECT_EQ(df.indexCapacity, 4u);
    EXPECT_EQ(df.numUVSets, 1);
    EXPECT_EQ(df.pieceId, 12);
    EXPECT_EQ(df.uvIndices[3], 10u);
    MeshFace back;
    copyDFFaceToMeshFace(df, back, true);
    EXPECT_EQ(back.vertexIndices[0], 3u);
    EXPECT_EQ(back.uvIndices[0], 10u);
    EXPECT_EQ(back.edges[0], 43u);
    EXPECT_EQ(back.groupId, 12);
    EXPECT_EQ(back.flags, kFaceFlagHostCutFace);
    MeshFace reversedAgain;
    copyMeshFaceReversed(back, reversedAgain);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(reversedAgain.vertexIndices[k], mf.vertexIndices[k]);
        EXPECT_EQ(reversedAgain.uvIndices[k], mf.uvIndices[k]);
    }
}
