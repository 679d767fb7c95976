/*
 * Exercises the generator forms that take the mesh built by meshOf, together with the older path
 * generator, which is run on both mesh types. The tests pin down what callers can rely on: spacing
 * between uniform points, a Gaussian count capped at the request, ring radii that ignore the
 * width, and seeds drawn onto a path. Requests go in through the parameter block, and its
 * numPoints holds the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(SeedPointOlderForms, UniformPointsKeepTheirDistance)
{
    support::MeshPtr mesh = support::meshOf(support::slab(), support::kPlacedWithUVs);
    std::vector<MgcVector3> points(12);
    unsigned made = 0;
    ASSERT_TRUE(generateUniformPoints(mesh.get(), points.data(), 12, false, 31, &made));
    EXPECT_EQ(made, 12u);
    // Visits each pair once. The limit is a squared distance, so 0.001 means points at least about
    // 0.032 apart.
    for (unsigned i = 0; i < made; ++i)
        for (unsigned j = i + 1; j < made; ++j)
            EXPECT_GE((points[i] - points[j]).SquaredLength(), 0.001);
}

TEST(SeedPointOlderForms, GaussianNeverExceedsTheRequest)
{
    support::MeshPtr mesh = support::meshOf(support::slab(), support::kPlacedWithUVs);
    // Four centres and six shards: per centre 1, rounded up to a pair each,
    // would make eight points; the request stops at six.
    std::vector<MgcVector3> points(10, MgcVector3(-9, -9, -9));
    // The array has four places more than the shards asked for, filled with -9, a value outside
    // the box. Eight points would overwrite places 6 and 7 and be noticed without leaving the
    // array.
    zyk_shatter_params params;
    params.points = points.data();
    params.numShards = 6;
    params.numPoints = 0;
    params.width = 0.5;
    params.numCenters = 4;
    for (int i = 0; i < 4; ++i)
        params.centers[i] = MgcVector3(0.5, 1.0, 0.5 + i);
    params.center = support::kSlabCentre;
    params.seed = 8;
    ASSERT_TRUE(generateGaussianPoints(mesh.get(), &params));
    EXPECT_EQ(params.numPoints, 6u);
    for (unsigned i = 6; i < 10; ++i)
        EXPECT_EQ(points[i].x, -9.0);
}

TEST(SeedPointOlderForms, RingsGrowByTheBaseRadius)
{
    support::MeshPtr mesh = support::meshOf(support::slab(), support::kPlacedWithUVs);
    std::vector<MgcVector3> points(9);
    ASSERT_TRUE(generateRingPoints(mesh.get(), 3, 0.0, 2, support::kSlabCentre, 0.25, points.data(), 9, 4));
    const double t = 0.5 / 3;  // no width factor
    for (int i = 0; i < 9; ++i) {
        const MgcVector3 d = points[i] - support::kSlabCentre;
        const double rho = std::hypot(d.x, d.y);
        // Three points to a ring: indices 3 to 5 give 2t and 6 to 8 give 3t = 0.5, the half extent
        // of axis 0. The width of 0.25 passed above changes none of these radii. Only the first
        // ring is allowed a deviation, half a percent of t.
        if (i < 3)
            EXPECT_NEAR(rho, t, 0.005 * t + 1e-12);
        else
            EXPECT_NEAR(rho, (i / 3 + 1) * t, 1e-12);
    }
}

TEST(SeedPointOlderForms, PathBySegmentsPullsPointsTowardThePath)
{
    std::vector<MgcVector3> path = {{0.5, 1, 0.5}, {0.5, 1, 2.0}, {0.5, 1, 3.5}};
    for (bool engine : {false, true}) {
        std::vector<MgcVector3> points(8);
        zyk_shatter_params params;
        params.points = points.data();
        params.numShards = 8;
        params.numPoints = 0;
        params.pathPoints = path.data();
        params.numPathPoints = 3;
        params.width = 0.0;  // all the way onto the path
        params.seed = 3;
        support::MeshPtr engineMesh = support::meshOf(support::slab(), support::kPlacedWithUVs);
        support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
        // The overload is chosen by the mesh type, so both calls take the same request and must
        // meet the same expectations.
        const bool ok = engine ? generatePathPointsOld(engineMesh.get(), &params, true)
                               : generatePathPointsOld(mesh.get(), &params, true);
        ASSERT_TRUE(ok);
        ASSERT_EQ(params.numPoints, 8u);
        int onPath = 0;
        // The path runs parallel to z at x = 0.5, y = 1, so matching x and y is enough to lie on
        // its line.
        for (const MgcVector3& p : points)
            onPath += (std::fabs(p.x - 0.5) < 1e-9 && std::fabs(p.y - 1.0) < 1e-9) ? 1 : 0;
        EXPECT_GE(onPath, 6);  // separation may nudge a close pair off the line
        // A single path point forms no segment, so the otherwise unchanged request must be
        // refused.
        params.numPathPoints = 1;
        EXPECT_FALSE(engine ? generatePathPointsOld(engineMesh.get(), &params, true)
                            : generatePathPointsOld(mesh.get(), &params, true));
    }
}
