#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "support/CutSupport.h"
#include "support/HullChecksumTable.h"
#include "support/MeshFacts.h"
#include "support/ShardFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

template <class Mesh>
unsigned capFaceCount(const Mesh& m)
{
    unsigned caps = 0;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        caps += (m.faces[f].flags & kFaceFlagCap) != 0 ? 1 : 0;
    }
    return caps;
}

template <class Mesh>
double capArea(const Mesh& m)
{
    double area = 0;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        if ((m.faces[f].flags & kFaceFlagCap) != 0) {
            area += 0.5 * support::newellVector(support::facePoints(m, f)).Length();
        }
    }
    return area;
}

support::DFMeshPtr squareTube(double height)
{
    std::vector<MgcVector3> p;
    for (const double z : {0.0, height}) {
        for (const double r : {2.0, 1.0}) {
            p.push_back({-r, -r, z});
            p.push_back({r, -r, z});
            p.push_back({r, r, z});
            p.push_back({-r, r, z});
        }
    }
    support::FaceList f;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned n = (k + 1) % 4;
        f.push_back({k, n, 8 + n, 8 + k});            // outer side, outward
        f.push_back({4 + n, 4 + k, 12 + k, 12 + n});  // inner side, into the hole
        f.push_back({8 + k, 8 + n, 12 + n, 12 + k});  // top ring piece
        f.push_back({4 + k, 4 + n, n, k});            // bottom ring piece
    }
    return support::dfMeshOf(p, f);
}

}  // namespace

TEST(ClipperCaps, UnitCubeCutWithCapIsClosedWithVolumeSevenTenths)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_NEAR(support::volume(*mesh), 0.7, 1e-9);
    ASSERT_EQ(capFaceCount(*mesh), 1u);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        if ((mesh->faces[f].flags & kFaceFlagCap) == 0) {
            continue;
        }
        EXPECT_EQ(mesh->faces[f].numVertices, 4u);
        EXPECT_EQ(mesh->worldFaceNormals[f].x, -1.0);
        EXPECT_LT(support::newellVector(support::facePoints(*mesh, f)).x, 0.0);  // wound about its normal
        EXPECT_NEAR((mesh->faceNormals[f] - MgcVector3(-1, 0, 0)).Length(), 0.0, 1e-12);
    }
    // Every position back in world units.
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        EXPECT_GE(mesh->worldVertices[i].x, 0.3 - 1e-12);
        EXPECT_LE(mesh->worldVertices[i].x, 1.0 + 1e-12);
    }
}

TEST(ClipperCaps, CubeCutThroughItsMiddleHasOneSquareCapOfEightVertices)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces());
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_EQ(capFaceCount(*mesh), 1u);
    EXPECT_NEAR(capArea(*mesh), 1.0, 1e-12);
    EXPECT_NEAR(support::volume(*mesh), 0.5, 1e-12);
}

TEST(ClipperCaps, RandomConvexSolidsSplitIntoTwoClosedPartsThatKeepTheVolume)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    int checked = 0;
    for (int trial = 0; trial < 150; ++trial) {
        support::DFMeshPtr source = support::randomConvexDF(rng, 6 + trial % 50, trial % 2 == 0);
        ASSERT_TRUE(source);
        const double whole = support::volume(*source);
        const MgcVector3 n = support::randomUnit(rng);
        const MgcVector3 point = n * offset(rng);
        support::DFMeshPtr kept(copyDFMesh(source.get()));
        support::DFMeshPtr other(copyDFMesh(source.get()));
        const int r1 = support::cutAndUnscaleDF(kept.get(), n, point);
        const int r2 = support::cutAndUnscaleDF(other.get(), -n, point);
        if (r1 != kClipCut || r2 != kClipCut) {
            continue;
        }
        ++checked;
        const double v1 = support::volume(*kept);
        const double v2 = support::volume(*other);
        EXPECT_GT(v1, 0.0);
        EXPECT_GT(v2, 0.0);
        EXPECT_NEAR(v1 + v2, whole, 1e-6 * whole) << trial;
        EXPECT_TRUE(support::openEdges(*kept).empty()) << trial;
        EXPECT_TRUE(support::openEdges(*other).empty()) << trial;
    }
    EXPECT_GT(checked, 100);
}

