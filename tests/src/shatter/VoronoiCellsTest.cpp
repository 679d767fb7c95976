// The seed order of the shatter road: nearest first, equal distances in
// their input order (the order the C library's stable sort gave them).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/shatter/VoronoiCells.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"

namespace {

using Mgc::MgcVector3;

std::vector<MgcVector3> stableByDistance(std::vector<MgcVector3> points, const MgcVector3& centre)
{
    std::stable_sort(points.begin(), points.end(), [&](const MgcVector3& a, const MgcVector3& b) {
        return (a - centre).SquaredLength() < (b - centre).SquaredLength();
    });
    return points;
}

void expectSame(const std::vector<MgcVector3>& got, const std::vector<MgcVector3>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "at " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "at " << i;
        EXPECT_EQ(got[i].z, want[i].z) << "at " << i;
    }
}

TEST(SortByDistanceTo, EqualDistancesKeepTheirInputOrder)
{
    // Rings of points at one distance each, listed in mixed order.
    std::vector<MgcVector3> points = {{2, 0, 0},  {0, 1, 0},  {0, 0, -2}, {-1, 0, 0}, {0, 0, 0},
                                      {0, -2, 0}, {0, 0, 1},  {1, 0, 0},  {0, 2, 0},  {0, -1, 0},
                                      {-2, 0, 0}, {0, 0, -1}, {0, 0, 2},  {3, 0, 0},  {0, 0, 0}};
    const std::vector<MgcVector3> want = stableByDistance(points, MgcVector3(0, 0, 0));
    sortByDistanceTo(points.data(), static_cast<unsigned int>(points.size()), MgcVector3(0, 0, 0));
    expectSame(points, want);
    EXPECT_EQ(points.front().x, 0.0);
    EXPECT_EQ(points.back().x, 3.0);
}

TEST(SortByDistanceTo, RanksZeroTinyHugeAndInfiniteDistances)
{
    // Negative zeros, distances whose squares are subnormal or zero, ones
    // whose squares overflow to infinity, and ties among each.
    const double tiny = 1e-160, huge = 1e160;
    std::vector<MgcVector3> points = {{huge, 0, 0},  {-0.0, 0, 0}, {tiny, 0, 0},  {0, -huge, 0}, {1e-200, 0, 0},
                                      {0, 0, -tiny}, {0, -0.0, 0}, {2.0, 0, 0},   {0, 0, 1e300}, {-1e-200, 0, 0},
                                      {0, 2.0, 0},   {0, 0, -0.0}, {1e-300, 0, 0}};
    const std::vector<MgcVector3> want = stableByDistance(points, MgcVector3(0, 0, 0));
    sortByDistanceTo(points.data(), static_cast<unsigned int>(points.size()), MgcVector3(0, 0, 0));
    expectSame(points, want);
    EXPECT_EQ(points.back().z, 1e300);
}

TEST(SortByDistanceTo, SortsAboutAnyCentreAgainAndAgain)
{
    // A grid (many equal distances) sorted about each of its points in turn,
    // each time from the previous order, as the road sorts every cell's seeds.
    std::vector<MgcVector3> grid;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                grid.emplace_back(0.25 * i, 0.5 * j, 0.5 * k);
    std::vector<MgcVector3> order = grid;
    for (const MgcVector3& centre : grid) {
        const std::vector<MgcVector3> want = stableByDistance(order, centre);
        sortByDistanceTo(order.data(), static_cast<unsigned int>(order.size()), centre);
        expectSame(order, want);
        EXPECT_EQ((order.front() - centre).SquaredLength(), 0.0);
    }
}

