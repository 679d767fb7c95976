#include "geometry/mesh/ConvexHull3DSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "support/PendingPointChecks.h"
#include "support/TestMath.h"

using convex_hull::FaceNormalGrid;
using convex_hull::FacePlane;
using convex_hull::PendingPointTree;
using Mgc::MgcVector3;

namespace {

// Random points in a cube of the given half side, all of them pending.
struct RandomSet {
    RandomSet(support::Random& random, uint32_t count, double half)
    {
        for (uint32_t i = 0; i < count; ++i) {
            points.push_back(random.point(half));
            indices.push_back(i);
        }
    }
    std::vector<MgcVector3> points;
    std::vector<uint32_t> indices;
};

}  // namespace

// The tree may report extra points, never miss one in front of a plane, and
// forgets removed points.
TEST(PendingPointTree, FindsEveryPendingPointInFrontOfAPlane)
{
    support::Random random(7);
    const RandomSet set(random, 500, 10.0);
    const std::vector<MgcVector3>& points = set.points;
    PendingPointTree tree(points.data(), set.indices);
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

// Points leave in any order (whole leaves, the same point twice, indices
// the tree never held): a plane every point lies in front of gets each
// pending point reported exactly once and none that left, with and
// without cones.
TEST(PendingPointTree, ReportsEachPendingPointOnceWhateverOrderTheyLeaveIn)
{
    for (bool cones : {false, true}) {
        support::Random random(cones ? 11 : 12);
        const RandomSet set(random, 300, 5.0);
        PendingPointTree tree(set.points.data(), set.indices, cones);
        std::vector<uint32_t> order = set.indices;
        std::mt19937 shuffle(cones ? 3u : 4u);
        std::shuffle(order.begin(), order.end(), shuffle);
        std::vector<bool> pending(300, true);
        const FacePlane everything{MgcVector3(0.0, 0.0, 1.0), -1e3, MgcVector3(), true};
        for (size_t left = 0; left <= order.size(); left += 37) {
            for (size_t k = left; k < std::min(left + 37, order.size()); ++k) {
                tree.remove(order[k]);
                pending[order[k]] = false;
            }
            tree.remove(order[left % order.size()]);  // already gone
            tree.remove(1000);                        // never held
            std::vector<int> seen(300, 0);
            tree.collectInFront({everything}, [&](uint32_t i) { seen[i] += 1; });
            for (uint32_t i = 0; i < 300; ++i)
                ASSERT_EQ(seen[i], pending[i] ? 1 : 0) << "cones " << cones << " point " << i << " after " << left;
        }
    }
}

// A plane with a zero normal and a level below zero has every point in
// front of it: the tree reports each one, with the plane named, with and
// without cones (the nodes near the top have none, the ones below have
// cones about the centre of the points), also for points far from the
// origin.
TEST(PendingPointTree, ReportsEveryPointInFrontOfAPlaneWithoutLength)
{
    for (bool cones : {false, true})
        for (double offset : {0.0, 50.0}) {
            support::Random random(cones ? 21 : 22);
            RandomSet set(random, 200, 1.0);
            for (MgcVector3& p : set.points)
                p += MgcVector3(offset, -offset, 0.5 * offset);
            PendingPointTree tree(set.points.data(), set.indices, cones);
            const FacePlane flat{MgcVector3(0.0, 0.0, 0.0), -1e-3, MgcVector3(), true};
            std::vector<int> seen(200, 0);
            tree.collectInFrontOf({flat}, [&](uint32_t i, uint64_t planes) {
                seen[i] += 1;
                EXPECT_EQ(planes & 1u, 1u) << i;
            });
            for (uint32_t i = 0; i < 200; ++i)
                ASSERT_EQ(seen[i], 1) << "cones " << cones << " offset " << offset << " point " << i;
        }
}

// Points near the largest doubles: a node's box centre stays finite (the
// sum of two such coordinates would not), so no plane a point lies in front
// of is ruled out by its box.
TEST(PendingPointTree, NamesThePlanesOfPointsNearTheLargestDoubles)
{
    for (bool cones : {false, true}) {
        support::Random random(cones ? 51 : 52);
        std::vector<MgcVector3> points;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < 100; ++i) {
            points.push_back(
                MgcVector3(random.uniform(1.2e308, 1.6e308), random.uniform(-1.0, 1.0), random.uniform(-1.0, 1.0)));
            indices.push_back(i);
        }
        PendingPointTree tree(points.data(), indices, cones);
        const FacePlane above{MgcVector3(0.0, 1.0, 0.0), 10.0, MgcVector3(), true};
        const FacePlane back{MgcVector3(-1.0, 0.0, 0.0), -1.7e308, MgcVector3(), true};
        std::vector<int> seen(100, 0);
        tree.collectInFrontOf({above, back}, [&](uint32_t i, uint64_t planes) {
            seen[i] += 1;
            EXPECT_EQ(planes & 2u, 2u) << "cones " << cones << " point " << i;
        });
        for (uint32_t i = 0; i < 100; ++i)
            ASSERT_EQ(seen[i], 1) << "cones " << cones << " point " << i;
    }
}

