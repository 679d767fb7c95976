/*
 * Exercises the splitting of large cap polygons into faces of limited size, and the squared
 * distance from a point to a segment. Each splitting test passes corner 0 apart from the rim, so n
 * rim entries describe a polygon of n + 1 corners. The counter starts at zero, and afterwards it
 * bounds the reads of the face array, which the test sizes before the call.
 */
#include "geometry/cutting/CapTriangulation.h"

#include <gtest/gtest.h>

#include "support/CutSupport.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <random>
#include <vector>

using Mgc::MgcVector3;

TEST(CapTriangulation, FortyCornerPolygonSplitsIntoTwentyAndTwentyTwo)
{
    std::vector<uint32_t> rim(39);
    for (uint32_t k = 0; k < 39; ++k) {
        rim[k] = k + 1;
    }
    std::vector<DFmeshFace> faces(4);
    uint32_t count = 0;
    splitLargeFace(0, rim.data(), 39, faces.data(), count, 32);
    ASSERT_EQ(count, 2u);
    // The cut from corner 0 to corner 19 belongs to both faces, so its two ends count twice: 20 +
    // 22 = 40 + 2.
    EXPECT_EQ(faces[0].numVertices, 20u);
    EXPECT_EQ(faces[1].numVertices, 22u);
    EXPECT_EQ(faces[0].vertexIndices[0], 0u);
    EXPECT_EQ(faces[0].vertexIndices[19], 19u);  // c[18]
    EXPECT_EQ(faces[1].vertexIndices[0], 0u);
    EXPECT_EQ(faces[1].vertexIndices[1], 19u);  // shared c[18]
    EXPECT_EQ(faces[1].vertexIndices[21], 39u);
    EXPECT_NE(faces[0].flags & kFaceFlagCap, 0);
    EXPECT_EQ(faces[0].alive, 1);
    EXPECT_EQ(splitLargeFaceCount(39, 32), 2u);
}

TEST(CapTriangulation, FanOfRandomPolygonsCoversTheirAreaWithSmallFaces)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> size(3, 200);
    for (int trial = 0; trial < 200; ++trial) {
        const uint32_t corners = size(rng);
        std::vector<MgcVector3> pts;
        for (uint32_t k = 0; k < corners; ++k) {
            const double t = 2.0 * M_PI * k / corners;
            pts.push_back({std::cos(t), std::sin(t), 0.0});
        }
        std::vector<uint32_t> rim;
        std::vector<uint32_t> rimUVs;
        for (uint32_t k = 1; k < corners; ++k) {
            rim.push_back(k);
            // The offset of 100 ties each UV index to its vertex index, so a split that let the
            // two lists drift apart would show.
            rimUVs.push_back(100 + k);
        }
        const uint32_t expected = splitLargeFaceCount(corners - 1, 32);
        std::vector<MeshFace> faces(expected);
        uint32_t count = 0;
        splitLargeFace(0, 100, rim.data(), rimUVs.data(), corners - 1, faces.data(), count, 32);
        ASSERT_EQ(count, expected);
        double area = 0;
        for (uint32_t f = 0; f < count; ++f) {
            ASSERT_LE(faces[f].numVertices, 31u);
            std::vector<MgcVector3> p;
            for (uint32_t k = 0; k < faces[f].numVertices; ++k) {
                p.push_back(pts[faces[f].vertexIndices[k]]);
                EXPECT_EQ(faces[f].uvIndices[k], 100 + faces[f].vertexIndices[k]);
            }
            // The area is signed: a face wound against the counter-clockwise polygon would
            // subtract from the sum.
            area += 0.5 * support::newellVector(p).z;
        }
        EXPECT_NEAR(area, 0.5 * support::newellVector(pts).z, 1e-12) << corners;
    }
}

TEST(CapTriangulation, EngineFaceLimitIsCappedAtTheRecordSize)
{
    std::vector<uint32_t> rim(40);
    for (uint32_t k = 0; k < 40; ++k) {
        rim[k] = k + 1;
    }
    std::vector<MeshFace> faces(8);
    uint32_t count = 0;
    // All 41 corners would fit a limit of 1000, so getting at least two faces shows that a smaller
    // cap applies.
    splitLargeFace(0, rim.data(), 40, faces.data(), count, 1000);
    ASSERT_GE(count, 2u);
    for (uint32_t f = 0; f < count; ++f) {
        EXPECT_LE(faces[f].numVertices, 32u);
        EXPECT_EQ(faces[f].flags, kFaceFlagCap);
    }
}

TEST(CapTriangulation, PointToSegmentDistance)
{
    // Starts outside 0..1, so the first check on t also proves that the call wrote it.
    double t = -1;
    EXPECT_DOUBLE_EQ(distanceSq_point2seg({3, 1, 0}, {0, 0, 0}, {2, 0, 0}, t), 2.0);
    EXPECT_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(distanceSq_point2seg({-1, 1, 0}, {0, 0, 0}, {2, 0, 0}, t), 2.0);
    EXPECT_EQ(t, 0.0);
    EXPECT_DOUBLE_EQ(distanceSq_point2seg({1, 2, 0}, {0, 0, 0}, {2, 0, 0}, t), 4.0);
    EXPECT_DOUBLE_EQ(t, 0.5);
    // A segment shorter than about 0.0032 is its first end.
    EXPECT_DOUBLE_EQ(distanceSq_point2seg({1, 0, 0}, {0, 0, 0}, {0.003, 0, 0}, t), 1.0);
    // Plain clamping would give t = 1 here and a squared distance of 0.997 * 0.997, about 0.994.
    EXPECT_EQ(t, 0.0);
}