bool sameBits(const MgcVector3& a, const MgcVector3& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// Two cells alike bit for bit: vertices, UVs, faces with their corners, UV
// indices, flags and normals.
void expectSameCell(const ZYK_DFmesh& a, const ZYK_DFmesh& b, const std::string& what)
{
    ASSERT_EQ(a.numVertices, b.numVertices) << what;
    ASSERT_EQ(a.numFaces, b.numFaces) << what;
    ASSERT_EQ(a.numUVs, b.numUVs) << what;
    for (std::uint32_t i = 0; i < a.numVertices; ++i) {
        ASSERT_TRUE(sameBits(a.vertices[i], b.vertices[i])) << what << " vertex " << i;
        ASSERT_TRUE(sameBits(a.worldVertices[i], b.worldVertices[i])) << what << " vertex " << i;
    }
    for (std::uint32_t i = 0; i < a.numUVs; ++i)
        ASSERT_TRUE(sameBits(a.uvs[i], b.uvs[i])) << what << " uv " << i;
    for (std::uint32_t f = 0; f < a.numFaces; ++f) {
        const DFmeshFace& fa = a.faces[f];
        const DFmeshFace& fb = b.faces[f];
        ASSERT_EQ(fa.numVertices, fb.numVertices) << what << " face " << f;
        for (std::uint32_t k = 0; k < fa.numVertices; ++k) {
            ASSERT_EQ(fa.vertexIndices[k], fb.vertexIndices[k]) << what << " face " << f;
            ASSERT_EQ(fa.uvIndices[k], fb.uvIndices[k]) << what << " face " << f;
        }
        ASSERT_EQ(fa.flags, fb.flags) << what << " face " << f;
        ASSERT_EQ(fa.alive, fb.alive) << what << " face " << f;
        ASSERT_TRUE(sameBits(a.worldFaceNormals[f], b.worldFaceNormals[f])) << what << " face " << f;
    }
}

// A source in two separate parts (cut part by part: no plane passed over).
support::DFMeshPtr twoBoxes()
{
    std::vector<MgcVector3> points = support::boxPoints(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1));
    const std::vector<MgcVector3> other = support::boxPoints(MgcVector3(1.5, 0, 0), MgcVector3(2.5, 1, 1));
    points.insert(points.end(), other.begin(), other.end());
    support::FaceList faces = support::boxFaces(0);
    const support::FaceList more = support::boxFaces(8);
    faces.insert(faces.end(), more.begin(), more.end());
    return support::dfMeshOf(points, faces, 1);
}

// Cutting every cell of a source from fresh copies with one SourceCopyReach
// gives the cells and counts of cutting each with its own checks: for a
// source whose planes may be passed over, one cut part by part, and one the
// cutter refuses (a corner naming no vertex).
TEST(SourceCopyReach, CellsOfFreshCopiesEqualThoseCheckedOneByOne)
{
    struct Case {
        const char* name;
        support::DFMeshPtr source;
    };
    std::vector<Case> cases;
    cases.push_back({"pebble", support::pebbleMesh(16, 9)});
    cases.push_back({"two boxes", twoBoxes()});
    cases.push_back({"bad corner", support::dfMeshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)), 1)});
    cases.back().source->faces[3].vertexIndices[1] = 99;
    for (Case& c : cases) {
        ZYK_DFmesh* source = c.source.get();
        const bool byPieces = meshHasPieces(source);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(-1.2, 2.2);
        std::vector<MgcVector3> seeds;
        for (int i = 0; i < 24; ++i)
            seeds.emplace_back(unit(random), unit(random), unit(random));
        seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned int>(seeds.size())));
        const unsigned int count = static_cast<unsigned int>(seeds.size());
        sortByDistanceTo(seeds.data(), count, seeds[0]);
        std::vector<MgcVector3> order = seeds;
        SourceCopyReach copies;
        VoronoiCellCounts shared, own;
        for (unsigned int k = 0; k < count; ++k) {
            sortByDistanceTo(order.data(), count, seeds[k]);
            support::DFMeshPtr a(copyDFMesh(source));
            support::DFMeshPtr b(copyDFMesh(source));
            const bool madeA = cutVoronoiCell(a.get(), order.data(), count, byPieces, &shared, &copies);
            const bool madeB = cutVoronoiCell(b.get(), order.data(), count, byPieces, &own);
            ASSERT_EQ(madeA, madeB) << c.name << " cell " << k;
            if (madeA)
                expectSameCell(*a, *b, std::string(c.name) + " cell " + std::to_string(k));
        }
        EXPECT_TRUE(copies.known) << c.name;
        EXPECT_EQ(shared.cuts, own.cuts) << c.name;
        EXPECT_EQ(shared.unreached, own.unreached) << c.name;
        EXPECT_EQ(shared.unchanged, own.unchanged) << c.name;
        EXPECT_EQ(shared.skipped, own.skipped) << c.name;
        EXPECT_EQ(copies.usable, std::string(c.name) == "pebble") << c.name;
        if (copies.usable) {
            EXPECT_GT(shared.unreached, 0u) << c.name;
        }
    }
}

}  // namespace
