// Hulls of thin slabs: random points in a box a thousandth as thick as it is
// wide or thinner, and so three or more times as thick as the distance
// tolerance (1e-5 of a unit set, 1e-7 of a wider one).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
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
