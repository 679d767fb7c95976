#include "geometry/cutting/Clipper.h"

#include <gtest/gtest.h>

#include "geometry/cutting/BVDFmesh.h"

#include "support/CutSupport.h"
#include "support/DFmeshFields.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using Mgc::MgcVector3;

namespace {

const MgcVector3 kPlusX(1, 0, 0);

// The cube cut by x = 0.3 keeping x > 0.3, without caps.
struct CubeCut {
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    double scale = 0.0;
    int result = support::cutDF(mesh.get(), kPlusX, MgcVector3(0.3, 0, 0), 0, &scale);
};

}  // namespace

TEST(ClipperSetUp, WorkingScaleBringsFirstHalfExtentTo80)
{
    struct Case {
        double half;
        double scale;
    };
    // A unit cube has half extent 0.5: x = 0.05, scale 8 / 0.05 = 160.
    const Case cases[] = {{0.5, 8.0 / (0.5 / 10.0)}, {100.0, 1.0}, {0.00005, 1.0}, {80.0, 1.0}};
    for (const Case& c : cases) {
        support::DFMeshPtr mesh = support::dfMeshOf(
            support::boxPoints({-c.half, -c.half, -c.half}, {c.half, c.half, c.half}), support::boxFaces());
        BVDFmesh wrapper;
        ASSERT_TRUE(wrapper.init(mesh.get(), 0));
        wrapper.initClipper();
        ASSERT_NE(wrapper.clipper, nullptr);
        EXPECT_DOUBLE_EQ(wrapper.clipper->workingScale, c.scale) << "half extent " << c.half;
        EXPECT_EQ(wrapper.clipper->numVertices, 8u);
        EXPECT_EQ(wrapper.clipper->numFaces, 6u);
        EXPECT_EQ(wrapper.clipper->firstCapFace, 6u);
        EXPECT_EQ(wrapper.clipper->vertices[6], mesh->worldVertices[6] * c.scale);
    }
}

TEST(ClipperSetUp, ClipperKeptFromALargerCutCutsLikeAFreshOne)
{
    // The thread's spare Clipper serves the next cut and keeps its working
    // arrays: after a cut of a finer mesh (more split points, positions and
    // distances left past the next load's vertices), a coarser mesh must be
    // cut exactly as a fresh Clipper cuts it, with and without caps.
    struct Case {
        int fineLevels;
        int coarseLevels;
        MgcVector3 normal;
        double offset;
        int flags;
    };
    const Case cases[] = {
        {3, 1, MgcVector3(1, 0, 0), 0.1, kClipFlagCaps},
        {3, 2, MgcVector3(0.3, -0.8, 0.5), -0.2, kClipFlagCaps},
        {2, 1, MgcVector3(0, 0.6, 0.8), 0.35, 0},
        {2, 0, MgcVector3(-0.7, 0.2, 0.1), 0.0, kClipFlagCaps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fineLevels << " " << c.coarseLevels << " " << c.flags);
        const MgcVector3 n = Mgc::Unitized(c.normal);
        const support::Solid coarse = support::icosphere(c.coarseLevels, 1.0, MgcVector3());
        releaseSpareClipper();
        support::DFMeshPtr fresh = support::dfMeshOf(coarse);
        const int freshResult = support::cutDF(fresh.get(), n, n * c.offset, c.flags);
        support::DFMeshPtr fine = support::dfMeshOf(support::icosphere(c.fineLevels, 1.0, MgcVector3()));
        ASSERT_GE(support::cutDF(fine.get(), -n, n * -c.offset, c.flags), 0);
        support::DFMeshPtr reused = support::dfMeshOf(coarse);
        EXPECT_EQ(support::cutDF(reused.get(), n, n * c.offset, c.flags), freshResult);
        EXPECT_EQ(support::meshFieldDifference(*reused, *fresh), "");
    }
    releaseSpareClipper();
}

