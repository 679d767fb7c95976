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

// Not met yet, in either form: a point outside a hull that is still thin
// takes as seen the faces whose planes pass within 1e-5 of its distance
// from them (the visibility test is an angle), and on a hull thinner than
// that reach those include faces on its far side. Coning them to the point
// leaves points far outside the result, or, when a point sees every face,
// no surface at all (no hull). Every point is held here within 1e-4 of the
// width (what the angle test allows a random cloud, see the scale tests);
// more than half the seeds below fail that at thicknesses of 3e-5 and
// 1e-4 of the width, a few at 1e-3.
//
// Traced step by step on such sets, three things go wrong, each alone
// enough to fail: (1) faces the new point lies behind by a fraction of the
// tolerance are taken as seen, and the new faces hinged on their short
// edges come out steeply tilted (a hull corner then lies far in front of
// one); (2) a new face is turned inwards when the interior point lies
// within 1e-5 of |g - p| behind its plane, which on a thin hull the
// outward side often is (the orientation test has a margin where the
// plain sign is sound, as g lies strictly inside); (3) a pending point
// within the tolerance of every face plane is dropped as inside, though
// on a thin hull it can lie far outside beyond the rim, and the hull then
// grows past it. Mending all three (leaving out of the seen set the faces
// the point lies behind by more than a hundredth of the tolerance, turning
// new faces by the plain sign, and building again without dropping points
// when a dropped one ends up outside) meets this test, the needle and the
// cluster tests; but it also turns some hulls that were within the
// tolerance into others (two corners of a tight cluster instead of one),
// and the cuttable form of a slab a tolerance thick then no longer falls
// back to the plain form's hull. Each mend alone breaks such slabs.
TEST(ConvexHull3DSlab, DISABLED_ThinSlabHasAHullHoldingEveryPoint)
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
// thick, turned at random, from a millimetre to 1e30 long. Not met yet for
// the same reasons as the slabs above: a few of them come out with edges
// of one face, or with points up to 4e-4 of their length outside.
TEST(ConvexHull3DSlab, DISABLED_NeedlesHaveClosedHullsHoldingEveryPoint)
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