TEST(ClipperCaps, LShapedSectionGetsCapFacesOfAtMostSixteenCornersWithTheAreaOfTheL)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::lPrism());
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.4)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_GE(capFaceCount(*mesh), 2u);
    EXPECT_NEAR(capArea(*mesh), 3.0, 1e-9);
    EXPECT_NEAR(support::volume(*mesh), 3.0 * 0.6, 1e-9);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        if ((mesh->faces[f].flags & kFaceFlagCap) != 0) {
            EXPECT_LE(mesh->faces[f].numVertices, 16u);
            EXPECT_LT(support::newellVector(support::facePoints(*mesh, f)).z, 0.0);
        }
    }
}

TEST(ClipperCaps, SquareTubeCutAcrossIsClosedWithTheAnalyticVolume)
{
    support::DFMeshPtr mesh = squareTube(1.0);
    EXPECT_NEAR(support::volume(*mesh), 12.0, 1e-12);
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_NEAR(capArea(*mesh), 12.0, 1e-9);
    EXPECT_NEAR(support::volume(*mesh), 12.0 * 0.75, 1e-9);
}

TEST(ClipperCaps, TwoSeparateSolidsCutByOnePlaneGetTwoCaps)
{
    std::vector<MgcVector3> points = support::boxPoints({0, 0, 0}, {1, 1, 1});
    support::FaceList faces = support::boxFaces();
    const std::vector<MgcVector3> second = support::boxPoints({3, 0, 0}, {4, 1, 1});
    points.insert(points.end(), second.begin(), second.end());
    for (const auto& face : support::boxFaces()) {
        faces.push_back({face[0] + 8, face[1] + 8, face[2] + 8, face[3] + 8});
    }
    support::DFMeshPtr mesh = support::dfMeshOf(points, faces);
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_EQ(capFaceCount(*mesh), 2u);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_NEAR(support::volume(*mesh), 1.0, 1e-9);
}

TEST(ClipperCaps, EngineMeshCutIsClosedAndScaledBack)
{
    support::MeshPtr mesh =
        support::meshOf(support::boxPoints({0, 0, 0}, {1, 1, 1}), support::boxFaces(), support::kPlacedWithUVs);
    ASSERT_EQ(support::cutAndUnscaleZYK(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.25, 0)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_NEAR(support::volume(*mesh), 0.75, 1e-9);
}

TEST(ClipperCaps, EngineMeshCapOverThirtyTwoCornersIsFanned)
{
    // A prism over a 40-gon with triangulated ends: the cut across its side
    // faces leaves a 40-corner cap, which a MeshFace cannot hold.
    std::vector<MgcVector3> points;
    support::FaceList faces;
    const unsigned n = 40;
    for (const double z : {0.0, 1.0}) {
        for (unsigned k = 0; k < n; ++k) {
            const double t = 2.0 * M_PI * k / n;
            points.push_back({std::cos(t), std::sin(t), z});
        }
    }
    points.push_back({0, 0, 0});
    points.push_back({0, 0, 1});
    for (unsigned k = 0; k < n; ++k) {
        const unsigned next = (k + 1) % n;
        faces.push_back({k, next, n + next, n + k});
        faces.push_back({2 * n, next, k});
        faces.push_back({2 * n + 1, n + k, n + next});
    }
    support::MeshPtr mesh = support::meshOf(points, faces, support::kPlacedWithUVs);
    const double whole = support::volume(*mesh);
    ASSERT_EQ(support::cutAndUnscaleZYK(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_EQ(capFaceCount(*mesh), 2u);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        EXPECT_LE(mesh->faces[f].numVertices, 32u);
    }
    EXPECT_NEAR(support::volume(*mesh), whole * 0.5, 1e-9);
}

TEST(ClipperCaps, CombFaceCutWithCapsFlagStaysValid)
{
    // An open single face: its chords form no closed loop; the cap stage
    // must not invent area.
    support::DFMeshPtr mesh =
        support::dfMeshOf({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 0.2, 0}, {1, 0.2, 0}, {1, 1, 0}, {0, 1, 0}},
                          {{0, 1, 2, 3, 4, 5, 6, 7}});
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0)), kClipCut);
    EXPECT_EQ(capFaceCount(*mesh), 0u);
    EXPECT_EQ(mesh->numFaces, 2u);
}