// After a cut that takes its faces from the mesh (some handed over to the
// result, some left untaken below the plane, some re-formed) and a recycle,
// every working face record is as constructed again: the next load relies
// on it, whichever way the cut left each record.
TEST(ClipperSetUp, RecycledClipperHoldsConstructedFaceRecords)
{
    struct Case {
        MgcVector3 normal;
        double offset;
    };
    const Case cases[] = {{MgcVector3(1, 0, 0), 0.1}, {MgcVector3(0.3, -0.8, 0.5), -0.4}, {MgcVector3(0, 0, 1), 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.x << " " << c.normal.y << " " << c.normal.z << " " << c.offset);
        support::DFMeshPtr mesh = support::dfMeshOf(support::icosphere(2, 1.0, MgcVector3()));
        BVDFmesh wrapper;
        ASSERT_TRUE(wrapper.init(mesh.get(), 0));
        Clipper clipper;
        clipper.initFromMeshForCut(&wrapper);
        const MgcVector3 n = Mgc::Unitized(c.normal);
        ASSERT_EQ(clipper.clip(mesh.get(), n, n * (c.offset * clipper.workingScale), kClipFlagCaps), kClipCut);
        ASSERT_GT(mesh->numFaces, 0u);
        clipper.recycle();
        ASSERT_FALSE(clipper.faces.empty());
        for (std::size_t f = 0; f < clipper.faces.size(); ++f) {
            const DFmeshFace& face = clipper.faces[f];
            SCOPED_TRACE(testing::Message() << "face " << f);
            EXPECT_EQ(face.numVertices, 0u);
            EXPECT_EQ(face.indexCapacity, 0u);
            EXPECT_EQ(face.numEdges, 0u);
            EXPECT_EQ(face.edgeCapacity, 0u);
            EXPECT_EQ(face.vertexIndices, nullptr);
            EXPECT_EQ(face.uvIndices, nullptr);
            EXPECT_EQ(face.edges, nullptr);
            EXPECT_FALSE(holdsExtraUVArrays(face));
            EXPECT_EQ(face.normal, MgcVector3(0, 0, 0));
            EXPECT_EQ(face.alive, 0);
            EXPECT_EQ(face.flags, 0);
            EXPECT_EQ(face.pieceId, 0);
            EXPECT_EQ(face.shadingIndex, 0);
            EXPECT_EQ(face.numUVSets, 0);
        }
    }
}

TEST(ClipperSetUp, UnitCubeScaleIs160AndFacesCarryWorldNormals)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    mesh->faces[2].alive = 0;
    BVDFmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), 0));
    wrapper.initClipper();
    const Clipper& c = *wrapper.clipper;
    EXPECT_DOUBLE_EQ(c.workingScale, 160.0);
    EXPECT_EQ(mesh->faces[2].alive, 1);  // load marks every source face alive
    for (unsigned f = 0; f < 6; ++f) {
        EXPECT_EQ(c.faces[f].normal, mesh->worldFaceNormals[f]);
        EXPECT_EQ(c.faces[f].alive, 1);
        EXPECT_EQ(c.faces[f].numVertices, 4u);
    }
    EXPECT_EQ(c.numUVs, 8u);
}

TEST(ClipperSetUp, NullOwnerLeavesClipperEmptyAndRefusesCuts)
{
    Clipper c;
    c.initFromMesh(static_cast<BVDFmesh*>(nullptr));
    EXPECT_EQ(c.numVertices, 0u);
    EXPECT_EQ(c.workingScale, 1.0);
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    EXPECT_EQ(c.clip(mesh.get(), kPlusX, MgcVector3(0.5, 0, 0), 0), kClipRefused);
    EXPECT_EQ(mesh->numFaces, 6u);
}

TEST(ClipperSetUp, SpentOrForeignClipperRefusesCut)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    support::DFMeshPtr other = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    BVDFmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), 0));
    wrapper.initClipper();
    Clipper& c = *wrapper.clipper;
    EXPECT_EQ(c.clip(other.get(), kPlusX, MgcVector3(80, 0, 0), 0), kClipRefused);
    EXPECT_EQ(c.clip(mesh.get(), kPlusX, MgcVector3(80, 0, 0), 0), kClipCut);
    EXPECT_EQ(c.clip(mesh.get(), kPlusX, MgcVector3(100, 0, 0), 0), kClipRefused);
}

