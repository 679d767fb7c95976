/*
 * Checks what the collision manager tells callers about contacts: which bodies touch, where, and
 * with which normals and depths. Each test fills contactPairs by hand through listPair, so no
 * detection runs. Touching bodies and contact points are then read from copies that
 * reportCollisions makes and releaseReportedContacts drops, while normals and depths are read from
 * the live pairs. endFrame stands between two simulated frames: it empties the live list and
 * leaves the copies in place. The queries hand back pointers to arrays that the tests read but do
 * not free.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "geometry/math/MgcMatrix3.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A pair in contact listed in contactPairs, with contact i at the bodyA-local
// point (i, 0, 0), normal +y and depth -0.01 (i + 1).
ContactPair* listPair(CollisionManager& manager, HardBody* a, HardBody* b, uint32_t contacts)
{
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = contacts;
    pair->state = 2;
    for (uint32_t i = 0; i < contacts; ++i) {
        pair->localPointA[i] = MgcVector3(double(i), 0.0, 0.0);
        // One unit above the bodyA point in y, so that a result taken from bodyB's points would
        // not match the (i, 0, 0) the tests expect.
        pair->localPointB[i] = MgcVector3(double(i), 1.0, 0.0);
        pair->normal[i] = MgcVector3(0.0, 1.0, 0.0);
        pair->depth[i] = -0.01 * double(i + 1);
    }
    manager.contactPairs.push(pair);
    return pair;
}

// Returns the pairs in contact to the pool, as the next collision pass does.
void endFrame(CollisionManager& manager)
{
    // The pairs were pushed by hand, so the count is brought in line with the list before the
    // release.
    manager.pairCount = manager.contactPairs.count;
    manager.releasePairs();
}

TEST(CollisionManagerReports, TouchingBodiesOfAReportedPairListEachOther)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground"), other("other");
    listPair(manager, &box, &ground, 4);
    manager.reportCollisions();

    HardBody** list = nullptr;
    ASSERT_EQ(manager.getTouchingBodies(&box, &list), 1);
    EXPECT_EQ(list[0], &ground);
    ASSERT_EQ(manager.getTouchingBodies(&ground, &list), 1);
    EXPECT_EQ(list[0], &box);
    // A body that is in no reported pair gets a count of zero, not an error.
    EXPECT_EQ(manager.getTouchingBodies(&other, &list), 0);
    // The reports are copies of their own, not the live pairs.
    EXPECT_NE(manager.reportedPairs.sentinel->next->value, manager.contactPairs.sentinel->next->value);
}

TEST(CollisionManagerReports, ReportsAccumulateUntilReleased)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground"), ball("ball");
    listPair(manager, &box, &ground, 4);
    manager.reportCollisions();
    endFrame(manager);

    // Next frame: the box touches the ball; the ground contact stays reported.
    listPair(manager, &ball, &box, 1);
    manager.reportCollisions();
    endFrame(manager);
    HardBody** list = nullptr;
    EXPECT_EQ(manager.getTouchingBodies(&box, &list), 2);

    // The same two bodies in the other order refresh their one copy.
    listPair(manager, &ground, &box, 2);
    manager.reportCollisions();
    EXPECT_EQ(manager.reportedPairs.count, 2);
    MgcVector3* points = nullptr;
    // Two points, not the four of the first frame, show that the existing copy took over the new
    // contacts. The count of 2 above is box with ground plus ball with box.
    EXPECT_EQ(manager.getContactPoints(&box, &ground, &points), 2);

    manager.releaseReportedContacts();
    EXPECT_EQ(manager.reportedPairs.count, 0);
    // The third frame's pair is still in contactPairs at this point, so these zeros also show that
    // the queries look at the reports alone.
    for (HardBody* body :
         {static_cast<HardBody*>(&box), static_cast<HardBody*>(&ground), static_cast<HardBody*>(&ball)})
        EXPECT_EQ(manager.getTouchingBodies(body, &list), 0);
    EXPECT_EQ(manager.getContactPoints(&box, &ground, &points), 0);
}

TEST(CollisionManagerReports, TouchingBodiesStopAtTwentyFour)
{
    CollisionManager manager;
    WorldTestBody hub("hub");
    std::vector<std::unique_ptr<WorldTestBody>> others;
    for (int i = 0; i < 30; ++i) {
        others.push_back(std::make_unique<WorldTestBody>("other"));
        listPair(manager, others.back().get(), &hub, 1);
    }
    manager.reportCollisions();
    HardBody** list = nullptr;
    EXPECT_EQ(manager.getTouchingBodies(&hub, &list), 24);
    // The hub is bodyB in all 30 pairs, and each entry must still be the other body of its pair.
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(list[i], &hub);
}

TEST(CollisionManagerReports, ContactPointsFollowTheFirstBody)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground");
    listPair(manager, &box, &ground, 3);
    manager.reportCollisions();

    MgcVector3* points = nullptr;
    // The ground is asked for first, yet the points are those stored for the box, because the box
    // is bodyA of the pair. The order of the arguments does not matter here.
    ASSERT_EQ(manager.getContactPoints(&ground, &box, &points), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(points[i], MgcVector3(double(i), 0.0, 0.0));

    // Moved and turned a quarter about +z: local (i, 0, 0) lands at
    // (5, 2 + i, 0).
    box.setPosition(MgcVector3(5.0, 2.0, 0.0));
    box.setOrientation(MgcMatrix3(0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0));
    // Nothing is reported again after the move: the copy holds local points, which are placed with
    // the box's pose at the time of the call. Contact 2 turns from (2, 0, 0) to (0, 2, 0) and
    // lands at (5, 4, 0).
    ASSERT_EQ(manager.getContactPoints(&box, &ground, &points), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].x, 5.0, 1e-12);
        EXPECT_NEAR(points[i].y, 2.0 + i, 1e-12);
        EXPECT_NEAR(points[i].z, 0.0, 1e-12);
    }
}

TEST(CollisionManagerReports, PairWithoutContactsGivesNoPointsAndKeepsTheLastOnes)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground"), ball("ball");
    listPair(manager, &box, &ground, 2);
    listPair(manager, &ball, &ground, 0);
    manager.reportCollisions();
    MgcVector3* points = nullptr;
    ASSERT_EQ(manager.getContactPoints(&box, &ground, &points), 2);
    MgcVector3* previous = points;
    EXPECT_EQ(manager.getContactPoints(&ball, &ground, &points), 0);
    EXPECT_EQ(points, previous);
    EXPECT_EQ(manager.contactPointBuffer, previous);
    // The contents must survive as well as the address, since a caller may still be reading the
    // points of the earlier query.
    EXPECT_EQ(points[1], MgcVector3(1.0, 0.0, 0.0));
}

TEST(CollisionManagerReports, NormalsAreOrientedForTheAskedOrder)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground");
    listPair(manager, &box, &ground, 3);

    MgcVector3* normals = nullptr;
    double* depths = nullptr;
    // The result is 0 even though the arrays are filled, so the number of entries has to come from
    // countContactNormals. No report is made in this test.
    EXPECT_EQ(manager.getContactNormals(&box, &ground, &normals, &depths), 0);
    ASSERT_EQ(manager.countContactNormals(&box, &ground), 3);
    ASSERT_NE(normals, nullptr);
    // Copied out because the next call is given the same two pointers and the forward results are
    // needed for the comparison.
    const std::vector<MgcVector3> forward(normals, normals + 3);
    const std::vector<double> forwardDepths(depths, depths + 3);
    manager.getContactNormals(&ground, &box, &normals, &depths);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(forward[i], MgcVector3(0.0, 1.0, 0.0));
        EXPECT_EQ(normals[i], MgcVector3(0.0, -1.0, 0.0));
        // Swapping the bodies flips the normals only; the depths keep their sign and order, -0.01,
        // -0.02, -0.03.
        EXPECT_EQ(depths[i], forwardDepths[i]);
        EXPECT_EQ(depths[i], -0.01 * (i + 1));
    }
}

TEST(CollisionManagerReports, NormalsComeFromTheLivePairsOnly)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground"), ball("ball");
    listPair(manager, &box, &ground, 2);
    listPair(manager, &ground, &box, 1);
    listPair(manager, &ball, &ground, 5);
    MgcVector3* normals = nullptr;
    double* depths = nullptr;
    manager.getContactNormals(&box, &ground, &normals, &depths);
    // Both live pairs of these two bodies count, whichever is bodyA: 2 + 1 = 3. The ball's five
    // contacts stay out.
    EXPECT_EQ(manager.countContactNormals(&box, &ground), 3);

    // Reported but no longer in contact: no normals, outputs untouched.
    manager.reportCollisions();
    endFrame(manager);
    MgcVector3* untouched = nullptr;
    double* untouchedDepths = nullptr;
    EXPECT_EQ(manager.getContactNormals(&box, &ground, &untouched, &untouchedDepths), 0);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(untouchedDepths, nullptr);
    EXPECT_EQ(manager.countContactNormals(&box, &ground), 0);
}

TEST(CollisionManagerReports, ReleasedCopiesAreReusedByLaterReports)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground");
    listPair(manager, &box, &ground, 4);
    manager.reportCollisions();
    // Taken after the first report, when one copy is already in use, so each later round should
    // end at this same count.
    const int pooled = manager.pairPool.count;
    for (int frame = 0; frame < 50; ++frame) {
        // The release has to come first: with the copy still listed, the report would merely
        // refresh it and no record would pass through the pool. A record lost in any round would
        // show as a changed count after the loop.
        manager.releaseReportedContacts();
        manager.reportCollisions();
    }
    EXPECT_EQ(manager.pairPool.count, pooled);
    EXPECT_EQ(manager.reportedPairs.count, 1);
}

}  // namespace
