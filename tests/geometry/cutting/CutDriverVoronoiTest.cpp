// The shatter road end to end: seed points, one cell per seed cut from a copy
// of the source nearest seed first, non-convex cells split into pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"
#include "support/VoronoiCells.h"

using Mgc::MgcVector3;

namespace {

// Wraps the support helper of the same name so that a short seed list is reported here. The check
// has to be an EXPECT, because ASSERT macros return without a value and this function returns the
// points.
std::vector<MgcVector3> uniformSeeds(ZYK_DFmesh* mesh, unsigned count, unsigned seed)
{
    std::vector<MgcVector3> points = support::uniformSeeds(mesh, count, seed);
    EXPECT_EQ(points.size(), count);
    return points;
}

using support::voronoiCell;

}  // namespace

TEST(VoronoiCells, UniformSeedsPartitionTheUnitCubeIntoConvexCells)
{
    support::DFMeshPtr cube = support::dfMeshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)));
    const std::vector<MgcVector3> seeds = uniformSeeds(cube.get(), 20, 4242);
    double total = 0.0;
    for (size_t k = 0; k < seeds.size(); ++k) {
        support::DFMeshPtr cell = voronoiCell(*cube, seeds, k, false);
        ASSERT_NE(cell, nullptr) << "cell " << k;
        EXPECT_TRUE(support::isClosed(*cell)) << "cell " << k;
        EXPECT_TRUE(support::isConvex(*cell, 1e-6)) << "cell " << k;
        for (unsigned v = 0; v < cell->numVertices; ++v) {
            // A vertex of cell k may be equally near to several seeds, since neighbours share
            // walls, so the 1e-6 absorbs rounding on a tie. Because the cell is also convex,
            // checking its vertices covers its whole interior.
            const double own = (cell->worldVertices[v] - seeds[k]).Length();
            for (size_t p = 0; p < seeds.size(); ++p)
                EXPECT_LE(own, (cell->worldVertices[v] - seeds[p]).Length() + 1e-6) << "cell " << k;
        }
        total += computeMeshVolume(*cell);
    }
    // The distance test already rules out real overlap, so a sum of 1 shows that the cells leave
    // no gap either.
    EXPECT_NEAR(total, 1.0, 1e-6);
}

TEST(VoronoiCells, NonConvexSourceIsCutIntoClosedShardsByPieces)
{
    support::DFMeshPtr source = support::dfMeshOf(support::lPrism());
    const double sourceVolume = computeMeshVolume(*source);
    ASSERT_NEAR(sourceVolume, 3.0, 1e-12);
    const bool byPieces = meshHasPieces(source.get());
    const std::vector<MgcVector3> seeds = uniformSeeds(source.get(), 30, 99);
    double total = 0.0;
    int shards = 0;
    for (size_t k = 0; k < seeds.size(); ++k) {
        support::DFMeshPtr cell = voronoiCell(*source, seeds, k, byPieces);
        if (cell == nullptr)
            continue;  // a seed pushed outside the L owns no part of it
        // A convex cell is necessarily one piece, so it is counted without calling the splitter.
        if (support::isConvex(*cell, 1e-6)) {
            EXPECT_TRUE(support::isClosed(*cell)) << "cell " << k;
            total += computeMeshVolume(*cell);
            ++shards;
            continue;
        }
        ZYK_DFmesh** pieces = nullptr;
        const int n = splitMeshPieces(cell.get(), &pieces);
        ASSERT_GE(n, 0);
        // With no more than one piece, the cell itself is measured and the returned array is only
        // freed below.
        if (n <= 1) {
            EXPECT_TRUE(support::isClosed(*cell)) << "cell " << k;
            total += computeMeshVolume(*cell);
            ++shards;
        } else {
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(support::isClosed(*pieces[i])) << "cell " << k << " piece " << i;
                total += computeMeshVolume(*pieces[i]);
                ++shards;
            }
        }
        // The caller owns both the pieces and the array, so each piece is destroyed before the
        // array is deleted.
        if (pieces != nullptr) {
            for (int i = 0; i < std::max(n, 0); ++i)
                destroyDFMesh(&pieces[i]);
            delete[] pieces;
        }
    }
    EXPECT_GE(shards, 20);
    // Dividing by the source volume of 3 makes the tolerance relative.
    EXPECT_NEAR(total / sourceVolume, 1.0, 1e-6);
}