// Renumbered, the tree numbers its points 0 .. n-1 leaf by leaf and names
// the input index of each number once; removals and reports then go by
// number and find the same points as by index: every pending point in front
// of a plane, none that left. Only some of the input is pending (the
// numbers cover those points alone), with and without cones.
TEST(PendingPointTree, RenumberedTreeFindsTheSamePointsByNumber)
{
    for (bool cones : {false, true}) {
        support::Random random(cones ? 31 : 32);
        const RandomSet set(random, 700, 3.0);
        std::vector<uint32_t> pendingIndices;
        for (uint32_t i = 0; i < 700; ++i)
            if (i % 7 != 2)
                pendingIndices.push_back(699 - i);
        PendingPointTree tree(set.points.data(), pendingIndices, cones);
        const std::vector<uint32_t> indexOf = tree.renumber();
        ASSERT_EQ(indexOf.size(), pendingIndices.size());
        std::vector<int> numberOf(700, -1);
        for (uint32_t k = 0; k < indexOf.size(); ++k) {
            ASSERT_LT(indexOf[k], 700u);
            ASSERT_EQ(numberOf[indexOf[k]], -1) << "index " << indexOf[k] << " numbered twice";
            numberOf[indexOf[k]] = static_cast<int>(k);
        }
        std::vector<bool> pending(700, false);
        for (uint32_t i : pendingIndices)
            pending[i] = true;
        for (uint32_t i = 0; i < 700; ++i)
            ASSERT_EQ(numberOf[i] >= 0, pending[i]) << i;
        for (uint32_t i = 0; i < 700; i += 4)
            if (pending[i]) {
                tree.remove(static_cast<uint32_t>(numberOf[i]));
                pending[i] = false;
            }
        for (int trial = 0; trial < 30; ++trial) {
            const FacePlane plane{random.direction(), random.uniform(-2.5, 2.5), MgcVector3(), true};
            std::vector<int> seen(700, 0);
            tree.collectInFront({plane}, [&](uint32_t k) {
                ASSERT_LT(k, indexOf.size());
                seen[indexOf[k]] += 1;
            });
            for (uint32_t i = 0; i < 700; ++i) {
                ASSERT_LE(seen[i], 1) << "cones " << cones << " point " << i;
                if (!pending[i]) {
                    ASSERT_EQ(seen[i], 0) << "cones " << cones << " point " << i;
                } else if (set.points[i].Dot(plane.normal) > plane.frontLevel) {
                    ASSERT_EQ(seen[i], 1) << "cones " << cones << " trial " << trial << " point " << i;
                }
            }
        }
    }
}