TEST(ClipperClassify, PlaneResultsAndTolerance)
{
    // Unit cube scale 160: working positions 0 .. 160.
    struct Case {
        MgcVector3 normal;
        double planeX;  // working units
        int expected;
    };
    const Case cases[] = {
        {kPlusX, -1.0, kClipKeptWhole},           {kPlusX, 161.0, kClipRemoved},  {kPlusX, 80.0, kClipCut},
        {kPlusX, 0.000009, kClipKeptWhole},  // x = 0 face within 1e-5: on the plane
        {kPlusX, 160.0 - 0.000009, kClipRemoved}, {kPlusX * 2.0, 80.0, kClipCut},  // length 2 is unitized
        {-kPlusX, 160.0, kClipKeptWhole},         {-kPlusX, 0.0, kClipRemoved},
    };
    for (const Case& c : cases) {
        support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
        BVDFmesh wrapper;
        ASSERT_TRUE(wrapper.init(mesh.get(), 0));
        wrapper.initClipper();
        EXPECT_EQ(wrapper.clipper->clip(mesh.get(), c.normal, MgcVector3(c.planeX, 0, 0), 0), c.expected) << c.planeX;
    }
}

TEST(ClipperClassify, DistancesWithinToleranceAreStoredAsZero)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    BVDFmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), 0));
    wrapper.initClipper();
    Clipper& c = *wrapper.clipper;
    EXPECT_EQ(c.classifyVertices(mesh.get(), kPlusX, MgcVector3(-0.000009, 0, 0)), kClipKeptWhole);
    EXPECT_EQ(c.distances[0], 0.0);
    EXPECT_EQ(c.classifyVertices(mesh.get(), kPlusX, MgcVector3(-0.00001, 0, 0)), kClipKeptWhole);
    EXPECT_DOUBLE_EQ(c.distances[0], 0.00001);
    // A normal of squared length 1.000005 is used as it is.
    const MgcVector3 longish(std::sqrt(1.000005), 0, 0);
    EXPECT_EQ(c.clip(mesh.get(), longish, MgcVector3(80, 0, 0), 0), kClipCut);
    EXPECT_DOUBLE_EQ(mesh->worldVertices[0].x, 160.0);
}

TEST(ClipperCut, WholeOrNothingLeavesMeshByteIdentical)
{
    for (const double planeX : {-0.5, 1.5}) {
        support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
        support::DFMeshPtr before(copyDFMesh(mesh.get()));
        const int r = support::cutDF(mesh.get(), kPlusX, MgcVector3(planeX, 0, 0), kClipFlagCaps);
        EXPECT_EQ(r, planeX < 0 ? kClipKeptWhole : kClipRemoved);
        ASSERT_EQ(mesh->numVertices, before->numVertices);
        ASSERT_EQ(mesh->numFaces, before->numFaces);
        EXPECT_EQ(0, std::memcmp(mesh->worldVertices, before->worldVertices, 8 * sizeof(MgcVector3)));
        EXPECT_EQ(0, std::memcmp(mesh->vertices, before->vertices, 8 * sizeof(MgcVector3)));
        EXPECT_EQ(0, std::memcmp(mesh->uvs, before->uvs, 8 * sizeof(MgcVector3)));
        for (unsigned f = 0; f < 6; ++f) {
            EXPECT_EQ(0, std::memcmp(mesh->faces[f].vertexIndices, before->faces[f].vertexIndices, 16));
            EXPECT_EQ(mesh->faces[f].flags, before->faces[f].flags);
            EXPECT_EQ(mesh->worldFaceNormals[f], before->worldFaceNormals[f]);
        }
    }
}

