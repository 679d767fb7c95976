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

using Mgc::MgcVector3;

namespace {

std::vector<MgcVector3> uniformSeeds(ZYK_DFmesh* mesh, unsigned count, unsigned seed)
{
    std::vector<MgcVector3> points(count);
    zyk_shatter_params params;
    params.points = points.data();
    params.numPoints = count;
    params.numShards = count;
    params.seed = seed;
    params.style = kSeedStyleUniform;
    EXPECT_TRUE(params.generatePoints(mesh));
    return points;
}

// The cell of seed k: a copy of the source cut by the bisecting plane of k
// and every other seed, nearest first. Null when nothing remains.
support::DFMeshPtr voronoiCell(const ZYK_DFmesh& source, const std::vector<MgcVector3>& seeds, size_t k, bool byPieces)
{
    support::DFMeshPtr cell(copyDFMesh(&source));
    std::vector<size_t> order(seeds.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (seeds[a] - seeds[k]).SquaredLength() < (seeds[b] - seeds[k]).SquaredLength();
    });
    for (size_t p : order) {
        if (p == k)
            continue;
        const int r = cutMeshByPlane(cell.get(), seeds[k] - seeds[p], (seeds[k] + seeds[p]) * 0.5, byPieces);
        if (r < 0)
            return nullptr;
    }
    return cell;
}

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
            const double own = (cell->worldVertices[v] - seeds[k]).Length();
            for (size_t p = 0; p < seeds.size(); ++p)
                EXPECT_LE(own, (cell->worldVertices[v] - seeds[p]).Length() + 1e-6) << "cell " << k;
        }
        total += computeMeshVolume(*cell);
    }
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
        if (support::isConvex(*cell, 1e-6)) {
            EXPECT_TRUE(support::isClosed(*cell)) << "cell " << k;
            total += computeMeshVolume(*cell);
            ++shards;
            continue;
        }
        ZYK_DFmesh** pieces = nullptr;
        const int n = splitMeshPieces(cell.get(), &pieces);
        ASSERT_GE(n, 0);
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
        if (pieces != nullptr) {
            for (int i = 0; i < std::max(n, 0); ++i)
                destroyDFMesh(&pieces[i]);
            delete[] pieces;
        }
    }
    EXPECT_GE(shards, 20);
    EXPECT_NEAR(total / sourceVolume, 1.0, 1e-6);
}