// Each reported point comes with the planes that may have it in front: a
// plane it lies in front of is always among them (a plane left out has it
// behind), up to 64 planes; past that every plane is named. With and
// without cones, on points near a sphere and tangent planes, so that most
// planes miss most of the tree.
TEST(PendingPointTree, NamesEveryPlaneAReportedPointLiesInFrontOf)
{
    for (bool cones : {false, true}) {
        support::Random random(cones ? 41 : 42);
        std::vector<MgcVector3> points;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < 1500; ++i) {
            points.push_back(random.direction() * random.uniform(0.97, 1.0));
            indices.push_back(i);
        }
        PendingPointTree tree(points.data(), indices, cones);
        for (uint32_t i = 0; i < 1500; i += 7)
            tree.remove(i);
        for (size_t planeCount : {1u, 5u, 40u, 64u, 65u, 120u}) {
            std::vector<FacePlane> planes;
            for (size_t k = 0; k < planeCount; ++k)
                planes.push_back(FacePlane{random.direction(), 0.985, MgcVector3(), true});
            std::vector<int> seen(1500, 0);
            std::vector<uint64_t> named(1500, 0);
            tree.collectInFrontOf(planes, [&](uint32_t i, uint64_t mask) {
                seen[i] += 1;
                named[i] = mask;
            });
            for (uint32_t i = 0; i < 1500; ++i) {
                bool inFront = false;
                for (size_t k = 0; k < planeCount; ++k) {
                    if (!(points[i].Dot(planes[k].normal) > planes[k].frontLevel))
                        continue;
                    inFront = true;
                    if (i % 7 == 0)
                        continue;  // left: not reported at all
                    const bool listed = planeCount > PendingPointTree::kMaskedPlanes || ((named[i] >> k) & 1) != 0;
                    ASSERT_TRUE(listed) << "cones " << cones << " planes " << planeCount << " point " << i << " plane "
                                        << k;
                }
                const int most = i % 7 == 0 ? 0 : 1, least = i % 7 != 0 && inFront ? 1 : 0;
                ASSERT_LE(seen[i], most) << "cones " << cones << " planes " << planeCount << " point " << i;
                ASSERT_GE(seen[i], least) << "cones " << cones << " planes " << planeCount << " point " << i;
                if (seen[i] == 1 && planeCount > PendingPointTree::kMaskedPlanes) {
                    ASSERT_EQ(named[i], ~uint64_t{0}) << "planes " << planeCount << " point " << i;
                }
            }
        }
    }
}

// Many planes at once (a node ruled out by some planes is tested against
// the others only, and more than 64 planes are tested at every node): every
// pending point in front of any of them is reported, once, with and
// without cones. The planes are tangent to a sphere the points lie on, so
// each rules out most of the tree and reaches a few points.
// A tree of boxes alone tests all its leaves' boxes at once, with vector
// instructions where the processor has them: as the points leave, a slab
// at a time so that whole leaves empty, every point in front of a plane is
// still reported once with that plane named, none that left is, and the
// portable form reports the same points with the same planes.
TEST(PendingPointTree, BoxesOfAllLeavesNameEveryPlaneAsPointsLeaveLeafByLeaf)
{
    support::Random random(57);
    std::vector<MgcVector3> points;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 1800; ++i) {
        points.push_back(random.direction() * random.uniform(0.9, 1.0));
        indices.push_back(i);
    }
    PendingPointTree vectorTree(points.data(), indices, false);
    PendingPointTree portableTree(points.data(), indices, false);
    std::vector<bool> pending(points.size(), true);
    for (double cut = -1.0; cut <= 1.0; cut += 0.25) {
        for (uint32_t i = 0; i < points.size(); ++i)
            if (pending[i] && points[i].x < cut) {
                pending[i] = false;
                vectorTree.remove(i);
                portableTree.remove(i);
            }
        for (size_t planeCount : {1u, 6u, 64u}) {
            std::vector<FacePlane> planes;
            for (size_t k = 0; k < planeCount; ++k)
                planes.push_back(FacePlane{random.direction(), random.uniform(0.5, 0.98), MgcVector3(), true});
            std::vector<uint64_t> named(points.size(), 0), namedPortably(points.size(), 0);
            std::vector<int> seen(points.size(), 0);
            vectorTree.collectInFrontOf(planes, [&](uint32_t i, uint64_t mask) {
                seen[i] += 1;
                named[i] = mask;
            });
            const bool was = convex_hull::vectorLeafTestsEnabled;
            convex_hull::vectorLeafTestsEnabled = false;
            portableTree.collectInFrontOf(planes, [&](uint32_t i, uint64_t mask) { namedPortably[i] = mask; });
            convex_hull::vectorLeafTestsEnabled = was;
            for (uint32_t i = 0; i < points.size(); ++i) {
                ASSERT_EQ(named[i], namedPortably[i]) << "cut " << cut << " point " << i;
                ASSERT_LE(seen[i], pending[i] ? 1 : 0) << "cut " << cut << " point " << i;
                for (size_t k = 0; k < planeCount; ++k)
                    if (pending[i] && points[i].Dot(planes[k].normal) > planes[k].frontLevel) {
                        ASSERT_NE((named[i] >> k) & 1, 0u) << "cut " << cut << " point " << i << " plane " << k;
                    }
            }
        }
    }
}

