// Seeds of every style land inside the mesh's hull, even on thin and small
// meshes and with centres, pivots and paths far outside it, and no
// generator step runs without end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/SeedRequests.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

support::MeshPtr hullOf(const ZYK_DFmesh& mesh)
{
    return support::MeshPtr(convexHull3D(mesh.vertices, mesh.numVertices));
}

struct Fixture {
    std::string name;
    support::Solid solid;
};

// A thin triangular prism lying within 2.6 of the origin, a thin slab and a
// small cube away from the origin.
std::vector<Fixture> thinAndSmallMeshes()
{
    const std::vector<MgcVector3> triangle = {{-2.6, 0.0, 0.0}, {1.3, -2.2, 0.0}, {1.3, 2.2, 0.0}};
    return {
        {"thin triangular prism", support::prism(triangle, -0.05, 0.05)},
        {"thin slab", support::box(MgcVector3(-1.5, -1.0, -0.02), MgcVector3(1.5, 1.0, 0.02))},
        {"small cube", support::box(MgcVector3(4.0, 4.0, 4.0), MgcVector3(4.06, 4.06, 4.06))},
    };
}

// A request of the style with its centres, pivot and path far from the
// mesh (10 along y from the mesh's middle).
std::vector<MgcVector3> seedsOf(ZYK_DFmesh* mesh, int style, unsigned count)
{
    MgcVector3 middle;
    for (uint32_t i = 0; i < mesh->numVertices; ++i)
        middle += mesh->vertices[i];
    middle = middle / static_cast<double>(mesh->numVertices);
    const MgcVector3 far = middle + MgcVector3(0.0, 10.0, 0.0);
    support::SeedPlaces places;
    places.pivot = far;
    places.centres = {far, middle - MgcVector3(0.0, 0.0, 10.0)};
    places.path = {far, middle, middle - MgcVector3(0.0, 10.0, 0.0)};
    places.numRings = 3;
    places.minNumRings = 2;
    places.seed = 7;
    return support::seedsOfStyle(mesh, style, count, places);
}

// Gaussian seeds (style 1) about one centre; none when the request fails.
std::vector<MgcVector3> gaussianSeeds(ZYK_DFmesh* mesh, const MgcVector3& centre, double width, unsigned count,
                                      unsigned seed)
{
    std::vector<MgcVector3> points(count);
    zyk_shatter_params params;
    params.points = points.data();
    params.numShards = count;
    params.numPoints = 0;
    params.width = width;
    params.numCenters = 1;
    params.center = params.centers[0] = centre;
    params.seed = seed;
    if (!generateGaussianPoints(mesh, &params))
        return {};
    points.resize(params.numPoints);
    return points;
}

}  // namespace

TEST(SeedPointBounds, SeedsOfEveryStyleLieInsideTheHullOfThinAndSmallMeshes)
{
    for (const Fixture& fixture : thinAndSmallMeshes()) {
        support::DFMeshPtr mesh = support::dfMeshOf(fixture.solid);
        const support::MeshPtr hull = hullOf(*mesh);
        ASSERT_NE(hull.get(), nullptr) << fixture.name;
        for (int style = 0; style <= 4; ++style) {
            const std::vector<MgcVector3> seeds = seedsOf(mesh.get(), style, 24);
            EXPECT_FALSE(seeds.empty()) << fixture.name << ", style " << style;
            for (const MgcVector3& p : seeds)
                EXPECT_TRUE(pointInConvexMesh(p, hull.get(), 1e-9))
                    << fixture.name << ", style " << style << ": " << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST(SeedPointBounds, PushedPointsEndInsideTheHull)
{
    const support::Solid prism = thinAndSmallMeshes()[0].solid;
    support::MeshPtr hull(convexHull3D(prism.points.data(), static_cast<uint32_t>(prism.points.size())));
    ASSERT_NE(hull.get(), nullptr);
    const MgcVector3 starts[] = {{0.0, 10.0, 0.0}, {0.0, 10.0, 3.0}, {-40.0, -3.0, 1.0}, {1e6, 1e6, -1e6}};
    for (const MgcVector3& start : starts) {
        for (bool snap : {false, true}) {
            MgcVector3 p = start;
            EXPECT_TRUE(pushPointIntoMesh(hull.get(), p, snap));
            EXPECT_TRUE(pointInConvexMesh(p, hull.get(), 1e-9)) << start.x << " " << start.y << " " << start.z;
            EXPECT_LT(p.Length(), 2.61);
        }
    }
}

TEST(SeedPointBounds, SeparatingEqualPointsFarFromTheOriginEnds)
{
    // The nudge is lost to rounding at 1e15: the pair never parts, and the
    // repeated separation still ends.
    std::vector<MgcVector3> points(4, MgcVector3(0.0, 1e15, 0.0));
    separateNeighbours(points.data(), 4, MgcVector3(1e-4, 0.0, 0.0), true);
    for (const MgcVector3& p : points)
        EXPECT_TRUE(std::isfinite(p.y));
}

TEST(SeedPointBounds, GaussianSeedsAroundAFarCentreWithNoSpreadEnd)
{
    support::DFMeshPtr mesh = support::dfMeshOf(thinAndSmallMeshes()[0].solid);
    const support::MeshPtr hull = hullOf(*mesh);
    // The request may make no seed; the ones it makes lie in the hull.
    for (const MgcVector3& p : gaussianSeeds(mesh.get(), MgcVector3(0.0, 1e15, 0.0), 0.0, 16, 3))
        EXPECT_TRUE(pointInConvexMesh(p, hull.get(), 1e-9));
}

namespace {

// Root mean square distance of Gaussian seeds from their centre (the
// origin), for a 4 x 2 x 1 box about the origin turned by `turn`.
double gaussianSpread(const Mgc::MgcMatrix3& turn)
{
    support::Solid box = support::box(MgcVector3(-2.0, -1.0, -0.5), MgcVector3(2.0, 1.0, 0.5));
    for (MgcVector3& p : box.points)
        p = turn * p;
    support::DFMeshPtr mesh = support::dfMeshOf(box);
    const std::vector<MgcVector3> points = gaussianSeeds(mesh.get(), MgcVector3(), 0.2, 40, 21);
    if (points.empty())
        return -1.0;
    double sum = 0.0;
    for (const MgcVector3& p : points)
        sum += p.SquaredLength();
    return std::sqrt(sum / static_cast<double>(points.size()));
}

}  // namespace

// The spread of Gaussian seeds follows the size of the mesh, not the way
// it is turned (nor the signs the box fit gives its axes).
TEST(SeedPointBounds, GaussianSpreadDoesNotDependOnHowTheMeshIsTurned)
{
    Mgc::MgcMatrix3 identity, turned, mirrorTurn;
    identity.FromAxisAngle(MgcVector3(0.0, 0.0, 1.0), 0.0);
    turned.FromAxisAngle(MgcVector3(0.3, -0.5, 0.8) / MgcVector3(0.3, -0.5, 0.8).Length(), 2.4);
    mirrorTurn.FromAxisAngle(MgcVector3(0.0, 0.0, 1.0), M_PI);
    const double straight = gaussianSpread(identity);
    ASSERT_GT(straight, 0.0);
    EXPECT_NEAR(gaussianSpread(turned) / straight, 1.0, 1e-3);
    EXPECT_NEAR(gaussianSpread(mirrorTurn) / straight, 1.0, 1e-3);
}