TEST(ClipperCut, UnitCubeWithoutCapsKeepsFiveFacesAndOneOpenSquare)
{
    CubeCut cut;
    ASSERT_EQ(cut.result, kClipCut);
    const ZYK_DFmesh& m = *cut.mesh;
    EXPECT_EQ(m.numVertices, 8u);
    EXPECT_EQ(m.numFaces, 5u);
    for (unsigned i = 0; i < m.numVertices; ++i) {
        EXPECT_GE(m.worldVertices[i].x, 0.3 * cut.scale - 1e-9);
    }
    // One open loop of four edges, all in the plane x = 0.3.
    const auto open = support::openEdges(m);
    ASSERT_EQ(open.size(), 4u);
    std::set<unsigned> loopVertices;
    for (const auto& [a, b] : open) {
        EXPECT_NEAR(m.worldVertices[a].x, 0.3 * cut.scale, 1e-9);
        EXPECT_NEAR(m.worldVertices[b].x, 0.3 * cut.scale, 1e-9);
        loopVertices.insert(a);
    }
    EXPECT_EQ(loopVertices.size(), 4u);
    // Faces keep the world normals of their source faces and wind with them.
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const MgcVector3 n = m.worldFaceNormals[f];
        EXPECT_NEAR(n.Length(), 1.0, 1e-12);
        EXPECT_GT(support::newellVector(support::facePoints(m, f)).Dot(n), 0.0);
        EXPECT_EQ(m.faces[f].flags & kFaceFlagCrossing, 0);
        EXPECT_EQ(m.faceNormals[f], n);  // identity placement
    }
    // Kept part of the surface: 0.7 x 4 sides + the x = 1 face.
    EXPECT_NEAR(support::totalArea(m) / (cut.scale * cut.scale), 4 * 0.7 + 1.0, 1e-9);
}

TEST(ClipperCut, FaceArrivingWithTheCrossingBitIsKeptWhenItLiesAbove)
{
    // Every face of the cube arrives with the crossing bit set (a stale mark
    // from elsewhere): the cut at x = 0.3 still keeps the x = 1 face whole,
    // re-forms only the four sides and clears the bit on what it writes.
    // Both mesh kinds; cases with caps and without.
    for (const int flags : {0, kClipFlagCaps}) {
        support::DFMeshPtr df = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
        support::MeshPtr zyk =
            support::meshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), support::kPlacedWithUVs);
        for (unsigned f = 0; f < 6; ++f) {
            df->faces[f].flags = static_cast<std::uint16_t>(df->faces[f].flags | kFaceFlagCrossing);
            zyk->faces[f].flags = static_cast<std::uint16_t>(zyk->faces[f].flags | kFaceFlagCrossing);
        }
        double dfScale = 0.0;
        double zykScale = 0.0;
        ASSERT_EQ(support::cutDF(df.get(), kPlusX, MgcVector3(0.3, 0, 0), flags, &dfScale), kClipCut);
        ASSERT_EQ(support::cutZYK(zyk.get(), kPlusX, MgcVector3(0.3, 0, 0), flags, &zykScale), kClipCut);
        const unsigned expected = flags != 0 ? 6u : 5u;  // the cap closes the cut
        ASSERT_EQ(df->numFaces, expected) << flags;
        ASSERT_EQ(zyk->numFaces, expected) << flags;
        // No face keeps the crossing bit; the faces wholly at x = 1 (in the
        // mesh's own scale), of `count` faces over `vertices`.
        auto facesAtOne = [](const auto* faces, unsigned count, const MgcVector3* vertices, double scale) {
            unsigned atOneCount = 0;
            for (unsigned f = 0; f < count; ++f) {
                EXPECT_EQ(faces[f].flags & kFaceFlagCrossing, 0) << f;
                bool atOne = true;
                for (unsigned k = 0; k < faces[f].numVertices; ++k)
                    atOne = atOne && std::fabs(vertices[faces[f].vertexIndices[k]].x - scale) < 1e-9 * scale;
                atOneCount += atOne ? 1u : 0u;
            }
            return atOneCount;
        };
        EXPECT_EQ(facesAtOne(df->faces, df->numFaces, df->worldVertices, dfScale), 1u) << flags;
        EXPECT_EQ(facesAtOne(zyk->faces, zyk->numFaces, zyk->vertices, zykScale), 1u) << flags;
        EXPECT_NEAR(support::totalArea(*df) / (dfScale * dfScale), 4 * 0.7 + 1.0 + (flags != 0 ? 1.0 : 0.0), 1e-9);
    }
}

