// The older hull's point choice (per face, candidates never dropped) gives
// the same hull facts as the newer one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

support::MeshPtr hullOf(const std::vector<MgcVector3>& points)
{
    return support::MeshPtr(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
}

// A closed, outward, convex hull of the points whose corners are input points.
void expectSoundHull(const ZYKmesh* h, const std::vector<MgcVector3>& points, double tolerance)
{
    ASSERT_NE(h, nullptr);
    const auto facts = support::hullFacts(h);
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.consistentWinding);
    EXPECT_TRUE(facts.counterClockwise);
    EXPECT_EQ(facts.euler, 2);
    EXPECT_LE(support::worstHeightAbove(h, points), tolerance);
    for (uint32_t i = 0; i < h->numVertices; ++i)
        EXPECT_NE(std::find(points.begin(), points.end(), h->vertices[i]), points.end());
}

}  // namespace

TEST(OlderConvexHull3D, SpherePointsWithManyInteriorPointsLeaveNoPointOutside)
{
    std::vector<MgcVector3> points = support::randomSpherePoints(600, 5);
    for (uint32_t i = 0; i < 600; ++i)
        points.push_back(points[i] * (0.1 + 0.8 * ((i * 37) % 100) / 100.0));
    std::shuffle(points.begin(), points.end(), std::mt19937(4));
    support::MeshPtr h = hullOf(points);
    expectSoundHull(h.get(), points, 1e-5);
    EXPECT_LE(h->numVertices, 600u);
    EXPECT_GT(support::hullFacts(h.get()).volume, 0.95 * 4.0 / 3.0 * M_PI);
}

TEST(OlderConvexHull3D, CubeLatticeWithDuplicatesGivesSixQuadsOfUnitVolume)
{
    std::vector<MgcVector3> points;
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j)
            for (int k = 0; k <= 3; ++k)
                points.emplace_back(i / 3.0, j / 3.0, k / 3.0);
    for (const MgcVector3& c : support::cubePoints())
        points.push_back(c);
    std::shuffle(points.begin(), points.end(), std::mt19937(8));
    support::MeshPtr h = hullOf(points);
    expectSoundHull(h.get(), points, 1e-5);
    EXPECT_EQ(h->numVertices, 8u);
    ASSERT_EQ(h->numFaces, 6u);
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(h->faces[f].numVertices, 4u);
    EXPECT_NEAR(support::hullFacts(h.get()).volume, 1.0, 1e-12);
}

TEST(OlderConvexHull3D, SmallAndLargeScalesGiveSoundHulls)
{
    for (const double scale : {1e-3, 1.0, 1e4}) {
        std::vector<MgcVector3> points;
        for (const MgcVector3& p : support::randomSpherePoints(200, 9))
            points.push_back(p * scale);
        for (uint32_t i = 0; i < 200; ++i)
            points.push_back(points[i] * 0.5);
        support::MeshPtr h = hullOf(points);
        SCOPED_TRACE(scale);
        expectSoundHull(h.get(), points, 1e-5 * std::min(1.0, scale));
    }
}

TEST(OlderConvexHull3D, DegenerateInputGivesNoHull)
{
    const std::vector<std::vector<MgcVector3>> flat = {
        {},
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}},
    };
    for (size_t i = 0; i < flat.size(); ++i)
        EXPECT_EQ(hullOf(flat[i]), nullptr) << i;
    support::MeshPtr triangle = hullOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->numFaces, 1u);
    EXPECT_EQ(triangle->numVertices, 3u);
}

// A slab 1e-5 thick that the per-face choice folded over itself, every step
// seeing and making more faces than the last (over ten seconds on these 400
// points, far longer on a few thousand): the build now finishes at once
// with a sound hull.
TEST(OlderConvexHull3D, NearlyFlatSlabGivesASoundHull)
{
    const std::vector<MgcVector3> points = support::slabPoints(400, 88, 1e-5);
    support::MeshPtr h = hullOf(points);
    ASSERT_NE(h, nullptr);
    // Points passed over as within 1e-5 of a face may end up a little
    // farther above a later one.
    expectSoundHull(h.get(), points, 2e-5);
    EXPECT_GT(support::hullFacts(h.get()).volume, 0.0);
}
