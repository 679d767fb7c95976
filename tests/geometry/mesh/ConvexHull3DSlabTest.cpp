// Hulls of thin slabs: random points in a box a thousandth as thick as it is
// wide or thinner, and so three or more times as thick as the distance
// tolerance (1e-5 of a unit set, 1e-7 of a wider one).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/HullPointSets.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

// Both forms give a hull that holds every point within 1e-4 of the width
// (what the angle test of visibility allows a random cloud, see the scale
// tests). On a hull this thin the margins of the build's standard rules
// span its whole thickness: a point outside sees faces it lies a fraction
// of the tolerance behind, new faces are turned by an interior point within
// the margin of their planes, and points within the tolerance of every face
// plane are dropped though they lie beyond the rim. Such a first result is
// found unsound and built again by the strict rules.
TEST(ConvexHull3DSlab, ThinSlabHasAHullHoldingEveryPoint)
{
    for (double width : {1.0, 1e6}) {
        for (double share : {3e-5, 1e-4, 1e-3}) {
            for (unsigned seed = 1; seed <= 20; ++seed) {
                const std::string name = "width " + std::to_string(width) + ", thickness " + std::to_string(share) +
                                         ", seed " + std::to_string(seed);
                std::vector<MgcVector3> points = support::slabPoints(512, seed, share);
                for (MgcVector3& p : points)
                    p = p * width;
                support::MeshPtr h(convexHull3D(points.data(), 512));
                EXPECT_NE(h.get(), nullptr) << name;
                if (h != nullptr) {
                    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-4 * width) << name;
                }
                support::DFMeshPtr d(convexHull3DDF(points.data(), 512));
                EXPECT_NE(d.get(), nullptr) << name;
                if (d != nullptr) {
                    EXPECT_LE(support::worstHeightAbove(*d, points), 1e-4 * width) << name;
                }
            }
        }
    }
}

// Needles, points in a box or a cylinder 3e-4 to 1e-2 of their length
// thick, turned at random, from a millimetre to 1e30 long: both forms give
// a closed hull holding every point within 1e-4 of the length (mended as
// the slabs above are).
TEST(ConvexHull3DSlab, NeedlesHaveClosedHullsHoldingEveryPoint)
{
    for (double length : {1e-3, 1.0, 37.0, 1e4, 1e30}) {
        for (double share : {3e-4, 1e-3, 1e-2}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                const std::string name = "length " + std::to_string(length) + ", thickness " + std::to_string(share) +
                                         ", seed " + std::to_string(seed);
                const std::vector<std::pair<std::string, std::vector<MgcVector3>>> needles = {
                    {"box needle, " + name,
                     support::scaledPoints(support::turned(support::boxCloud(300, seed + 70, 1.0, share, share), seed),
                                           length)},
                    {"cylinder needle, " + name,
                     support::scaledPoints(support::cylinderPoints(300, seed + 90, share, 1.0, seed % 2 == 1), length)},
                };
                for (const auto& [needle, points] : needles) {
                    const uint32_t n = static_cast<uint32_t>(points.size());
                    const double bound = 1e-4 * support::widestExtent(points);
                    support::MeshPtr h(convexHull3D(points.data(), n));
                    ASSERT_NE(h.get(), nullptr) << needle;
                    EXPECT_TRUE(support::isClosed(*h)) << needle;
                    EXPECT_LE(support::worstHeightAbove(h.get(), points), bound) << needle;
                    support::DFMeshPtr d(convexHull3DDF(points.data(), n));
                    ASSERT_NE(d.get(), nullptr) << needle;
                    EXPECT_TRUE(support::isClosed(*d)) << needle;
                    EXPECT_LE(support::worstHeightAbove(*d, points), bound) << needle;
                }
            }
        }
    }
}

// Spheres of 300 points from a thousand to ten million radii from the
// origin, a millimetre to 1e30 across: both forms give a closed hull
// holding every point within 1e-4 of the set's width.
TEST(ConvexHull3DSlab, FarSpheresHaveClosedHullsHoldingEveryPoint)
{
    for (double radius : {1e-3, 1.0, 37.0, 1e4, 1e30}) {
        for (double away : {1e3, 1e5, 1e7}) {
            for (unsigned seed = 1; seed <= 2; ++seed) {
                const std::string name = "radius " + std::to_string(radius) + ", " + std::to_string(away) +
                                         " radii away, seed " + std::to_string(seed);
                const std::vector<MgcVector3> points =
                    support::scaledPoints(support::randomSpherePoints(300, seed + 30), radius,
                                          MgcVector3(away, -0.5 * away, 0.25 * away) * radius);
                const double bound = 1e-4 * support::widestExtent(points);
                support::MeshPtr h(convexHull3D(points.data(), 300));
                ASSERT_NE(h.get(), nullptr) << name;
                EXPECT_TRUE(support::isClosed(*h)) << name;
                EXPECT_LE(support::worstHeightAbove(h.get(), points), bound) << name;
                support::DFMeshPtr d(convexHull3DDF(points.data(), 300));
                ASSERT_NE(d.get(), nullptr) << name;
                EXPECT_TRUE(support::isClosed(*d)) << name;
                EXPECT_LE(support::worstHeightAbove(*d, points), bound) << name;
            }
        }
    }
}