TEST(PendingPointTree, FindsEveryPointInFrontOfAnyOfManyPlanes)
{
    for (bool cones : {false, true}) {
        support::Random random(cones ? 21 : 22);
        std::vector<MgcVector3> points;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < 2000; ++i) {
            points.push_back(random.direction() * random.uniform(0.98, 1.0));
            indices.push_back(i);
        }
        PendingPointTree tree(points.data(), indices, cones);
        for (uint32_t i = 0; i < 2000; i += 5)
            tree.remove(i);
        for (size_t planeCount : {1u, 2u, 7u, 63u, 64u, 65u, 150u}) {
            std::vector<FacePlane> planes;
            for (size_t k = 0; k < planeCount; ++k)
                planes.push_back(FacePlane{random.direction(), 0.99, MgcVector3(), true});
            std::vector<int> seen(2000, 0);
            tree.collectInFront(planes, [&](uint32_t i) { seen[i] += 1; });
            for (uint32_t i = 0; i < 2000; ++i) {
                bool inFront = false;
                for (const FacePlane& plane : planes)
                    inFront = inFront || points[i].Dot(plane.normal) > plane.frontLevel;
                // Left points never; points in front once; others at most once.
                const int most = i % 5 == 0 ? 0 : 1, least = i % 5 != 0 && inFront ? 1 : 0;
                ASSERT_LE(seen[i], most) << "cones " << cones << " planes " << planeCount << " point " << i;
                ASSERT_GE(seen[i], least) << "cones " << cones << " planes " << planeCount << " point " << i;
            }
        }
    }
}

