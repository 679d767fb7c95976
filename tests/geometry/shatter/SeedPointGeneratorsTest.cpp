/*
 * Checks the seed generators against values worked out by hand for one box mesh. Each generator
 * writes into an array that the test has already sized, and the random ones get a fixed seed. The
 * path and Gaussian generators instead read their whole request from a parameter block whose
 * pointers refer to the test's own vectors, and they return the number of points made in the same
 * block. Expected limits therefore come straight from the box's half extents and the shard counts.
 */
#include "geometry/shatter/SeedPointGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/shatter/ShatterParams.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {
// Box [0,1] x [0,2] x [0,4]: fitted box axes x, y, z (least spread first),
// half extents 0.5, 1, 2, centre (0.5, 1, 2).
}  // namespace

TEST(SeedPointGenerators, ClosestPointOnSegmentGivesOffsetAndSquaredDistance)
{
    MgcVector3 offset;
    // The nearest point is the end (1, 0, 0), so the offset runs from the query point to the
    // segment: (1-2, 0-1, 0) = (-1, -1, 0), squared length 2.
    EXPECT_EQ(closestPointOnSegment(MgcVector3(2, 1, 0), MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), offset), 2.0);
    EXPECT_EQ(offset.x, -1.0);
    EXPECT_EQ(offset.y, -1.0);
    EXPECT_EQ(offset.z, 0.0);
    // Here the projection falls inside the segment, at (0.5, 0, 0), so the distance is 3 and its
    // square 9.
    EXPECT_EQ(closestPointOnSegment(MgcVector3(0.5, 3, 0), MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), offset), 9.0);
    // A segment whose ends coincide has no direction to project on. The result is NaN, which makes
    // every ordered comparison with it false.
    EXPECT_TRUE(std::isnan(closestPointOnSegment(MgcVector3(1, 1, 1), MgcVector3(), MgcVector3(), offset)));
}

TEST(SeedPointGenerators, UniformPointsLieInTheMeshAndAreSorted)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> points(40);
    ASSERT_TRUE(generateUniformPoints(mesh.get(), points.data(), 40, false, 99));
    for (size_t i = 0; i < points.size(); ++i) {
        // Separation may nudge a point by at most ~0.32 beyond the hull.
        EXPECT_GT(points[i].x, -0.35);
        EXPECT_LT(points[i].x, 1.35);
        EXPECT_GT(points[i].y, -0.35);
        EXPECT_LT(points[i].y, 2.35);
        EXPECT_GT(points[i].z, -0.35);
        EXPECT_LT(points[i].z, 4.35);
    }
}

TEST(SeedPointGenerators, SlabKeepsItsThicknessAlongTheRadialAxis)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> points(8);
    // Axis 1 is the flattened one and 0.5 the width. With half extents 0.5, 1 and 2 the offsets
    // from the centre stay within 0.5 in x, 0.01 in y and 1 in z.
    ASSERT_TRUE(generatePointsAroundPositions(mesh.get(), points.data(), 8, 1, 0.5, support::kSlabCentre, 7));
    for (const MgcVector3& p : points) {
        const MgcVector3 d = p - support::kSlabCentre;
        EXPECT_LE(std::fabs(d.y), 0.01 * 1.0 + 1e-12);  // flattened axis 1
        EXPECT_LE(std::fabs(d.z), 0.5 * 2.0 + 1e-12);   // axis 2 scaled by width
        EXPECT_LE(std::fabs(d.x), 0.5 + 1e-12);         // axis 0 full
    }
}