TEST(ClipperEdgeTable, CubeCutEntersOnlyCrossingFacesAndSplitsSharedEdgesOnce)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    BVDFmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), 0));
    wrapper.initClipper();
    Clipper& c = *wrapper.clipper;
    ASSERT_EQ(c.classifyVertices(mesh.get(), kPlusX, MgcVector3(48, 0, 0)), kClipCut);
    c.reset();
    // x = 0 face is below (dropped), x = 1 face above (untouched); the four
    // sides give 8 open records first, then the 4 shared x-parallel edges.
    EXPECT_EQ(c.faces[4].alive, 1);  // face {0,2,3,1} is z = 0: a side
    EXPECT_EQ(c.faces[0].alive, 0);  // face {0,4,6,2} is x = 0
    EXPECT_EQ(c.faces[1].flags & kFaceFlagCrossing, 0);
    ASSERT_EQ(c.numBaseEdges, 12u);
    EXPECT_EQ(c.edgeCapacity, 12u + 3u * 6u);
    for (unsigned i = 0; i < 12; ++i) {
        const connect_edge& e = c.edges[i];
        EXPECT_EQ(e.edgeAlive, 1);
        EXPECT_EQ(i < 8, e.face0 == e.face1) << i;
        EXPECT_EQ(c.faces[e.face0].edges[e.faceSlot0], i);
        EXPECT_EQ(c.faces[e.face1].edges[e.faceSlot1], i);
    }
    c.markRemoved(mesh.get());
    EXPECT_EQ(c.numVertices, 12u);  // one split point per shared crossing edge
    EXPECT_EQ(c.numUVs, 8u + 4u * 2u);
    for (unsigned i = 8; i < 12; ++i) {
        const connect_edge& e = c.edges[i];
        const bool zeroAtStart = e.vertex0 >= 8;
        const uint32_t splitPoint = zeroAtStart ? e.vertex0 : e.vertex1;
        EXPECT_GE(splitPoint, 8u);
        EXPECT_DOUBLE_EQ(c.vertices[splitPoint].x, 48.0);
        // The two sides carry the two new UVs u and u + 1.
        const uint32_t* pair = zeroAtStart ? e.uvAt0 : e.uvAt1;
        EXPECT_EQ(pair[1], pair[0] + 1);
        EXPECT_GE(pair[0], 8u);
    }
}

TEST(ClipperEdgeTable, SeamCopiesShareOneSplitVertexButNotUVs)
{
    // Two unit squares side by side whose common edge x = 1 is duplicated
    // (vertices 1, 2 and 4, 5 at equal positions).
    support::DFMeshPtr mesh =
        support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
                          {{0, 1, 2, 3}, {4, 5, 6, 7}});
    double scale = 0;
    ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &scale), kClipCut);
    // Kept: 2 + 2 source corners and 3 split points (x = 0, 1, 2).
    EXPECT_EQ(mesh->numVertices, 7u);
    EXPECT_EQ(mesh->numFaces, 2u);
    // Each face keeps its own UVs at the shared split point.
    EXPECT_EQ(mesh->numUVs, 8u);
}

TEST(ClipperEdgeTable, ManySeamCopiesEachShareTheSplitVertexMadeFirst)
{
    // A row of 30 unit squares, each with its own corners, so that every
    // inner edge x = k is two records; the right copy is moved along x by a
    // share of the distance within which split points are one (sqrt(1e-5) in
    // working units). Cut by y = 0.5, a record takes the split point its left
    // neighbour made when the two lie that close, also once many split points
    // exist, and the point moves to the later crossing.
    auto row = [](double offset) {
        std::vector<MgcVector3> points;
        std::vector<std::vector<unsigned>> faces;
        for (unsigned k = 0; k < 30; ++k) {
            const double left = k + (k > 0 ? offset : 0.0);
            const auto base = static_cast<unsigned>(points.size());
            points.insert(points.end(), {{left, 0, 0}, {k + 1.0, 0, 0}, {k + 1.0, 1, 0}, {left, 1, 0}});
            faces.push_back({base, base + 1, base + 2, base + 3});
        }
        return support::dfMeshOf(points, faces);
    };
    double scale = 0;
    {
        support::DFMeshPtr mesh = row(0.0);
        ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &scale), kClipCut);
    }
    const double near = std::sqrt(kClipTolerance) / scale;  // in mesh units
    struct Case {
        double share;
        std::uint32_t splitPoints;
    };
    for (const Case& c : {Case{0.0, 31u}, Case{0.3, 31u}, Case{-0.3, 31u}, Case{3.0, 60u}}) {
        const double offset = c.share * near;
        support::DFMeshPtr mesh = row(offset);
        double cutScale = 0;
        ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &cutScale), kClipCut);
        ASSERT_EQ(cutScale, scale);
        EXPECT_EQ(mesh->numVertices, 60u + c.splitPoints) << c.share;
        ASSERT_EQ(mesh->numFaces, 30u);
        // Every square keeps its two upper corners and gets a split point on
        // each of its sides: its own, or the one it shares with a neighbour,
        // which lies at the neighbour's crossing.
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            const DFmeshFace& face = mesh->faces[f];
            ASSERT_EQ(face.numVertices, 4u);
            const double left = f + (f > 0 ? offset : 0.0);
            unsigned atLeft = 0, atRight = 0;
            for (std::uint32_t k = 0; k < 4; ++k) {
                const MgcVector3 p = mesh->worldVertices[face.vertexIndices[k]] / scale;
                if (p.y > 0.75)
                    continue;
                EXPECT_NEAR(p.y, 0.5, 1e-12);
                atLeft += std::abs(p.x - left) <= 0.31 * near ? 1u : 0u;
                atRight += std::abs(p.x - (f + 1.0)) <= 0.31 * near ? 1u : 0u;
            }
            EXPECT_EQ(atLeft, 1u) << c.share << " " << f;
            EXPECT_EQ(atRight, 1u) << c.share << " " << f;
        }
    }
}

