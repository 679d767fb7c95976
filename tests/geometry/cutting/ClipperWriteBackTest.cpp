/*
 * Cuts small fixture meshes by a plane and checks the mesh that the cut writes back: UVs, corner
 * order, normals, face marks and local positions. The side the plane normal points to is kept. Cut
 * positions come back multiplied by a working scale, which the helpers return through their last
 * argument, so the tests divide lengths by s and areas by s * s before comparing. The last test
 * calls the cut directly while one heap allocation after another is made to fail, and compares the
 * mesh with an uncut twin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CutDriver.h"
#include "support/CutSupport.h"
#include "support/DFmeshFields.h"
#include "support/HeapCounter.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(ClipperWriteBack, SplitPointUVsInterpolateAndUnusedUVsAreCompacted)
{
    // The fixture gives every corner the UV (x + s, y) in set s.
    for (const unsigned sets : {1u, 3u}) {
        support::DFMeshPtr mesh = support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, sets);
        double s = 0;
        // Keeps x >= 0.3, so the corners at x = 0 go and two split points at x = 0.3 replace them.
        // The UV count stays at four only if the UVs of the dropped corners are removed.
        ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0), 0, &s), kClipCut);
        ASSERT_EQ(mesh->numFaces, 1u);
        EXPECT_EQ(mesh->numUVs, 4u);  // two kept corners, one UV per split point side used
        const DFmeshFace& face = mesh->faces[0];
        ASSERT_EQ(face.numVertices, 4u);
        for (unsigned k = 0; k < 4; ++k) {
            const MgcVector3 p = mesh->worldVertices[face.vertexIndices[k]] / s;
            ASSERT_LT(face.uvIndices[k], mesh->numUVs);
            const MgcVector3 uv = mesh->uvs[face.uvIndices[k]];
            EXPECT_NEAR(uv.x, p.x, 1e-12);
            EXPECT_NEAR(uv.y, p.y, 1e-12);
            for (unsigned set = 1; set < sets; ++set) {
                // Set 0 lives in uvs and set n in extraUVs[n - 1], each with its own index list
                // per face.
                const MgcVector3 extra = mesh->extraUVs[set - 1][face.extraUVIndices[set - 1][k]];
                EXPECT_NEAR(extra.x, p.x + set, 1e-12);
                EXPECT_NEAR(extra.y, p.y, 1e-12);
            }
        }
    }
}

TEST(ClipperWriteBack, MeshWithoutUVsKeepsNone)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), 0);
    // The plane crosses the four upright sides, so the cut has to make split points with no UVs to
    // interpolate.
    ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5), 0), kClipCut);
    EXPECT_EQ(mesh->numUVs, 0u);
    EXPECT_EQ(mesh->uvs, nullptr);
}

TEST(ClipperWriteBack, SideFaceAgainstItsSourceNormalIsWrittenReversed)
{
    support::DFMeshPtr mesh = support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    // Corner order and stored normal now disagree. The stored normal wins: it must survive the cut
    // unchanged, and the corners must come out clockwise about +z to match it.
    mesh->worldFaceNormals[0] = MgcVector3(0, 0, -1);  // corners run counter-clockwise about +z
    double s = 0;
    ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0), 0, &s), kClipCut);
    ASSERT_EQ(mesh->numFaces, 1u);
    EXPECT_EQ(mesh->worldFaceNormals[0], MgcVector3(0, 0, -1));
    EXPECT_LT(support::newellVector(support::facePoints(*mesh, 0)).z, 0.0);
}

TEST(ClipperWriteBack, PlacedEngineMeshGetsLocalPositionsFromUnscaledWorld)
{
    // Local unit cube placed by scale S, rotation R (30 degrees about z) and
    // translation T: W = R (S * local) + T.
    support::MeshPtr mesh =
        support::meshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), support::kPlacedWithUVs);
    const double a = 0.5235987755982988;
    const Mgc::MgcMatrix3 R(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    const MgcVector3 S(2.0, 1.0, 0.5);
    const MgcVector3 T(5.0, -3.0, 2.0);
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        const MgcVector3 l = mesh->vertices[i];
        mesh->worldVertices[i] = R * MgcVector3(l.x * S.x, l.y * S.y, l.z * S.z) + T;
    }
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        // The scale can be left out here because the box faces are perpendicular to the axes, so
        // stretching along the axes does not tilt their normals.
        mesh->worldFaceNormals[f] = R * mesh->faceNormals[f];
    }
    mesh->rotation = R;
    mesh->scale = S;
    mesh->translation = T;

    double s = 0;
    const MgcVector3 n = R * MgcVector3(1, 0, 0);
    // A world point W is kept when n.Dot(W - T) >= 0.8. That product equals S.x * local.x, and
    // with S.x = 2 the bound on local.x becomes 0.4.
    const MgcVector3 point = R * MgcVector3(0.8, 0, 0) + T;
    ASSERT_EQ(support::cutZYK(mesh.get(), n, point, 0, &s), kClipCut);
    // With s equal to 1 the divisions below would change nothing, and a wrongly scaled position
    // could pass unnoticed.
    ASSERT_GT(s, 1.0);
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        // What the clean-up after a cut does: one division by the scale.
        const MgcVector3 W = mesh->worldVertices[i] / s;
        const MgcVector3 local = mesh->vertices[i] / s;
        const MgcVector3 expected = (W - T) * R;  // R^T (W - T)
        EXPECT_NEAR(local.x, expected.x / S.x, 1e-9);
        EXPECT_NEAR(local.y, expected.y / S.y, 1e-9);
        EXPECT_NEAR(local.z, expected.z / S.z, 1e-9);
        EXPECT_GE(local.x, 0.4 - 1e-9);  // kept: S.x * local.x >= 0.8
    }
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        // Normals are only rotated back: neither s nor S enters, so they need no division.
        EXPECT_NEAR((mesh->faceNormals[f] - mesh->worldFaceNormals[f] * R).Length(), 0.0, 1e-12);
    }
}

TEST(ClipperWriteBack, EngineMeshPolygonOverThirtyTwoCornersIsFanned)
{
    // A regular 32-gon face; cutting off one corner leaves 31 + 2 = 33 corners.
    std::vector<MgcVector3> pts;
    std::vector<unsigned> face;
    for (unsigned k = 0; k < 32; ++k) {
        const double t = 2.0 * M_PI * k / 32.0;
        pts.push_back({std::cos(t), std::sin(t), 0.0});
        face.push_back(k);
    }
    support::MeshPtr mesh = support::meshOf(pts, {face}, support::kPlacedWithUVs);
    mesh->faces[0].flags = kFaceFlagHostCutFace;
    mesh->faces[0].groupId = 3;
    mesh->faces[0].shadingIndex = 5;
    const MgcVector3 n(-1, 0, 0);
    // Neighbouring corners are 11.25 degrees apart, so corner 0 has x = 1 and the next ones x =
    // 0.981. A plane at 0.99 therefore removes corner 0 alone.
    const MgcVector3 point(0.99, 0, 0);
    // The Newell vector is twice the polygon's area long, hence the half. This area comes from
    // clipping the polygon separately from the mesh cut.
    const double expected = 0.5 * support::newellVector(support::clipPolygon(pts, n, point)).Length();
    double s = 0;
    ASSERT_EQ(support::cutZYK(mesh.get(), n, point, 0, &s), kClipCut);
    ASSERT_EQ(mesh->numFaces, 2u);
    double area = 0;
    unsigned corners = 0;
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        const MeshFace& out = mesh->faces[f];
        EXPECT_LE(out.numVertices, 31u);
        EXPECT_EQ(out.alive, 1);
        EXPECT_EQ(out.flags, kFaceFlagHostCutFace);
        EXPECT_EQ(out.groupId, 3);
        EXPECT_EQ(out.shadingIndex, 5);
        EXPECT_NEAR((mesh->worldFaceNormals[f] - MgcVector3(0, 0, 1)).Length(), 0.0, 1e-12);
        const MgcVector3 fan = support::newellVector(support::facePoints(*mesh, f));
        EXPECT_GT(fan.z, 0.0);
        area += 0.5 * fan.Length();
        corners += out.numVertices;
        for (unsigned k = 0; k < out.numVertices; ++k) {
            EXPECT_LT(out.uvIndices[k], mesh->numUVs);
        }
    }
    EXPECT_EQ(corners, 33u + 2u);  // the two halves share the apex and one rim corner
    // Positions carry the factor s, so areas carry its square.
    EXPECT_NEAR(area / (s * s), expected, 1e-9);
}

TEST(ClipperWriteBack, EngineMeshCutKeepsFacesGroupsAndUVs)
{
    support::MeshPtr mesh =
        support::meshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), support::kPlacedWithUVs);
    for (unsigned f = 0; f < 6; ++f) {
        mesh->faces[f].groupId = 300;
    }
    double s = 0;
    ASSERT_EQ(support::cutZYK(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25), 0, &s), kClipCut);
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 5u);
    // The four sides and the top remain, and the cut opening is not capped, so its four rim edges
    // each belong to one face.
    EXPECT_EQ(support::openEdges(*mesh).size(), 4u);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        // 44 is 300 - 256: only the low eight bits of the group set above remain.
        EXPECT_EQ(mesh->faces[f].groupId, 44);
        EXPECT_GT(support::newellVector(support::facePoints(*mesh, f)).Dot(mesh->worldFaceNormals[f]), 0.0);
        for (unsigned k = 0; k < mesh->faces[f].numVertices; ++k) {
            const MgcVector3 p = mesh->worldVertices[mesh->faces[f].vertexIndices[k]] / s;
            const MgcVector3 uv = mesh->uvs[mesh->faces[f].uvIndices[k]];
            EXPECT_NEAR(uv.x, p.x, 1e-12);
            EXPECT_NEAR(uv.y, p.y, 1e-12);
        }
    }
    EXPECT_NEAR(support::totalArea(*mesh) / (s * s), 4 * 0.75 + 1.0, 1e-9);
}

TEST(ClipperWriteBack, FailedAllocationOfAFreshClipperLeavesTheMeshAsItWas)
{
    // A Clipper made for the cut (no room kept from earlier cuts) allocates
    // its write-back scratch during the cut: whichever allocation fails, the
    // mesh is left as it was. The kept half of the two cubes touches itself
    // along an edge, so the pinched-vertex repair runs too.
    bool completed = false;
    int failedCuts = 0;
    for (long k = 1; k < 20000 && !completed; ++k) {
        // Must run in every round, or a clipper kept from the previous round could bring its room
        // along and skip the allocations under test.
        releaseSpareClipper();
        const support::DFMeshPtr mesh = support::dfMeshOf(support::cubesSharingAnEdge(), 1);
        const support::DFMeshPtr twin = support::dfMeshOf(support::cubesSharingAnEdge(), 1);
        bool threw = false;
        // Armed only after both meshes are built, so that k counts allocations from the cut
        // onwards.
        heapcounter::failAllocationNumber(k);
        try {
            cutMeshByPlane(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5), false);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Disarmed before the comparison, so the test's own allocations cannot fail. The result
        // tells whether allocation k was reached at all.
        const bool reached = heapcounter::stopFailing();
        if (threw) {
            ++failedCuts;
            ASSERT_EQ(support::meshFieldDifference(*mesh, *twin), "") << "allocation " << k;
        } else if (!reached) {
            completed = true;  // every allocation of the cut went through
        }
    }
    EXPECT_TRUE(completed);
    // Guards against an empty pass: if no allocation ever failed, the loop would complete at k = 1
    // with no failed cuts.
    EXPECT_GT(failedCuts, 10);
}