namespace {

// A prism of height 1 over a simple polygon (counter-clockwise about +z),
// its two ends one face each.
support::DFMeshPtr prismOver(const std::vector<std::pair<double, double>>& outline)
{
    std::vector<MgcVector3> points;
    for (const double z : {0.0, 1.0}) {
        for (const auto& [x, y] : outline) {
            points.push_back({x, y, z});
        }
    }
    const unsigned n = static_cast<unsigned>(outline.size());
    support::FaceList faces;
    std::vector<unsigned> bottom;
    std::vector<unsigned> top;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned next = (k + 1) % n;
        faces.push_back({k, next, n + next, n + k});
        bottom.push_back(n - 1 - k);
        top.push_back(n + k);
    }
    faces.push_back(bottom);
    faces.push_back(top);
    return support::dfMeshOf(points, faces);
}

double outlineArea(const std::vector<std::pair<double, double>>& outline)
{
    double twice = 0.0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const auto& [x0, y0] = outline[k];
        const auto& [x1, y1] = outline[(k + 1) % outline.size()];
        twice += x0 * y1 - x1 * y0;
    }
    return 0.5 * twice;
}

// The cap faces in order, each its corner count and vertex indices in order.
template <class Mesh>
std::uint64_t capFacesChecksum(const Mesh& m)
{
    hull_checksums::Checksum c;
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const auto& face = m.faces[f];
        if ((face.flags & kFaceFlagCap) == 0) {
            continue;
        }
        c.add(face.numVertices);
        for (unsigned k = 0; k < face.numVertices; ++k) {
            c.add(face.vertexIndices[k]);
        }
    }
    return c.value();
}

// A star of 48 spikes, radii 1 and 0.4, and the cap faces recorded for its
// prism cut at a quarter of its height.
std::vector<std::pair<double, double>> starOutline()
{
    std::vector<std::pair<double, double>> star;
    for (unsigned k = 0; k < 96; ++k) {
        const double r = k % 2 == 0 ? 1.0 : 0.4;
        const double t = 2.0 * M_PI * k / 96;
        star.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    return star;
}
constexpr std::uint64_t kStarCapChecksum = 0x2e46c78920277c8cULL;

struct NamedOutline {
    const char* name;
    std::vector<std::pair<double, double>> outline;
    std::uint64_t capChecksum;  // recorded from the capping as it stands
};

}  // namespace

