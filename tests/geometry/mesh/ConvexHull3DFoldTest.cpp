// Sets on which a point being added lies within the distance tolerance of
// faces it is behind: tight clusters (a corner of the hull then has close
// neighbours on either side of its faces), lattices jittered by about the
// tolerance, points scattered within the tolerance of a cube's faces and
// points on a cylinder (long thin faces round its rim). The angle test
// takes such faces as seen, and coning them to the new point folds the
// surface in: new faces hinged on short edges come out steeply tilted, and
// such a first result is built again by the strict rules.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/HullChecksumTable.h"
#include "support/HullPointSets.h"
#include "support/MeshFacts.h"

using Mgc::MgcVector3;

// Both forms give a closed hull that holds every point within 1e-4 of the
// set's width (the tolerance is 1e-5 of it or less): a first result with
// edges of one face or points outside is built again by the strict rules
// (see the slab tests).
TEST(ConvexHull3DFold, PointsWithinTheToleranceOfFacesTheyAreBehindGiveAClosedHullHoldingThemAll)
{
    struct Case {
        std::string name;
        std::function<std::vector<MgcVector3>()> points;
    };
    const std::vector<Case> cases = {
        {"8 clusters 2e-5 wide, seed 1", [] { return support::clusterPoints(400, 1, 8, 1e-5); }},
        {"8 clusters 2e-5 wide, seed 2", [] { return support::clusterPoints(400, 2, 8, 1e-5); }},
        {"8 clusters 2e-5 wide, seed 3", [] { return support::clusterPoints(400, 3, 8, 1e-5); }},
        {"8 clusters 2e-5 wide, seed 4", [] { return support::clusterPoints(400, 4, 8, 1e-5); }},
        {"8 clusters 2e-5 wide, 37 times larger",
         [] { return support::scaledPoints(support::clusterPoints(400, 2, 8, 1e-5), 37.0); }},
        {"8 clusters 2e-5 wide, 1e4 times larger",
         [] { return support::scaledPoints(support::clusterPoints(400, 1, 8, 1e-5), 1e4); }},
        {"8 clusters 2e-5 wide, 1e-3 times as large",
         [] { return support::scaledPoints(support::clusterPoints(400, 2, 8, 1e-5), 1e-3); }},
        {"8 clusters 2e-3 wide", [] { return support::clusterPoints(400, 3, 8, 1e-3); }},
        {"8 clusters 2e-7 wide, 1e4 times larger",
         [] { return support::scaledPoints(support::clusterPoints(400, 2, 8, 1e-7), 1e4); }},
        {"lattice jittered by 1e-5", [] { return hull_checksums::jitteredLattice(6, 1.0, 1e-5, 3); }},
        {"lattice jittered by 1e-5, 37 times larger",
         [] { return support::scaledPoints(hull_checksums::jitteredLattice(6, 1.0, 1e-5, 4), 37.0); }},
        {"lattice jittered by 1e-5, 1e4 times larger",
         [] { return support::scaledPoints(hull_checksums::jitteredLattice(6, 1.0, 1e-5, 1), 1e4); }},
        {"points near a cube's faces, 37 times larger",
         [] { return support::scaledPoints(hull_checksums::nearlyCoplanar(300, 4), 37.0); }},
        {"points near a cube's faces, 1e4 times larger",
         [] { return support::scaledPoints(hull_checksums::nearlyCoplanar(300, 1), 1e4); }},
        {"cylinder, 37 times larger",
         [] {
             return support::scaledPoints(support::turned(support::cylinderPoints(400, 4, 1.0, 2.0, true), 4), 37.0);
         }},
    };
    for (const Case& c : cases) {
        const std::vector<MgcVector3> points = c.points();
        const uint32_t n = static_cast<uint32_t>(points.size());
        const double bound = 1e-4 * support::widestExtent(points);
        support::MeshPtr h(convexHull3D(points.data(), n));
        ASSERT_NE(h.get(), nullptr) << c.name;
        EXPECT_TRUE(support::isClosed(*h)) << c.name;
        EXPECT_LE(support::worstHeightAbove(h.get(), points), bound) << c.name;
        support::DFMeshPtr d(convexHull3DDF(points.data(), n));
        ASSERT_NE(d.get(), nullptr) << c.name;
        EXPECT_TRUE(support::isClosed(*d)) << c.name;
        EXPECT_LE(support::worstHeightAbove(*d, points), bound) << c.name;
    }
}
