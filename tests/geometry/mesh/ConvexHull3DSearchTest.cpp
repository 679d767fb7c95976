#include "geometry/mesh/ConvexHull3DSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "support/TestMath.h"

using convex_hull::FaceNormalGrid;
using convex_hull::FacePlane;
using convex_hull::PendingPointTree;
using Mgc::MgcVector3;

// The tree may report extra points, never miss one in front of a plane, and
// forgets removed points.
TEST(PendingPointTree, FindsEveryPendingPointInFrontOfAPlane)
{
    support::Random random(7);
    std::vector<MgcVector3> points;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 500; ++i) {
        points.push_back(random.point(10.0));
        indices.push_back(i);
    }
    PendingPointTree tree(points.data(), indices);
    for (uint32_t i = 0; i < 500; i += 3)
        tree.remove(i);
    for (int trial = 0; trial < 20; ++trial) {
        FacePlane plane{random.direction(), random.uniform(-8.0, 8.0), MgcVector3(), true};
        std::set<uint32_t> found;
        tree.collectInFront({plane}, [&](uint32_t i) { found.insert(i); });
        for (uint32_t i = 0; i < 500; ++i) {
            const bool inFront = points[i].Dot(plane.normal) > plane.frontLevel;
            if (i % 3 == 0) {
                EXPECT_EQ(found.count(i), 0u) << i;
            } else if (inFront) {
                EXPECT_EQ(found.count(i), 1u) << "trial " << trial << " point " << i;
            }
        }
    }
}

// Every face that a point sees ((p - V0)·n > -1e-5 |p - V0|) is reported;
// erased faces are not. Both grid sides.
TEST(FaceNormalGrid, ReportsEveryVisibleFaceAndForgetsErasedOnes)
{
    for (int side : {FaceNormalGrid::kCoarseSide, FaceNormalGrid::kFineSide}) {
        support::Random random(11);
        FaceNormalGrid grid(side);
        std::vector<MgcVector3> normals, corners;
        for (uint32_t s = 0; s < 400; ++s) {
            normals.push_back(random.direction());
            corners.push_back(normals.back() * 5.0 + random.point(0.5));
            grid.insert(s, normals.back(), corners.back());
        }
        for (uint32_t s = 0; s < 400; s += 4)
            grid.erase(s);
        for (int trial = 0; trial < 50; ++trial) {
            const MgcVector3 p = random.point(8.0);
            std::set<uint32_t> found;
            grid.collectVisible(p, p.Length(), [&](uint32_t s) { found.insert(s); });
            for (uint32_t s = 0; s < 400; ++s) {
                const MgcVector3 d = p - corners[s];
                const bool sees = d.Dot(normals[s]) > -1e-5 * d.Length();
                if (s % 4 == 0) {
                    EXPECT_EQ(found.count(s), 0u) << s;
                } else if (sees) {
                    EXPECT_EQ(found.count(s), 1u) << "side " << side << " trial " << trial << " face " << s;
                }
            }
        }
    }
}