TEST(ClipperCaps, PrismsOverOutlinesWithManyNotchesGetClosedCapsWithTheOutlinesArea)
{
    // Outlines whose caps are split along many diagonals, the planar hull of
    // what is left changing as pieces are cut off: a star, a comb, a gear
    // with teeth of uneven depth and a crescent with unevenly spaced corners.
    // Any closed cap of the outline has its area, so the cap faces are also
    // checked against the ones recorded: the deepest corner chosen at each
    // diagonal decides them.
    std::vector<NamedOutline> outlines;
    outlines.push_back({"star", starOutline(), kStarCapChecksum});
    {
        std::vector<std::pair<double, double>> comb{{0.0, 0.0}, {8.0, 0.0}};
        for (int tooth = 19; tooth >= 0; --tooth) {
            const double x = 0.4 * tooth;
            comb.emplace_back(x + 0.3, 1.0);
            comb.emplace_back(x + 0.3, 3.0 + 0.05 * tooth);
            comb.emplace_back(x + 0.1, 3.0 + 0.05 * tooth);
            comb.emplace_back(x + 0.1, 1.0);
        }
        comb.emplace_back(0.0, 1.0);
        outlines.push_back({"comb", comb, 0x637d7a7372047d14ULL});
    }
    {
        std::vector<std::pair<double, double>> gear;
        for (unsigned k = 0; k < 120; ++k) {
            const double r = k % 3 == 0 ? 0.6 + 0.1 * ((k / 3) % 4) : 1.0;
            const double t = 2.0 * M_PI * k / 120;
            gear.emplace_back(r * std::cos(t), r * std::sin(t));
        }
        outlines.push_back({"gear", gear, 0x84f9c7c01c6eb135ULL});
    }
    {
        std::vector<std::pair<double, double>> crescent;
        for (unsigned k = 0; k <= 40; ++k) {
            const double t = M_PI * (k * k) / (40.0 * 40.0);
            crescent.emplace_back(std::cos(t), std::sin(t));
        }
        for (unsigned k = 1; k < 40; ++k) {
            const double t = M_PI * (40 - k) / 40.0;
            crescent.emplace_back(0.7 * std::cos(t), 0.5 * std::sin(t));
        }
        outlines.push_back({"crescent", crescent, 0xcafbae55cc5434aeULL});
    }
    for (const auto& [name, outline, capChecksum] : outlines) {
        const double area = outlineArea(outline);
        ASSERT_GT(area, 0.0) << name;
        support::DFMeshPtr mesh = prismOver(outline);
        ASSERT_NEAR(support::volume(*mesh), area, 1e-9 * area) << name;
        ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut) << name;
        EXPECT_TRUE(support::openEdges(*mesh).empty()) << name;
        EXPECT_GE(capFaceCount(*mesh), 2u) << name;
        EXPECT_NEAR(capArea(*mesh), area, 1e-9 * area) << name;
        EXPECT_NEAR(support::volume(*mesh), 0.75 * area, 1e-9 * area) << name;
        EXPECT_EQ(capFacesChecksum(*mesh), capChecksum) << name << std::hex << " 0x" << capFacesChecksum(*mesh);
    }
}

TEST(ClipperCaps, PrismsOverStraightEdgesOfManyCornersWithBumpsGetClosedCapsWithTheOutlinesArea)
{
    // A long straight edge split into many corners on one line, with bumps
    // sticking out of it: each bump is cut off along a diagonal that lies on
    // that line, so the diagonal runs along the straight edges beyond it and
    // is checked against each of them.
    for (const int bumps : {1, 3, 8}) {
        std::vector<std::pair<double, double>> outline;
        const double step = 0.05;
        double x = 0.0;
        for (int b = 0; b < bumps; ++b) {
            for (int k = 0; k < 12; ++k, x += step) {
                outline.emplace_back(x, 0.0);
            }
            // A bump below the line, its mouth two corners on the line.
            outline.emplace_back(x, 0.0);
            outline.emplace_back(x, -0.3 - 0.05 * b);
            outline.emplace_back(x + 0.2, -0.3 - 0.05 * b);
            x += 0.2;
        }
        for (int k = 0; k < 12; ++k, x += step) {
            outline.emplace_back(x, 0.0);
        }
        outline.emplace_back(x, 0.0);
        outline.emplace_back(x, 1.0);
        // A notch in the top edge, so that the section turns both ways even
        // without the bumps.
        outline.emplace_back(0.6 * x, 1.0);
        outline.emplace_back(0.5 * x, 0.4);
        outline.emplace_back(0.4 * x, 1.0);
        outline.emplace_back(0.0, 1.0);
        const double area = outlineArea(outline);
        ASSERT_GT(area, 0.0) << bumps << " bumps";
        support::DFMeshPtr mesh = prismOver(outline);
        ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut)
            << bumps << " bumps";
        EXPECT_TRUE(support::openEdges(*mesh).empty()) << bumps << " bumps";
        EXPECT_GE(capFaceCount(*mesh), 2u) << bumps << " bumps";
        EXPECT_NEAR(capArea(*mesh), area, 1e-9 * area) << bumps << " bumps";
        EXPECT_NEAR(support::volume(*mesh), 0.75 * area, 1e-9 * area) << bumps << " bumps";
    }
}

