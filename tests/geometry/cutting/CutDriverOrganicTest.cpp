// An organic solid (a displaced sphere of a few thousand triangles, with
// bumps and hollows) shattered into Voronoi cells with seeds of every
// style, as the shatter does it: every cell cut from a copy of the mesh by
// the bisecting planes, nearest seed first, and split into its pieces.
// Every shard is a closed surface with a positive volume, every cell holds
// the volume of the solid inside its planes, and the shards add up to the
// solid. A plane through a hollow of the solid can leave a ring (a crater's
// rim cut off at its floor), so a shard's surface is a sphere or, rarely, a
// torus; the solid's surface is never pinched or torn.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/SeedRequests.h"
#include "support/ShardFacts.h"

using Mgc::MgcVector3;

namespace {

using support::DFMeshPtr;

// Seeds of one style for the mesh: pivot and first centre in the middle of
// its box, a path across it.
std::vector<MgcVector3> seedsOf(ZYK_DFmesh* mesh, int style, unsigned count)
{
    MgcVector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (uint32_t i = 0; i < mesh->numVertices; ++i) {
        const MgcVector3& p = mesh->vertices[i];
        lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const MgcVector3 centre = (lo + hi) * 0.5;
    support::SeedPlaces places;
    places.pivot = centre;
    places.centres = {centre, lo * 0.3 + hi * 0.7, lo * 0.7 + hi * 0.2};
    places.path = {lo * 0.9 + hi * 0.1, lo * 0.7 + hi * 0.3, centre,
                   lo * 0.3 + hi * 0.7, lo * 0.1 + hi * 0.9, lo * 0.2 + hi * 0.8};
    return support::seedsOfStyle(mesh, style, count, places);
}

struct ShatterFacts {
    int shards = 0;
    int cells = 0;
    int convexCells = 0;
    int convexRecognised = 0;
    int rings = 0;  // shards whose surface has a handle
    double volume = 0.0;
};

// Whether a closed cell is convex: every vertex behind every face plane.
bool geometricallyConvex(const ZYK_DFmesh& cell)
{
    return support::isConvex(cell, 1e-9);
}

// What the convexity test of the bodies sees: a closed mesh whose hull has
// its volume.
bool recognisedAsConvex(const ZYK_DFmesh& cell)
{
    if (!support::isClosed(cell))
        return false;
    ZYKmesh* hull = hullOfVertexSample(&cell, 512);
    if (hull == nullptr)
        return false;
    const double hullVolume = computeMeshVolume(*hull);
    destroyMesh(&hull);
    return std::fabs(hullVolume - computeMeshVolume(cell)) <= 1e-6 * hullVolume;
}

ShatterFacts shatter(const ZYK_DFmesh& source, const std::vector<MgcVector3>& seeds, int style)
{
    ShatterFacts facts;
    const support::FanSolid reference = support::FanSolid::of(source);
    const double solid = support::volume(source);
    const bool byPieces = meshHasPieces(const_cast<ZYK_DFmesh*>(&source));
    for (size_t k = 0; k < seeds.size(); ++k) {
        std::vector<MgcVector3> order = seeds;
        const MgcVector3 seed = seeds[k];
        std::stable_sort(order.begin(), order.end(), [&](const MgcVector3& a, const MgcVector3& b) {
            return (a - seed).SquaredLength() < (b - seed).SquaredLength();
        });
        DFMeshPtr cell(copyDFMesh(&source));
        bool alive = true;
        std::vector<std::pair<MgcVector3, MgcVector3>> planes;
        for (size_t i = 1; i < order.size() && alive; ++i) {
            const MgcVector3 normal = seed - order[i];
            if (normal.SquaredLength() < 1e-18)
                continue;
            planes.emplace_back(normal, (seed + order[i]) * 0.5);
            alive = cutMeshByPlane(cell.get(), normal, planes.back().second, byPieces) >= 0;
        }
        // Vertices within the cut's tolerance of a plane are taken to lie
        // on it, so a cell's volume matches to that tolerance, not exactly.
        const double exact = reference.volumeWithin(planes);
        if (!alive) {
            EXPECT_NEAR(exact, 0.0, 1e-6 * solid) << "style " << style << ", cell " << k;
            continue;
        }
        ++facts.cells;
        EXPECT_NEAR(support::volume(*cell), exact, 1e-6 * solid) << "style " << style << ", cell " << k;
        if (geometricallyConvex(*cell)) {
            ++facts.convexCells;
            facts.convexRecognised += recognisedAsConvex(*cell) ? 1 : 0;
        }
        ZYK_DFmesh** parts = nullptr;
        const int n = splitMeshPieces(cell.get(), &parts);
        std::vector<DFMeshPtr> shards;
        if (n > 1 && parts != nullptr) {
            for (int i = 0; i < cell->numPieces; ++i)
                if (parts[i] != nullptr)
                    shards.emplace_back(parts[i]);
        } else {
            for (int i = 0; parts != nullptr && i < cell->numPieces; ++i)
                destroyDFMesh(&parts[i]);
            shards.push_back(std::move(cell));
        }
        delete[] parts;
        for (const DFMeshPtr& shard : shards) {
            const support::ShardFacts f = support::shardFacts(*shard);
            EXPECT_TRUE(f.closed) << "style " << style << ", cell " << k;
            EXPECT_TRUE(f.eulerEven) << "style " << style << ", cell " << k;
            EXPECT_EQ(support::pinchedVertices(*shard), 0) << "style " << style << ", cell " << k;
            facts.rings += f.euler2 ? 0 : 1;
            EXPECT_EQ(f.zeroAreaFaces, 0) << "style " << style << ", cell " << k;
            EXPECT_GT(f.volume, 0.0) << "style " << style << ", cell " << k;
            facts.volume += f.volume;
            ++facts.shards;
        }
    }
    return facts;
}

}  // namespace

TEST(CutDriverOrganic, ShardsOfEveryStyleAreClosedAndAddUpToTheSolid)
{
    // 2,976 triangles and 50 cells; the slow builds shatter a coarser
    // pebble into fewer cells.
    const DFMeshPtr pebble = support::kSlowTestBuild ? support::pebbleMesh(16, 12) : support::pebbleMesh(48, 32);
    const unsigned count = support::kSlowTestBuild ? 8 : 50;
    const double solid = support::volume(*pebble);
    ASSERT_TRUE(support::isClosed(*pebble));
    int convexCells = 0, rings = 0, shards = 0;
    for (int style = 0; style <= 4; ++style) {
        DFMeshPtr mesh(copyDFMesh(pebble.get()));
        const std::vector<MgcVector3> seeds = seedsOf(mesh.get(), style, count);
        ASSERT_GE(seeds.size(), 2u) << "style " << style;
        const ShatterFacts facts = shatter(*pebble, seeds, style);
        EXPECT_GE(facts.shards, facts.cells) << "style " << style;
        EXPECT_NEAR(facts.volume / solid, 1.0, 1e-7) << "style " << style;
        EXPECT_EQ(facts.convexRecognised, facts.convexCells) << "style " << style;
        convexCells += facts.convexCells;
        rings += facts.rings;
        shards += facts.shards;
    }
    // Cells wholly inside the solid (uniform and Gaussian seeds make some
    // of the fifty; the few cells of the slow builds all reach the surface).
    if (!support::kSlowTestBuild) {
        EXPECT_GT(convexCells, 0);
    }
    // Rings are rare: cut only where a plane meets a hollow.
    EXPECT_LE(rings * 20, shards);
}