// Every face that a point sees ((p - V0)·n > -1e-5 |p - V0|) is reported;
// erased faces are not. Grids of several sides.
TEST(FaceNormalGrid, ReportsEveryVisibleFaceAndForgetsErasedOnes)
{
    for (int side : {FaceNormalGrid::kCoarseSide, FaceNormalGrid::kFineSide, FaceNormalGrid::kFinerSide}) {
        support::Random random(11);
        FaceNormalGrid grid(side);
        std::vector<MgcVector3> normals, corners;
        for (uint32_t s = 0; s < 400; ++s) {
            normals.push_back(random.direction());
            corners.push_back(normals.back() * 5.0 + random.point(0.5));
            grid.insert(s, FacePlane{normals.back(), corners.back().Dot(normals.back()), corners.back(), true});
        }
        for (uint32_t s = 0; s < 400; s += 4)
            grid.erase(s);
        for (int trial = 0; trial < 50; ++trial) {
            const MgcVector3 p = random.point(8.0);
            std::set<uint32_t> found;
            grid.collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane& f) {
                found.insert(s);
                // The plane handed over is the face's own, also after the
                // erasures moved it within its cell.
                EXPECT_TRUE(f.normal == normals[s] && f.corner == corners[s]) << s;
            });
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

// Faces tangent to a sphere, as on the hull of points spread over it, seen
// from points just outside it: every face a point sees is reported, and the
// cells whose faces face away are passed over, also those next to the
// point's own cell (a cell's corners lie behind its neighbours' planes).
TEST(FaceNormalGrid, FacesOfASphereAreFoundInTheCellsAroundThePoint)
{
    for (const MgcVector3 centre : {MgcVector3(), MgcVector3(30.0, -12.0, 4.0)}) {
        for (int side : {FaceNormalGrid::kCoarseSide, FaceNormalGrid::kFineSide, FaceNormalGrid::kFinerSide}) {
            support::Random random(29);
            FaceNormalGrid grid(side);
            const uint32_t faces = side == FaceNormalGrid::kCoarseSide ? 1000 : 20000;
            std::vector<MgcVector3> normals, corners;
            for (uint32_t s = 0; s < faces; ++s) {
                normals.push_back(random.direction());
                corners.push_back(centre + normals.back());
                grid.insert(s, FacePlane{normals.back(), corners.back().Dot(normals.back()), corners.back(), true});
            }
            size_t reported = 0, seen = 0;
            for (int trial = 0; trial < 100; ++trial) {
                const MgcVector3 p = centre + random.direction() * 1.002;
                std::set<uint32_t> found;
                grid.collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane&) { found.insert(s); });
                for (uint32_t s = 0; s < faces; ++s) {
                    const MgcVector3 d = p - corners[s];
                    if (d.Dot(normals[s]) > -1e-5 * d.Length()) {
                        ++seen;
                        EXPECT_EQ(found.count(s), 1u) << "side " << side << " trial " << trial << " face " << s;
                    }
                }
                reported += found.size();
            }
            EXPECT_GT(seen, 0u);
            // A cap of height 0.002 holds 0.1% of the faces. The coarse
            // grid's cells are a quarter of a cube face wide, the fine one's a
            // sixteenth: about 10% and 0.9% of the faces are looked at (a
            // bound that widened each cell by its corners' spread too looked
            // at 20% and 1.4%).
            const double share = static_cast<double>(reported) / (100.0 * faces);
            EXPECT_LT(share, side == FaceNormalGrid::kCoarseSide ? 0.14 : 0.011) << side;
        }
    }
}

// A cleared grid keeps nothing of its old faces: filled again, it reports
// what a new grid of the same faces reports.
TEST(FaceNormalGrid, AClearedGridAnswersAsANewOne)
{
    support::Random random(31);
    auto fill = [&random](FaceNormalGrid& grid, uint32_t count, double radius) {
        for (uint32_t s = 0; s < count; ++s) {
            const MgcVector3 n = random.direction();
            const MgcVector3 corner = n * radius;
            grid.insert(s, FacePlane{n, corner.Dot(n), corner, true});
        }
    };
    FaceNormalGrid used(FaceNormalGrid::kCoarseSide);
    fill(used, 300, 50.0);
    used.erase(7);
    used.clear();
    const support::Random start = random;
    fill(used, 200, 1.0);
    random = start;
    FaceNormalGrid fresh(FaceNormalGrid::kCoarseSide);
    fill(fresh, 200, 1.0);
    for (int trial = 0; trial < 30; ++trial) {
        const MgcVector3 p = random.direction() * 1.01;
        std::vector<uint32_t> fromUsed, fromFresh;
        used.collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane&) { fromUsed.push_back(s); });
        fresh.collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane&) { fromFresh.push_back(s); });
        EXPECT_EQ(fromUsed, fromFresh) << trial;
    }
}