TEST(ClipperCaps, PrismOverAnOutlineThatWindsThriceIsCappedAsRecorded)
{
    // The outline visits every third corner of an octagon, winding three
    // times about its middle, with a dent that makes it turn both ways. Its
    // planar hull meets the octagon's corners in another order than the
    // loop does, so the hull's pockets do not hold each corner once and the
    // deepest corner is found by the walk over the pockets one by one. The
    // cap faces are checked against the ones recorded. The outline crosses
    // itself, so no cap of it is a closed surface: only the faces are
    // pinned, not closure or area.
    const std::vector<std::pair<double, double>> octagon{{3.0, 0.0},  {2.0, 2.0},   {0.0, 3.0},  {-2.0, 2.0},
                                                         {-3.0, 0.0}, {-2.0, -2.0}, {0.0, -3.0}, {2.0, -2.0}};
    std::vector<std::pair<double, double>> outline;
    for (unsigned k = 0; k < 8; ++k) {
        outline.push_back(octagon[(3 * k) % 8]);
        if (k == 0) {
            outline.emplace_back(0.3, 0.5);  // left of the way to the next corner
        }
    }
    support::DFMeshPtr mesh = prismOver(outline);
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut);
    EXPECT_EQ(capFaceCount(*mesh), 7u);
    EXPECT_EQ(capFacesChecksum(*mesh), 0xeea043c476acb414ULL) << std::hex << "0x" << capFacesChecksum(*mesh);
}

TEST(ClipperCaps, LargeSectionCutIsClosedAndLeavesLaterCutsAsRecorded)
{
    // A prism over a circle of 12,000 corners: the check that its caps close
    // the section sums more edge pairs than the room kept on the thread
    // between cuts. The cut is closed with the circle's area, twice alike,
    // and the star cut after it on the same thread gets its recorded caps.
    constexpr unsigned kCorners = 12000;
    std::vector<std::pair<double, double>> circle;
    for (unsigned k = 0; k < kCorners; ++k) {
        const double t = 2.0 * M_PI * k / kCorners;
        circle.emplace_back(std::cos(t), std::sin(t));
    }
    const double area = outlineArea(circle);
    std::uint64_t firstCaps = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        support::DFMeshPtr mesh = prismOver(circle);
        ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut);
        EXPECT_TRUE(support::openEdges(*mesh).empty());
        EXPECT_NEAR(capArea(*mesh), area, 1e-9 * area);
        EXPECT_NEAR(support::volume(*mesh), 0.75 * area, 1e-9 * area);
        if (round == 0)
            firstCaps = capFacesChecksum(*mesh);
        else
            EXPECT_EQ(capFacesChecksum(*mesh), firstCaps);

        support::DFMeshPtr star = prismOver(starOutline());
        ASSERT_EQ(support::cutAndUnscaleDF(star.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25)), kClipCut);
        EXPECT_TRUE(support::openEdges(*star).empty());
        EXPECT_EQ(capFacesChecksum(*star), kStarCapChecksum);
    }
}

// Two triangulated cubes sharing an edge, cut through both: each piece of
// the result is a closed surface of its own, the ends of the shared edge
// copied (two vertices more) rather than left pinched, and the volume is
// that of the two halves.
TEST(ClipperCaps, CubesSharingAnEdgeCutThroughBothComeOutUnpinched)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::triangulated(support::cubesSharingAnEdge()), 1);
    ASSERT_EQ(support::cutAndUnscaleDF(mesh.get(), MgcVector3(0, 0, -1), MgcVector3(1, 1, 0.5)), kClipCut);
    EXPECT_TRUE(support::openEdges(*mesh).empty());
    EXPECT_EQ(support::pinchedVertices(*mesh), 0);
    EXPECT_EQ(mesh->numVertices, 24u);
    EXPECT_NEAR(support::volume(*mesh), 1.0, 1e-12);
}