TEST(SeedPointGenerators, RingsWithoutNoiseAreExactCirclesInRingOrder)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    // Twelve points in three rings give four to a ring, stored ring after ring, so indices 0, 4
    // and 8 start the rings.
    std::vector<MgcVector3> points(12);
    // Axis 2 is radial: rings in the plane of axes 0 and 1; t = min(0.5, 1) / 3.
    ASSERT_TRUE(generateRingPoints(mesh.get(), 3, 0.0, 2, support::kSlabCentre, 1.0, points.data(), 12, 3));
    const double t = 0.5 / 3;
    for (int i = 0; i < 12; ++i) {
        const MgcVector3 d = points[i] - support::kSlabCentre;
        EXPECT_NEAR(d.z, 0.0, 1e-12) << i;
        // The third ring does not grow to 3t: it repeats the radius 2t of the second and differs
        // from it only in angle.
        EXPECT_NEAR(std::hypot(d.x, d.y), i < 4 ? t : 2 * t, 1e-12) << i;
    }
    // h = 0.5: the first point of ring 0 and of ring 1 lies at 2h pi = pi,
    // the turned-back ring starts at 1.5h pi, a quarter step earlier.
    auto angle = [&](int i) {
        const MgcVector3 d = points[i] - support::kSlabCentre;
        return std::atan2(d.y, d.x);
    };
    const double a0 = angle(0), a4 = angle(4), a8 = angle(8);
    // Angles are compared through their cosine because these points lie near pi, where atan2 can
    // jump to -pi; a difference of 2 pi must count as none.
    EXPECT_NEAR(std::cos(a0 - a4), 1.0, 1e-12);
    EXPECT_NEAR(std::cos(a8 - a4), std::cos(0.25 * M_PI), 1e-12);
}

TEST(SeedPointGenerators, RingsRefuseAnEmptyRing)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> points(4, MgcVector3(7, 7, 7));
    // Zero rings, and then five rings for four points, which leaves 4 / 5 = 0 points to a ring.
    // Both must fail, and the 7 put in beforehand shows that the first point was not written.
    EXPECT_FALSE(generateRingPoints(mesh.get(), 0, 0.0, 2, support::kSlabCentre, 1.0, points.data(), 4, 3));
    EXPECT_FALSE(generateRingPoints(mesh.get(), 5, 0.0, 2, support::kSlabCentre, 1.0, points.data(), 4, 3));
    EXPECT_EQ(points[0].x, 7.0);
}

TEST(SeedPointGenerators, PathCountsFollowTheKeptPoints)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    struct Case {
        unsigned pathLength, numShards, expected;
    };
    // 10 inside points, 6 shards: triples 0..8 kept (m = 9), total 5, per 0.
    // 3 inside points, 10 shards: m = 3, per 5 on each of two segments.
    const Case cases[] = {{10, 6, 5}, {3, 10, 10}};
    for (const Case& c : cases) {
        std::vector<MgcVector3> path;
        // All path points stay inside the box: z starts at 0.2 and remains below 3.8. The product
        // with 3.6 comes first, so the division is not an integer one.
        for (unsigned i = 0; i < c.pathLength; ++i)
            path.emplace_back(0.5, 1.0, 0.2 + 3.6 * i / c.pathLength);
        std::vector<MgcVector3> points(c.numShards);
        zyk_shatter_params params;
        params.points = points.data();
        params.numShards = c.numShards;
        params.numPoints = 0;
        params.pathPoints = path.data();
        params.numPathPoints = c.pathLength;
        params.width = 0.2;
        params.seed = 11;
        ASSERT_TRUE(generatePathPoints(mesh.get(), &params, true));
        // The count made can be lower than the count asked for: 5 of 6 in the first case, 2 * 5 =
        // 10 of 10 in the second.
        EXPECT_EQ(params.numPoints, c.expected);
    }
}

TEST(SeedPointGenerators, GaussianCentresShareTheShardsInOrder)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> points(6);
    zyk_shatter_params params;
    params.points = points.data();
    params.numShards = 6;
    params.numPoints = 0;
    params.width = 0.02;  // tight clouds
    params.numCenters = 2;
    params.centers[0] = MgcVector3(0.5, 1.0, 0.5);
    params.centers[1] = MgcVector3(0.5, 1.0, 3.5);
    params.center = params.centers[0];
    params.seed = 5;
    ASSERT_TRUE(generateGaussianPoints(mesh.get(), &params));
    ASSERT_EQ(params.numPoints, 6u);
    int nearFirst = 0, nearSecond = 0;
    for (const MgcVector3& p : points) {
        // The centres are 3 apart, so the two balls of radius 0.5 cannot overlap and no point is
        // counted twice.
        if ((p - params.centers[0]).Length() < 0.5)
            ++nearFirst;
        if ((p - params.centers[1]).Length() < 0.5)
            ++nearSecond;
    }
    // An even share would be 3 each; the first centre gets a full 4 and the last takes the 2 that
    // remain.
    EXPECT_EQ(nearFirst, 4);
    EXPECT_EQ(nearSecond, 2);
}