TEST(ClipperEdgeTable, SeamCopiesCloserThanTheToleranceShareOneSplitVertexWhereverTheyLie)
{
    // Rows of 40 squares of random widths, each square with its own corners,
    // the left copy of every inner edge moved along x by a random share (up
    // to 0.9) of the distance within which split points are one. The
    // crossings fall anywhere, so that many pairs straddle any spatial
    // division the split points are looked up in; every pair still gives one
    // vertex.
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> width(0.5, 1.5);
    std::uniform_real_distribution<double> share(-0.9, 0.9);
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<double> edgesAt = {0.0};
        for (unsigned k = 0; k < 40; ++k)
            edgesAt.push_back(edgesAt.back() + width(random));
        std::vector<double> shares(40, 0.0);
        for (unsigned k = 1; k < 40; ++k)
            shares[k] = share(random);
        auto row = [&](double near) {
            std::vector<MgcVector3> points;
            std::vector<std::vector<unsigned>> faces;
            for (unsigned k = 0; k < 40; ++k) {
                const double left = edgesAt[k] + shares[k] * near;
                const auto base = static_cast<unsigned>(points.size());
                points.insert(points.end(),
                              {{left, 0, 0}, {edgesAt[k + 1], 0, 0}, {edgesAt[k + 1], 1, 0}, {left, 1, 0}});
                faces.push_back({base, base + 1, base + 2, base + 3});
            }
            return support::dfMeshOf(points, faces);
        };
        double scale = 0;
        {
            support::DFMeshPtr mesh = row(0.0);
            ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &scale), kClipCut);
        }
        support::DFMeshPtr mesh = row(std::sqrt(kClipTolerance) / scale);
        double cutScale = 0;
        ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &cutScale), kClipCut);
        ASSERT_NEAR(cutScale / scale, 1.0, 1e-9);
        // 80 kept upper corners and one split vertex per edge line.
        EXPECT_EQ(mesh->numVertices, 80u + 41u) << trial;
        ASSERT_EQ(mesh->numFaces, 40u);
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
            EXPECT_EQ(mesh->faces[f].numVertices, 4u) << trial << " " << f;
    }
}

