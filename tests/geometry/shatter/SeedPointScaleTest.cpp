// A solid a few centimetres or millimetres wide gets the seeds a metre-wide
// one gets: every style makes as many, all apart and inside the hull, and
// the cells cut around them share out the solid's volume. Flat meshes stay
// refused at any size.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/MeshFacts.h"
#include "support/SeedRequests.h"
#include "support/TestMeshes.h"
#include "support/VoronoiCells.h"

using Mgc::MgcVector3;

namespace {

support::DFMeshPtr cube(double side)
{
    return support::dfMeshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(side, side, side)));
}

// A request of the style with its pivot, centre and path inside the cube.
std::vector<MgcVector3> seedsOf(ZYK_DFmesh* mesh, double side, int style, unsigned count)
{
    const MgcVector3 middle(0.5 * side, 0.5 * side, 0.5 * side);
    support::SeedPlaces places;
    places.pivot = middle;
    places.centres = {middle};
    places.path = {MgcVector3(0.1 * side, 0.5 * side, 0.5 * side), middle,
                   MgcVector3(0.9 * side, 0.5 * side, 0.5 * side)};
    places.seed = 11;
    return support::seedsOfStyle(mesh, style, count, places);
}

double closestPair(const std::vector<MgcVector3>& points)
{
    double closest = 1e300;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            closest = std::min(closest, (points[i] - points[j]).Length());
    return closest;
}

}  // namespace

TEST(SeedPointScale, SmallCubesGetTheSeedsOfAMetreWideOne)
{
    support::DFMeshPtr metre = cube(1.0);
    for (int style = 0; style <= 4; ++style) {
        const size_t asked = seedsOf(metre.get(), 1.0, style, 20).size();
        ASSERT_GE(asked, 18u) << "style " << style;
        for (double side : {0.1, 0.05, 0.03, 1e-2, 1e-3, 1e-4}) {
            support::DFMeshPtr mesh = cube(side);
            const support::MeshPtr hull(convexHull3D(mesh->vertices, mesh->numVertices));
            const std::vector<MgcVector3> seeds = seedsOf(mesh.get(), side, style, 20);
            EXPECT_EQ(seeds.size(), asked) << "side " << side << ", style " << style;
            // Seeds that bound cells of their own, not piled on one place.
            EXPECT_GT(closestPair(seeds), 1e-4 * side) << "side " << side << ", style " << style;
            // The push into the hull leaves a point lying within 1e-5 in
            // front of a face plane where it is.
            for (const MgcVector3& p : seeds)
                EXPECT_TRUE(pointInConvexMesh(p, hull.get(), 1e-5)) << "side " << side << ", style " << style;
        }
    }
}

TEST(SeedPointScale, FlatMeshesGetNoSeedsAtAnySize)
{
    for (double side : {2.0, 0.03, 1e-3}) {
        // A sheet 1e-7 of its width thick, and a single square.
        support::DFMeshPtr sheet =
            support::dfMeshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(side, side, 1e-7 * side)));
        support::Solid square = support::unitSquare();
        for (MgcVector3& p : square.points)
            p = p * side;
        support::DFMeshPtr quad = support::dfMeshOf(square);
        for (int style = 0; style <= 4; ++style) {
            EXPECT_TRUE(seedsOf(sheet.get(), side, style, 20).empty()) << "side " << side << ", style " << style;
            EXPECT_TRUE(seedsOf(quad.get(), side, style, 20).empty()) << "side " << side << ", style " << style;
        }
    }
}

TEST(SeedPointScale, SmallCubesShatterIntoClosedCellsThatKeepTheVolume)
{
    // (Below about 2 mm the cutter itself loses volume: it measures its
    // tolerances in units of the mesh only down to a half extent of 1e-4.)
    for (double side : {0.03, 3e-3}) {
        support::DFMeshPtr source = cube(side);
        const double sourceVolume = support::volume(*source);
        const std::vector<MgcVector3> seeds = support::uniformSeeds(source.get(), 20, 4242);
        ASSERT_EQ(seeds.size(), 20u) << "side " << side;
        double total = 0.0;
        for (size_t k = 0; k < seeds.size(); ++k) {
            support::DFMeshPtr cell = support::voronoiCell(*source, seeds, k, false);
            ASSERT_NE(cell, nullptr) << "side " << side << ", cell " << k;
            EXPECT_TRUE(support::isClosed(*cell)) << "side " << side << ", cell " << k;
            const double v = support::volume(*cell);
            EXPECT_GT(v, 0.0) << "side " << side << ", cell " << k;
            total += v;
        }
        EXPECT_NEAR(total / sourceVolume, 1.0, 1e-9) << "side " << side;
    }
}