// Points on a sphere (and a shell just inside it), planes nearly tangent to
// it: the planes of small hull faces. No point in front of a plane is
// missed, and the node cones keep the answer to the points near the plane
// rather than every point whose box reaches past the sphere.
TEST(PendingPointTree, FindsThePointsInFrontOfNearlyTangentPlanesAndFewOthers)
{
    for (const MgcVector3 centre : {MgcVector3(), MgcVector3(30.0, -12.0, 4.0)}) {
        support::Random random(19);
        std::vector<MgcVector3> points;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < 4000; ++i) {
            const double radius = i % 5 == 0 ? 0.999 : 1.0;
            points.push_back(centre + random.direction() * radius);
            indices.push_back(i);
        }
        // The same point twice, and a point at the centre of the set.
        points.push_back(points[7]);
        points.push_back(centre);
        indices.push_back(4000);
        indices.push_back(4001);
        PendingPointTree tree(points.data(), indices);
        PendingPointTree boxesOnly(points.data(), indices, false);
        size_t reported = 0, reportedByBoxes = 0, inFrontTotal = 0;
        for (int trial = 0; trial < 200; ++trial) {
            const MgcVector3 n = random.direction();
            // Level a hair below the sphere's support: a thin cap in front.
            const double level = centre.Dot(n) + 1.0 - random.uniform(0.0, 2e-3);
            FacePlane plane{n, level, MgcVector3(), true};
            std::set<uint32_t> found;
            tree.collectInFront({plane}, [&](uint32_t i) { found.insert(i); });
            for (uint32_t i = 0; i < points.size(); ++i)
                if (points[i].Dot(n) > level) {
                    ++inFrontTotal;
                    EXPECT_EQ(found.count(i), 1u) << "trial " << trial << " point " << i;
                }
            reported += found.size();
            boxesOnly.collectInFront({plane}, [&](uint32_t) { ++reportedByBoxes; });
        }
        EXPECT_GT(inFrontTotal, 0u);
        // A cap of height 2e-3 holds about 0.1% of the sphere (4 points):
        // the cones answer with the few leaves around it (of at most
        // kLeafSize points each), a box test alone with several times as
        // many points.
        EXPECT_LT(reported, 200u * 5u * PendingPointTree::kLeafSize / 2u);
        EXPECT_LT(3u * reported, reportedByBoxes);
    }
}

// A plane with a zero normal (a face of no area) or through the centre of
// the set: the cone test passes over nothing it must not.
TEST(PendingPointTree, DegeneratePlanesMissNoPoint)
{
    support::Random random(23);
    const RandomSet set(random, 300, 2.0);
    const std::vector<MgcVector3>& points = set.points;
    PendingPointTree tree(points.data(), set.indices);
    const std::vector<FacePlane> planes = {
        {MgcVector3(), -1e-9, MgcVector3(), true},
        {MgcVector3(0.0, 0.0, 1.0), 0.0, MgcVector3(), true},
        {MgcVector3(0.3, -0.4, 0.0), -0.7, MgcVector3(), true},
    };
    for (const FacePlane& plane : planes) {
        std::set<uint32_t> found;
        tree.collectInFront({plane}, [&](uint32_t i) { found.insert(i); });
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (points[i].Dot(plane.normal) > plane.frontLevel) {
                EXPECT_EQ(found.count(i), 1u) << i;
            }
        }
    }
}

// Points on a sphere and planes nearly tangent to it, a few at a time, from
// sets near the smallest doubles to sets near 1e150 across, centred and off
// centre, with and without cones: every point in front of a plane is
// reported once, with that plane named.
TEST(PendingPointTree, NamesThePlanesOfPointsInFrontAtEveryScale)
{
    for (double scale : {1e-300, 1e-150, 1e-6, 1.0, 1e6, 1e150})
        for (double off : {0.0, 3.0})
            for (bool cones : {false, true}) {
                support::Random random(cones ? 61 : 62);
                const MgcVector3 centre = MgcVector3(off, -0.5 * off, 0.25 * off) * scale;
                std::vector<MgcVector3> points;
                std::vector<uint32_t> indices;
                for (uint32_t i = 0; i < 1200; ++i) {
                    points.push_back(centre + random.direction() * scale);
                    indices.push_back(i);
                }
                PendingPointTree tree(points.data(), indices, cones);
                for (int trial = 0; trial < 20; ++trial) {
                    std::vector<FacePlane> planes;
                    for (int k = 0; k < 5; ++k) {
                        const MgcVector3 n = random.direction();
                        const double level = centre.Dot(n) + scale * (1.0 - random.uniform(0.0, 0.02));
                        planes.push_back(FacePlane{n, level, MgcVector3(), true});
                    }
                    size_t inFront = 0;
                    ASSERT_TRUE(support::namesEveryPlaneInFront(tree, points, planes, inFront))
                        << "scale " << scale << " off " << off << " cones " << cones;
                    if (trial == 0) {
                        EXPECT_GT(inFront, 0u) << "scale " << scale << " off " << off;
                    }
                }
            }
}