TEST(ClipperCapacity, FaceCrossingThePlaneManyTimesGrowsWorkingArrays)
{
    // A comb: one planar face with `teeth` teeth pointing up (+y), cut by
    // y = 0.5, crosses the plane 2 x teeth times.
    for (const unsigned teeth : {2u, 4u, 9u, 40u}) {
        std::vector<MgcVector3> points;
        points.push_back({0, 0, 0});
        points.push_back({double(2 * teeth) - 1.0, 0, 0});
        for (unsigned t = teeth; t-- > 0;) {
            const double x0 = 2.0 * t;
            points.push_back({x0 + 1.0, 1, 0});
            points.push_back({x0, 1, 0});
            if (t > 0) {
                points.push_back({x0, 0.2, 0});
                points.push_back({x0 - 1.0, 0.2, 0});
            }
        }
        // The closing edge runs from the first tooth's top down to (0, 0).
        std::vector<unsigned> face;
        for (unsigned i = 0; i < points.size(); ++i) {
            face.push_back(i);
        }
        support::DFMeshPtr mesh = support::dfMeshOf(points, {face});
        ASSERT_GT(mesh->worldFaceNormals[0].z, 0.0);
        const double before = 0.5 * support::newellVector(support::facePoints(*mesh, 0)).Length();
        double scale = 0;
        ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), 0, &scale), kClipCut);
        EXPECT_EQ(mesh->numFaces, teeth) << teeth;
        double area = 0;
        for (unsigned f = 0; f < mesh->numFaces; ++f) {
            EXPECT_EQ(mesh->faces[f].numVertices, 4u);
            EXPECT_GT(support::newellVector(support::facePoints(*mesh, f)).z, 0.0);
            area += 0.5 * support::newellVector(support::facePoints(*mesh, f)).Length();
        }
        std::vector<MgcVector3> poly(points);
        const double expected =
            0.5 *
            support::newellVector(support::clipPolygon(poly, MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0))).Length();
        EXPECT_NEAR(area / (scale * scale), expected, 1e-9);
        EXPECT_LT(expected, before);
    }
}

TEST(ClipperRandom, ConvexSolidsKeepTheKeptSideOfEveryFace)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> offset(-0.6, 0.6);
    int cuts = 0;
    for (int trial = 0; trial < 200; ++trial) {
        support::DFMeshPtr mesh = support::randomConvexDF(rng, 8 + trial % 40, true);
        ASSERT_TRUE(mesh);
        const MgcVector3 n = support::randomUnit(rng);
        const MgcVector3 point = n * offset(rng);
        // Reference: the clip of every source face by the plane.
        double expectedArea = 0;
        for (unsigned f = 0; f < mesh->numFaces; ++f) {
            expectedArea +=
                0.5 * support::newellVector(support::clipPolygon(support::facePoints(*mesh, f), n, point)).Length();
        }
        std::vector<MgcVector3> sourceNormals(mesh->worldFaceNormals, mesh->worldFaceNormals + mesh->numFaces);
        double s = 0;
        const int r = support::cutDF(mesh.get(), n, point, 0, &s);
        if (r != kClipCut) {
            continue;
        }
        ++cuts;
        const ZYK_DFmesh& m = *mesh;
        for (unsigned i = 0; i < m.numVertices; ++i) {
            EXPECT_GE(n.Dot(m.worldVertices[i] - point * s), -1e-5);
        }
        for (unsigned f = 0; f < m.numFaces; ++f) {
            const std::vector<MgcVector3> p = support::facePoints(m, f);
            const MgcVector3 fn = m.worldFaceNormals[f];
            EXPECT_GT(support::newellVector(p).Dot(fn), 0.0);
            for (const MgcVector3& q : p) {
                EXPECT_NEAR(fn.Dot(q - p[0]), 0.0, 1e-6 * s);
            }
            bool fromSource = false;
            for (const MgcVector3& sn : sourceNormals) {
                fromSource = fromSource || sn == fn;
            }
            EXPECT_TRUE(fromSource);
        }
        EXPECT_NEAR(support::totalArea(m) / (s * s), expectedArea, 1e-6 * expectedArea);
    }
    EXPECT_GT(cuts, 100);
}

TEST(ClipperSetUp, EngineMeshWrapperCutsThroughItsOwnClipper)
{
    support::MeshPtr mesh =
        support::meshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), support::kPlacedWithUVs);
    BVmesh wrapper;
    ASSERT_TRUE(wrapper.init(mesh.get(), 0));
    EXPECT_EQ(wrapper.clip(kPlusX, MgcVector3(0.3, 0, 0), 0), 0);  // no Clipper yet: nothing happens
    EXPECT_EQ(mesh->numFaces, 6u);
    wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    EXPECT_EQ(wrapper.clip(kPlusX, MgcVector3(-1, 0, 0) * s, 0), 1);  // whole mesh on the kept side
    EXPECT_EQ(wrapper.clip(kPlusX, MgcVector3(0.3, 0, 0) * s, 0), 0);
    for (unsigned v = 0; v < mesh->numVertices; ++v)
        EXPECT_GE(mesh->vertices[v].x, 0.3 * s - 1e-5);
}
