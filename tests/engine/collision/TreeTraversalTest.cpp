/*
 * Checks contact set filtering and reduction on hand-built sets, then the overlap and contact
 * queries of box trees over triangle meshes. Sweeps over rolling terrain compare a tree's answer
 * with that of one node built from the same mesh and asked directly, while tables on flat grids
 * use distances that can be worked out by hand. Many scenes run twice, in place and under a
 * rotation and shift, with the query shape moved along with the mesh so the answer should not
 * change. Overlap queries take leaf pointers by reference as caches: a null cache makes the walk
 * start at the root, and a hit leaves the touching leaf there for the next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/collision/ContactPair.h"
#include "engine/collision/TreeTraversal.h"
#include "geometry/queries/Overlap.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include "support/TreeShapes.h"

namespace {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// One contact to put into a set. Depth is signed, and the resting-contact tests below show that
// penetration is negative, so -0.1 is a shallower contact than -0.3.
struct Entry {
    MgcVector3 point;
    MgcVector3 normal;
    double depth;
};

// Overwrites the set from index 0. There is no bounds check, so the entries must fit the set's
// arrays; the largest load here is 20.
void load(ContactPair& set, const std::vector<Entry>& entries)
{
    set.count = uint32_t(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        set.localPointA[i] = entries[i].point;
        set.normal[i] = entries[i].normal;
        set.depth[i] = entries[i].depth;
        set.feature[i].featureA = int32_t(i);  // remembers where each entry came from
    }
}

// Reads back the load indices in their present order. This works because a filter that moves an
// entry has to move its feature along with it; if the two came apart, the indices would name the
// wrong entries.
std::vector<int32_t> survivors(const ContactPair& set)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < set.count; ++i)
        out.push_back(set.feature[i].featureA);
    return out;
}

enum class Filter { Opposing, Duplicate, Outlier };

// One row of the filter table. The kept list holds indices into entries, in the order the
// survivors must have in the set, so a filter that keeps the right entries but shuffles them fails
// too.
struct FilterCase {
    const char* what;
    Filter filter;
    std::vector<Entry> entries;
    std::vector<int32_t> kept;
};

TEST(ContactSetFilters, Table)
{
    // Up and down are exact opposites and side is perpendicular to both, so the opposing cases do
    // not depend on how far from opposite two normals may be. The duplicate cases do bracket a
    // distance: points 0.001 apart merge, points 0.01 apart do not.
    const MgcVector3 up(0, 1, 0), down(0, -1, 0), side(1, 0, 0);
    const FilterCase cases[] = {
        {"opposing: smaller depth goes",
         Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), down, -0.3}},
         {0}},
        {"opposing: tie removes the first",
         Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(1, 0, 0), down, -0.2}},
         {1}},
        {"opposing: perpendicular normals stay",
         Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), side, -0.3}},
         {0, 1}},
        {"opposing: a removed entry ends its scan",
         Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.5}, {MgcVector3(1, 0, 0), down, -0.1}, {MgcVector3(2, 0, 0), down, 0.0}},
         {1, 2}},
        {"duplicate: deeper-valued one stays",
         Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0.001, 0, 0), up, -0.1}},
         {1}},
        {"duplicate: tie keeps the first",
         Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(5, 0, 0), up, -0.2}},
         {0, 2}},
        {"duplicate: distinct points stay",
         Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0.01, 0, 0), up, -0.2}},
         {0, 1}},
        {"outlier: 1 1 1 10 drops the 10",
         Filter::Outlier,
         {{MgcVector3(0, 0, 0), up, 1},
          {MgcVector3(1, 0, 0), up, 1},
          {MgcVector3(2, 0, 0), up, 1},
          {MgcVector3(3, 0, 0), up, 10}},
         {0, 1, 2}},
        {"outlier: equal depths all stay",
         Filter::Outlier,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), up, -0.1}, {MgcVector3(2, 0, 0), up, -0.1}},
         {0, 1, 2}},
        {"outlier: empty set", Filter::Outlier, {}, {}},
    };
    for (const FilterCase& c : cases) {
        // A fresh set for each row keeps leftovers of the previous case from reaching the next
        // filter.
        ContactPair set;
        load(set, c.entries);
        switch (c.filter) {
        case Filter::Opposing: filterOpposingContacts(set); break;
        case Filter::Duplicate: filterDuplicateContacts(set); break;
        case Filter::Outlier: filterOutlierContacts(set); break;
        }
        EXPECT_EQ(survivors(set), c.kept) << c.what;
    }
}

TEST(ContactSetFilters, ReductionKeepsSixEntriesWithTheirData)
{
    ContactPair set;
    std::vector<Entry> entries;
    // Lays the points out as a 5 by 4 grid in x and z, each a little deeper than the last: entry 7
    // is at (2, 0, 1) with depth -0.07. Every point and depth is different, so a mix-up of fields
    // between entries shows.
    for (int i = 0; i < 20; ++i)
        entries.push_back({MgcVector3(double(i % 5), 0.0, double(i / 5)), MgcVector3(0, 1, 0), -0.01 * i});
    load(set, entries);
    reduceContactSet(set);
    // The loop below reads the set by index, so a wrong count has to end the test here.
    ASSERT_EQ(set.count, 6u);
    for (uint32_t k = 0; k < set.count; ++k) {
        const int32_t from = set.feature[k].featureA;
        EXPECT_EQ(set.localPointA[k], entries[from].point);
        EXPECT_EQ(set.depth[k], entries[from].depth);
        if (k > 0) {
            // Strictly rising source indices prove two things at once: the kept entries stay in
            // their old order, and none is kept twice.
            EXPECT_GT(from, set.feature[k - 1].featureA);
        }
    }
}

}  // namespace

namespace {

// Rolling terrain: 12 x 12 cells of 0.5 (288 triangles), heights within 0.4.
ZYKmesh* terrain()
{
    return support::heightField(12, 12, 0.5,
                                [](double x, double y) { return 0.4 * std::sin(0.9 * x) * std::cos(0.7 * y); });
}

// Where a scene stands in the world: a local point p goes to r * p + t, while directions such as
// capsule axes and plane normals take only r.
struct Placement {
    const char* what;
    MgcMatrix3 r;
    MgcVector3 t;
};

std::vector<Placement> placements()
{
    return {{"in place", support::identity(), MgcVector3(0, 0, 0)},
            {"turned and moved", support::rotationAbout(MgcVector3(1, 2, 3), 0.7), MgcVector3(5, -2, 1)}};
}

std::vector<double> steps(double from, double to, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(from + (to - from) * i / (n - 1));
    return out;
}

TEST(BoxTreeOverlap, CapsuleAgreesWithTestingEveryTriangle)
{
    support::QueryObject query;
    // Two axes along the grid directions and one oblique, so that capsules also meet the triangles
    // at a slant.
    const MgcVector3 axes[] = {MgcVector3(1, 0, 0), MgcVector3(0, 0, 1), MgcVector3(1, 1, 0.5)};
    for (const Placement& place : placements()) {
        support::TreeMesh ground(terrain(), place.r, place.t);
        // The reference answer: one node made from the same mesh, whose leaf test is called
        // directly, so no descent through boxes can skip a triangle.
        support::AllFaces every(*ground.mesh);
        int hits = 0, misses = 0;
        // The terrain is 6 units wide and the sweep is 7, so some capsules hang over the border.
        // With 7 x 7 x 5 positions and 3 axes, each placement tests 735 capsules.
        for (double x : steps(-0.5, 6.5, 7))
            for (double y : steps(-0.5, 6.5, 7))
                for (double z : steps(-0.6, 1.2, 5))
                    for (const MgcVector3& axis : axes) {
                        // Position and axis are given in the terrain's own frame and carried into
                        // the world with it, so both placements pose the same geometric question.
                        support::Capsule capsule(place.r * MgcVector3(x, y, z) + place.t, place.r * axis, 0.8, 0.2);
                        const bool expected = every.node.leafIntersectCapsule(&ground.bv, capsule.wrapper);
                        // Reset for each capsule, because a leaf left over from the previous one
                        // could answer without a walk from the root, and the walk is what is being
                        // tested.
                        BVTreeNode* cache = nullptr;
                        const bool got = ground.tree.intersectCapsule(&ground.bv, capsule.wrapper, cache);
                        ASSERT_EQ(got, expected) << place.what << " at " << x << " " << y << " " << z;
                        if (got) {
                            ++hits;
                            // Must be an ASSERT, as the next lines dereference the cache.
                            ASSERT_NE(cache, nullptr);
                            EXPECT_TRUE(cache->isLeaf());
                            // Asks the cached leaf by itself: a hit must leave a leaf that really
                            // touches the capsule, not just some leaf visited on the way.
                            EXPECT_TRUE(cache->leafIntersectCapsule(&ground.bv, capsule.wrapper));
                        } else {
                            ++misses;
                            EXPECT_EQ(cache, nullptr);
                        }
                    }
        // Guards the sweep itself. If a changed terrain or range made nearly every capsule hit or
        // miss, the comparison above would still pass but prove little.
        EXPECT_GT(hits, 50) << place.what;
        EXPECT_GT(misses, 50) << place.what;
    }
}

TEST(BoxTreeOverlap, CapsuleAgainstAPlaneTable)
{
    support::QueryObject query;
    // 8 x 8 cells of 0.5 in z = 0; capsule radius 0.25, length 1.
    support::TreeMesh ground(support::flatGrid(8, 8, 0.5));
    const MgcVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct Case {
        const char* what;
        MgcVector3 centre;
        MgcVector3 axis;
        bool touches;
    };
    // The length is that of the axis without the round ends. A standing capsule therefore reaches
    // 0.5 + 0.25 = 0.75 below its centre, so 0.74 touches and 0.76 does not. The grid ends at x =
    // 4: a centre at 4.3 leaves a gap of 0.05, one at 4.2 overlaps by 0.05. The case under the
    // plane shows that the back of a triangle counts as well.
    const Case cases[] = {
        {"lying just above", MgcVector3(2, 2, 0.3), x, false},
        {"lying pressed in", MgcVector3(2, 2, 0.2), x, true},
        {"standing on its end", MgcVector3(2, 2, 0.74), z, true},
        {"standing just above", MgcVector3(2, 2, 0.76), z, false},
        {"beside the edge", MgcVector3(4.3, 2, 0), y, false},
        {"reaching over the edge", MgcVector3(4.2, 2, 0), y, true},
        {"under the plane", MgcVector3(2, 2, -0.2), x, true},
        {"far away", MgcVector3(20, 20, 20), x, false},
    };
    for (const Case& c : cases) {
        support::Capsule capsule(c.centre, c.axis, 1.0, 0.25);
        BVTreeNode* cache = nullptr;
        EXPECT_EQ(ground.tree.intersectCapsule(&ground.bv, capsule.wrapper, cache), c.touches) << c.what;
    }
}

TEST(BoxTreeOverlap, ConvexMeshAgreesWithTestingEveryTriangle)
{
    support::QueryObject query;
    // A plain and a tilted pose for each shape, so that both flat faces and edges or corners meet
    // the terrain first.
    const MgcMatrix3 turns[] = {support::identity(), support::rotationAbout(MgcVector3(1, 1, 0), 0.6)};
    const std::vector<MgcVector3> shapes[] = {support::boxPoints(0.3, 0.2, 0.25), support::tetrahedronPoints(0.3)};
    for (const Placement& place : placements()) {
        support::TreeMesh ground(terrain(), place.r, place.t);
        support::AllFaces every(*ground.mesh);
        int hits = 0, misses = 0;
        for (double x : steps(0.2, 5.8, 5))
            for (double y : steps(0.2, 5.8, 5))
                for (double z : steps(-0.5, 0.7, 4))
                    for (const MgcMatrix3& turn : turns)
                        for (const std::vector<MgcVector3>& shape : shapes) {
                            // The product place.r * turn turns the hull in the terrain's frame
                            // first and then carries it into the world. Swapping the factors would
                            // give the second placement a different relative pose from the first.
                            support::PlacedHull hull(shape, place.r * turn, place.r * MgcVector3(x, y, z) + place.t);
                            const bool expected = every.node.leafIntersectMesh(&ground.bv, &hull.bv);
                            BVTreeNode* cache = nullptr;
                            const bool got = ground.tree.intersectMesh(&ground.bv, &hull.bv, cache);
                            ASSERT_EQ(got, expected) << place.what << " at " << x << " " << y << " " << z;
                            if (got) {
                                ++hits;
                                ASSERT_NE(cache, nullptr);
                                EXPECT_TRUE(cache->leafIntersectMesh(&ground.bv, &hull.bv));
                            } else {
                                ++misses;
                            }
                        }
        // A placement tests 5 x 5 x 4 positions with 2 turns and 2 shapes, 400 hulls, and needs a
        // fair share of both outcomes.
        EXPECT_GT(hits, 20) << place.what;
        EXPECT_GT(misses, 20) << place.what;
    }
}

TEST(BoxTreeOverlap, ConvexMeshAgainstAPlaneTable)
{
    support::QueryObject query;
    support::TreeMesh ground(support::flatGrid(8, 8, 0.5));
    struct Case {
        const char* what;
        MgcMatrix3 turn;
        MgcVector3 centre;
        bool touches;
    };
    // A cube of half side 0.25; turned 45 degrees about x and y its lowest
    // corner lies 0.25 * sqrt(3) below its centre.
    const MgcMatrix3 corner = support::rotationAbout(MgcVector3(1, 0, 0), std::atan(std::sqrt(0.5))) *
                              support::rotationAbout(MgcVector3(0, 1, 0), 3.14159265358979323846 / 4);
    // The right-hand rotation acts first: 45 degrees about y brings an edge lowest, 0.25 * sqrt(2)
    // = 0.354 down, then about 35.3 degrees around x tips it onto a corner, 0.433 down. The two
    // corner cases stand 0.02 to either side of that height.
    const double cornerDrop = 0.25 * std::sqrt(3.0);
    // Upright, the cube reaches 0.25 below its centre, so 0.24 touches and 0.26 does not. At the
    // border x = 4, a centre at 4.3 leaves its side at 4.05, clear of the grid, while 4.1 puts it
    // at 3.85.
    const Case cases[] = {
        {"resting pressed in", support::identity(), MgcVector3(2.1, 2.1, 0.24), true},
        {"hovering", support::identity(), MgcVector3(2.1, 2.1, 0.26), false},
        {"corner pressed in", corner, MgcVector3(2.1, 2.1, cornerDrop - 0.02), true},
        {"corner hovering", corner, MgcVector3(2.1, 2.1, cornerDrop + 0.02), false},
        {"beside the edge", support::identity(), MgcVector3(4.3, 2.1, 0.0), false},
        {"across the edge", support::identity(), MgcVector3(4.1, 2.1, 0.0), true},
    };
    for (const Case& c : cases) {
        support::PlacedHull cube(support::boxPoints(0.25, 0.25, 0.25), c.turn, c.centre);
        BVTreeNode* cache = nullptr;
        EXPECT_EQ(ground.tree.intersectMesh(&ground.bv, &cube.bv, cache), c.touches) << c.what;
    }
}

TEST(BoxTreeOverlap, TreeAgreesWithTestingEveryTrianglePair)
{
    support::QueryObject query;
    support::TreeMesh ball(support::sphereTriangles(MgcVector3(0, 0, 0), 0.6, 6, 10));
    // Made once from the ball's mesh and used for every position, so it must stay valid when
    // ball.place() moves the ball in the loops below.
    support::AllFaces everyBall(*ball.mesh);
    for (const Placement& place : placements()) {
        support::TreeMesh ground(terrain(), place.r, place.t);
        support::AllFaces everyGround(*ground.mesh);
        int hits = 0, misses = 0;
        for (double x : steps(0.3, 5.7, 4))
            for (double y : steps(0.3, 5.7, 4))
                for (double z : steps(-0.3, 1.2, 3))
                    for (double angle : {0.0, 0.8}) {
                        // Moves the one ball instead of building a new tree per step, which also
                        // checks that a tree answers correctly after its mesh has been moved many
                        // times.
                        ball.place(place.r * support::rotationAbout(MgcVector3(0, 1, 1), angle),
                                   place.r * MgcVector3(x, y, z) + place.t);
                        const bool expected = everyGround.node.leafIntersectLeaf(&everyBall.node, &ground.bv, &ball.bv);
                        BVTreeNode* cacheA = nullptr;
                        BVTreeNode* cacheB = nullptr;
                        const bool got = ground.tree.intersectTree(&ground.bv, &ball.bv, &ball.tree, cacheA, cacheB);
                        ASSERT_EQ(got, expected) << place.what << " at " << x << " " << y << " " << z;
                        if (got) {
                            ++hits;
                            // Both caches must be filled together, since a hit is between a pair
                            // of leaves. The last check of this block asks exactly that pair
                            // again.
                            ASSERT_NE(cacheA, nullptr);
                            ASSERT_NE(cacheB, nullptr);
                            EXPECT_TRUE(cacheA->isLeaf() && cacheB->isLeaf());
                            EXPECT_TRUE(cacheA->leafIntersectLeaf(cacheB, &ground.bv, &ball.bv));
                        } else {
                            ++misses;
                        }
                    }
        EXPECT_GT(hits, 10) << place.what;
        EXPECT_GT(misses, 10) << place.what;
    }
}

TEST(BoxTreeOverlap, CachedLeafThatStillTouchesAnswersWithoutTheRoot)
{
    support::QueryObject query;
    support::TreeMesh ground(support::flatGrid(8, 8, 0.5));
    // If the root were itself a leaf, the cached leaf and the root would be the same node, and the
    // test could not tell a cached answer from a walk.
    ASSERT_FALSE(ground.tree.root->isLeaf());
    support::Capsule capsule(MgcVector3(1.1, 1.3, 0.2), MgcVector3(1, 0, 0), 0.4, 0.25);
    BVTreeNode* cache = nullptr;
    ASSERT_TRUE(ground.tree.intersectCapsule(&ground.bv, capsule.wrapper, cache));
    // A copy of the pointer, because the next query may overwrite the cache that it is passed.
    BVTreeNode* const leaf = cache;
    ASSERT_NE(leaf, nullptr);
    // Moving the root's world box away makes every walk from the root fail.
    ground.tree.root->worldBox.box->center += MgcVector3(1000, 0, 0);
    // With the root out of reach, a hit can come only from testing the cached leaf first.
    EXPECT_TRUE(ground.tree.intersectCapsule(&ground.bv, capsule.wrapper, cache));
    EXPECT_EQ(cache, leaf);
    // The counter-check: the same capsule with an empty cache has to start at the root and misses,
    // which proves that the moved box does block the walk.
    BVTreeNode* fresh = nullptr;
    EXPECT_FALSE(ground.tree.intersectCapsule(&ground.bv, capsule.wrapper, fresh));
}

TEST(BoxTreeOverlap, CapsuleAwayFromTheMeshEmptiesTheCache)
{
    support::QueryObject query;
    support::TreeMesh ground(support::flatGrid(8, 8, 0.5));
    support::Capsule near(MgcVector3(1.1, 1.3, 0.2), MgcVector3(1, 0, 0), 0.4, 0.25);
    BVTreeNode* cache = nullptr;
    ASSERT_TRUE(ground.tree.intersectCapsule(&ground.bv, near.wrapper, cache));
    ASSERT_NE(cache, nullptr);
    support::Capsule away(MgcVector3(1.1, 1.3, 30.0), MgcVector3(1, 0, 0), 0.4, 0.25);
    // The cache still holds the leaf of the first hit. That leaf no longer touches and the walk
    // finds nothing, so the query must clear the pointer instead of leaving a stale leaf for the
    // caller.
    EXPECT_FALSE(ground.tree.intersectCapsule(&ground.bv, away.wrapper, cache));
    EXPECT_EQ(cache, nullptr);
}

TEST(BoxTreeOverlap, TreesCacheTheLeafPairThatHit)
{
    support::QueryObject query;
    support::TreeMesh ground(support::flatGrid(8, 8, 0.5));
    support::TreeMesh ball(support::sphereTriangles(MgcVector3(0, 0, 0), 0.6, 6, 10), support::identity(),
                           MgcVector3(2.1, 1.9, 0.55));
    BVTreeNode* cacheA = nullptr;
    BVTreeNode* cacheB = nullptr;
    ASSERT_TRUE(ground.tree.intersectTree(&ground.bv, &ball.bv, &ball.tree, cacheA, cacheB));
    // The pair is remembered before the root is moved, to show that the second query returns these
    // same leaves and not another touching pair.
    BVTreeNode* const leafA = cacheA;
    BVTreeNode* const leafB = cacheB;
    ground.tree.root->worldBox.box->center += MgcVector3(1000, 0, 0);
    EXPECT_TRUE(ground.tree.intersectTree(&ground.bv, &ball.bv, &ball.tree, cacheA, cacheB));
    EXPECT_EQ(cacheA, leafA);
    EXPECT_EQ(cacheB, leafB);
    // Puts the root box back, so that the miss below comes from the ball being lifted to 5.0 and
    // not from a blocked walk.
    ground.tree.root->worldBox.box->center -= MgcVector3(1000, 0, 0);
    ball.place(support::identity(), MgcVector3(2.1, 1.9, 5.0));
    EXPECT_FALSE(ground.tree.intersectTree(&ground.bv, &ball.bv, &ball.tree, cacheA, cacheB));
    EXPECT_EQ(cacheA, nullptr);
    EXPECT_EQ(cacheB, nullptr);
}

TEST(BoxTreeOverlap, MissingMeshesOrRootsNeverTouch)
{
    support::QueryObject query;
    support::TreeMesh ground(support::flatGrid(2, 2, 1.0));
    support::Capsule capsule(MgcVector3(1, 1, 0.1), MgcVector3(1, 0, 0), 0.5, 0.25);
    support::PlacedHull cube(support::boxPoints(0.25, 0.25, 0.25), support::identity(), MgcVector3(1, 1, 0.2));
    BVTreeNode* cache = nullptr;
    EXPECT_FALSE(ground.tree.intersectCapsule(nullptr, capsule.wrapper, cache));
    EXPECT_FALSE(ground.tree.intersectMesh(&ground.bv, nullptr, cache));
    EXPECT_FALSE(ground.tree.intersectMesh(nullptr, &cube.bv, cache));
    Binary_Tree<BVbox> empty;
    BVTreeNode* other = nullptr;
    EXPECT_FALSE(empty.intersectCapsule(&ground.bv, capsule.wrapper, cache));
    // Both mesh arguments are valid here, so the missing root, and then the null tree, is the only
    // reason for the query to fail.
    EXPECT_FALSE(ground.tree.intersectTree(&ground.bv, &ground.bv, &empty, cache, other));
    EXPECT_FALSE(ground.tree.intersectTree(&ground.bv, &ground.bv, nullptr, cache, other));
    ContactPair set;
    // A stale count: a contact query that gives up early must still empty the set, or a caller
    // reading count would see contacts that do not exist.
    set.count = 5;
    EXPECT_FALSE(ground.tree.contactsCapsule(nullptr, capsule.wrapper, set));
    EXPECT_EQ(set.count, 0u);
    EXPECT_FALSE(empty.contactsMesh(&ground.bv, &cube.bv, set));
    EXPECT_FALSE(ground.tree.contactsTree(&ground.bv, &ground.bv, &empty, set));
}

// Local coordinates of a world point of a scene placed by (r, t).
MgcVector3 localOf(const Placement& place, const MgcVector3& p)
{
    // Undoes r * p + t. The transpose is the inverse only because r is a pure rotation; a scaled
    // matrix would need a real inverse.
    return place.r.Transpose() * (p - place.t);
}

TEST(BoxTreeContacts, CapsuleLyingOnALargePlaneTouchesItsFacesOnly)
{
    support::QueryObject query;
    // 100 x 50 unit cells: 10,000 triangles in z = 0. The capsule lies along
    // x at y = 20.5, its ends 0.25 into a cell, so the only triangles it
    // reaches lie under its axis.
    const double radius = 0.5;
    struct Case {
        // Must stay below the radius of 0.5 for contact; at 0.49 the capsule is 0.01 deep, at
        // 0.4999 only 0.0001.
        double height;  // of the axis above the plane
        double length;
    };
    // The longest capsule runs from x = 10.25 to 70.25 and crosses 61 cells, far more triangles
    // than the 24 contacts allowed below, so the set has to be cut down while it is being filled.
    const Case cases[] = {{0.49, 2.0}, {0.4999, 2.0}, {0.49, 30.0}, {0.495, 60.0}};
    for (const Placement& place : placements()) {
        support::TreeMesh ground(support::flatGrid(100, 50, 1.0), place.r, place.t);
        ASSERT_EQ(ground.mesh->numFaces, 10000u);
        const MgcVector3 planeNormal = place.r * MgcVector3(0, 0, 1);
        for (const Case& c : cases) {
            const double start = 10.25;
            const MgcVector3 centre(start + 0.5 * c.length, 20.5, c.height);
            support::Capsule capsule(place.r * centre + place.t, place.r * MgcVector3(1, 0, 0), c.length, radius);
            ContactPair set;
            ASSERT_TRUE(ground.tree.contactsCapsule(&ground.bv, capsule.wrapper, set)) << place.what;
            EXPECT_GE(set.count, 2u);
            EXPECT_LE(set.count, 24u);
            for (uint32_t i = 0; i < set.count; ++i) {
                // The sum vanishes only if the normal is exactly opposite to the plane's, which
                // means it points from the capsule into the ground. A normal taken from an inner
                // edge of the grid would lean sideways and fail.
                EXPECT_LE((set.normal[i] + planeNormal).Length(), 1e-9) << place.what << " contact " << i;
                // Height minus radius, so 0.49 - 0.5 gives -0.01.
                EXPECT_NEAR(set.depth[i], c.height - radius, 1e-6);
                // A capsule has no faces to name, so its side of the feature pair holds -1.
                EXPECT_EQ(set.feature[i].featureB, -1);
                ASSERT_GE(set.feature[i].featureA, 0);
                ASSERT_LT(set.feature[i].featureA, 10000);
                // Every contact lies under the axis.
                const MgcVector3 p = localOf(place, set.localPointA[i]);
                EXPECT_NEAR(p.y, 20.5, 1e-9);
                EXPECT_GE(p.x, start - 1e-9);
                EXPECT_LE(p.x, start + c.length + 1e-9);
            }
        }
    }
}

TEST(BoxTreeContacts, BoxRestingOnAPlaneIsPushedStraightOut)
{
    support::QueryObject query;
    // A unit cube sunk 0.01 into a plane of unit cells, its sides 0.3 from
    // the grid lines.
    for (const Placement& place : placements()) {
        support::TreeMesh ground(support::flatGrid(20, 20, 1.0), place.r, place.t);
        // The half side is 0.5 and the centre is at z = 0.49, which puts the bottom face at -0.01
        // and the sides at 10.3 and 11.3 in the ground's frame.
        support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), place.r,
                                 place.r * MgcVector3(10.8, 10.8, 0.49) + place.t);
        const MgcVector3 planeNormal = place.r * MgcVector3(0, 0, 1);
        ContactPair set;
        ASSERT_TRUE(ground.tree.contactsMesh(&ground.bv, &cube.bv, set)) << place.what;
        EXPECT_LE(set.count, 24u);
        for (uint32_t i = 0; i < set.count; ++i) {
            EXPECT_LE((set.normal[i] + planeNormal).Length(), 1e-9) << place.what << " contact " << i;
            EXPECT_NEAR(set.depth[i], -0.01, 1e-6);
            // The cast turns a negative index such as -1 into a huge number, so one comparison
            // checks both ends of the range.
            EXPECT_LT(uint32_t(set.feature[i].featureB), cube.mesh->numFaces);
            const MgcVector3 p = localOf(place, set.localPointA[i]);
            // Contact points lie on the ground, which is mesh A, and not on the cube's bottom 0.01
            // below it.
            EXPECT_NEAR(p.z, 0.0, 1e-9);
            EXPECT_GE(p.x, 10.3 - 1e-9);
            EXPECT_LE(p.x, 11.3 + 1e-9);
            EXPECT_GE(p.y, 10.3 - 1e-9);
            EXPECT_LE(p.y, 11.3 + 1e-9);
        }
    }
}

TEST(BoxTreeContacts, CubeTreeRestingOnAPlaneTreeIsPushedStraightOut)
{
    support::QueryObject query;
    for (const Placement& place : placements()) {
        support::TreeMesh ground(support::flatGrid(20, 20, 1.0), place.r, place.t);
        // The corners are written directly in the ground's frame and both meshes get the same
        // placement, so the cube spans the same square and depth as the hull in the test above.
        support::TreeMesh cube(support::boxTriangles(MgcVector3(10.3, 10.3, -0.01), MgcVector3(11.3, 11.3, 0.99)),
                               place.r, place.t);
        const MgcVector3 planeNormal = place.r * MgcVector3(0, 0, 1);
        ContactPair set;
        ASSERT_TRUE(ground.tree.contactsTree(&ground.bv, &cube.bv, &cube.tree, set)) << place.what;
        EXPECT_LE(set.count, 24u);
        for (uint32_t i = 0; i < set.count; ++i) {
            EXPECT_LE((set.normal[i] + planeNormal).Length(), 1e-9) << place.what << " contact " << i;
            EXPECT_NEAR(set.depth[i], -0.01, 1e-6);
            EXPECT_LT(uint32_t(set.feature[i].featureA), ground.mesh->numFaces);
            EXPECT_LT(uint32_t(set.feature[i].featureB), cube.mesh->numFaces);
            const MgcVector3 p = localOf(place, set.localPointA[i]);
            EXPECT_GE(p.x, 10.3 - 1e-9);
            EXPECT_LE(p.x, 11.3 + 1e-9);
            EXPECT_GE(p.y, 10.3 - 1e-9);
            EXPECT_LE(p.y, 11.3 + 1e-9);
        }
    }
}

TEST(BoxTreeContacts, TrianglePairsByFacingTable)
{
    support::QueryObject query;
    // A: the triangle (0,0,0) (1,0,0) (0,1,0), facing +z.
    const MgcVector3 a0(0, 0, 0), a1(1, 0, 0), a2(0, 1, 0);
    struct Case {
        const char* what;
        std::vector<MgcVector3> b;
        bool contact;
    };
    // The order of the corners sets the facing. The first triangle has edges (0, 0.4) and (0.4,
    // 0), whose cross product points to -z, towards A; exchanging its last two corners gives the
    // same-way case. The standing triangle cuts z = 0 between x = 0.167 and 0.433 at y = 0.3,
    // which is inside A; at y = -0.3 it passes outside.
    const Case cases[] = {
        {"coplanar, facing each other",
         {MgcVector3(0.2, 0.2, 0), MgcVector3(0.2, 0.6, 0), MgcVector3(0.6, 0.2, 0)},
         true},
        {"facing, 0.005 into A",
         {MgcVector3(0.2, 0.2, -0.005), MgcVector3(0.2, 0.6, -0.005), MgcVector3(0.6, 0.2, -0.005)},
         true},
        {"facing, 0.005 in front of A",
         {MgcVector3(0.2, 0.2, 0.005), MgcVector3(0.2, 0.6, 0.005), MgcVector3(0.6, 0.2, 0.005)},
         false},
        {"coplanar, turned the same way",
         {MgcVector3(0.2, 0.2, 0), MgcVector3(0.6, 0.2, 0), MgcVector3(0.2, 0.6, 0)},
         false},
        {"standing through A",
         {MgcVector3(0.1, 0.3, -0.2), MgcVector3(0.5, 0.3, -0.2), MgcVector3(0.3, 0.3, 0.4)},
         true},
        {"standing beside A",
         {MgcVector3(0.1, -0.3, -0.2), MgcVector3(0.5, -0.3, -0.2), MgcVector3(0.3, -0.3, 0.4)},
         false},
    };
    for (const Case& c : cases) {
        support::TreeMesh a(support::triangleMesh({a0, a1, a2}, {{0, 1, 2}}));
        support::TreeMesh b(support::triangleMesh(c.b, {{0, 1, 2}}));
        // The leaf pair itself: flat node boxes a little apart would keep
        // the walk from reaching it.
        ContactPair set;
        a.root()->leafContactsLeaf(b.root(), &a.bv, &b.bv, set);
        EXPECT_EQ(set.count > 0, c.contact) << c.what;
        for (uint32_t i = 0; i < set.count; ++i)
            EXPECT_EQ(set.feature[i].featureA, 0);
    }
}

TEST(BoxTreeContacts, FullSetIsReducedToSixBeforeSixMoreArrive)
{
    support::QueryObject query;
    // Two triangles facing each other in one plane, one the other turned
    // half way round: their overlap is a hexagon, six contact points.
    const double s = std::sqrt(3.0) / 2.0;
    // The corners of b run the other way round from those of a, so the two face each other. Turned
    // the same way, coplanar triangles make no contact, as the table above shows. The hexagon's
    // corners are (0.5, ±0.289), (0, ±0.577) and (-0.5, ±0.289).
    support::TreeMesh a(
        support::triangleMesh({MgcVector3(1, 0, 0), MgcVector3(-0.5, s, 0), MgcVector3(-0.5, -s, 0)}, {{0, 1, 2}}));
    support::TreeMesh b(
        support::triangleMesh({MgcVector3(-1, 0, 0), MgcVector3(0.5, s, 0), MgcVector3(0.5, -s, 0)}, {{0, 1, 2}}));
    // The pair's contacts in an empty set, kept as the reference for the six that are added to the
    // full set later.
    ContactPair alone;
    a.root()->leafContactsLeaf(b.root(), &a.bv, &b.bv, alone);
    ASSERT_EQ(alone.count, 6u);

    ContactPair set;
    // Fills the set with a 5 by 4 grid well away from the hexagon. Numbering from 100 sets these
    // entries apart from the new ones, whose feature is 0 because each mesh has a single face.
    for (uint32_t i = 0; i < 20; ++i) {
        set.localPointA[i] = MgcVector3(10.0 + i % 5, 3.0 * (i / 5), 0.0);
        set.normal[i] = MgcVector3(0, 0, 1);
        set.depth[i] = -0.1;
        set.feature[i].featureA = 100 + int32_t(i);
    }
    set.count = 20;
    a.root()->leafContactsLeaf(b.root(), &a.bv, &b.bv, set);
    // The leaf test adds to the set instead of clearing it. Twenty and six would make 26, above
    // the limit of 24 seen in the other tests, so the old entries are first cut to six and the new
    // six follow: 6 + 6 = 12.
    ASSERT_EQ(set.count, 12u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_GE(set.feature[i].featureA, 100);
    for (uint32_t i = 6; i < 12; ++i) {
        EXPECT_EQ(set.feature[i].featureA, 0);
        EXPECT_EQ(set.feature[i].featureB, 0);
        // The new contacts arrive whole and in the same order as in the empty set, so the
        // reduction touched just the entries that were there before them.
        EXPECT_EQ(set.localPointA[i], alone.localPointA[i - 6]);
    }
}

}  // namespace
