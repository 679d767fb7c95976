// The collision step: what the impact and resting passes do with the pairs
// in contact and their constraint records, and the cracker pairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactConstraint.h"
#include "support/ContactScene.h"

using Mgc::MgcVector3;
using namespace contactscene;

namespace {

void runPass(CollisionManager& manager, int mode, int& result)
{
    CollisionManager::BodyList bodies;
    manager.collisionStep(bodies, &mode, MgcVector3(0, -1, 0), &result);
}

// A record of `body`'s contacts in `pair`, attached to `target`.
ContactConstraint* attachRecord(CollisionManager& manager, ContactPair* pair, HardBody* body, ContactPair* target)
{
    ContactConstraint* record = manager.allocContactConstraint();
    EXPECT_NE(record, nullptr);
    EXPECT_TRUE(record->initFromPair(pair, body));
    target->constraints.push(record);
    ++target->constraintCount;
    return record;
}

}  // namespace

TEST(CollisionManagerStep, WithoutPairsTheResultWordIsLeftAlone)
{
    CollisionManager manager;
    for (int mode : {CollisionManager::ImpactPass, CollisionManager::RestingPass}) {
        int result = 7;
        runPass(manager, mode, result);
        EXPECT_EQ(result, 7);
    }
}

TEST(CollisionManagerStep, RestingPassResolvesWithoutConstraintRecords)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, -0.5, 0)));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box.get(), ground.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
    attachRecord(manager, pair, box.get(), pair);
    manager.contactPairs.push(pair);
    int result = 0;
    runPass(manager, CollisionManager::RestingPass, result);
    EXPECT_EQ(pair->constraints.count, 0u);
    EXPECT_EQ(pair->constraintCount, 0);
    EXPECT_NEAR(box->getDyn().velocity.y, 0.0, 1e-9);
    EXPECT_EQ(pair->state, 2);
}

TEST(CollisionManagerStep, ImpactPassDoesNotDriveAStruckBoxIntoItsSupport)
{
    for (bool coupling : {false, true}) {
        CollisionManager manager;
        manager.constraintCoupling = coupling;
        std::unique_ptr<HullBody> ground(makeGround());
        std::unique_ptr<HullBody> lower(makeCube(MgcVector3(0, 0.5, 0), 1.0));
        std::unique_ptr<HullBody> upper(makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -2, 0)));
        ContactPair* resting = manager.allocPair(0);
        fillPair(manager, resting, lower.get(), ground.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
        ContactPair* impact = manager.allocPair(0);
        fillPair(manager, impact, upper.get(), lower.get(), faceCorners(MgcVector3(0, 1, 0), 1), MgcVector3(0, 1, 0));
        // The lower box's resting contacts ride along with the impact pair.
        attachRecord(manager, resting, lower.get(), impact);
        manager.contactPairs.push(impact);
        manager.contactPairs.push(resting);

        int result = 0;
        runPass(manager, CollisionManager::ImpactPass, result);
        if (coupling) {
            // Solved with its support, the lower box does not move down, and
            // the upper box (restitution 0) stops on it.
            EXPECT_GT(lower->getDyn().velocity.y, -1e-6);
            EXPECT_NEAR(upper->getDyn().velocity.y, 0.0, 1e-6);
            EXPECT_EQ(impact->constraintCount, 1);
        } else {
            // Without coupling the pair is solved alone: equal masses share the
            // speed, and the lower box is driven towards the ground.
            EXPECT_NEAR(lower->getDyn().velocity.y, -1.0, 1e-6);
            EXPECT_NEAR(upper->getDyn().velocity.y, -1.0, 1e-6);
        }
        EXPECT_EQ(ground->getDyn().velocity, MgcVector3(0, 0, 0));
    }
}

TEST(CollisionManagerStep, ConstraintUpdateKeepsRecordsOfTheirOwnBodies)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(5, 0.5, 0), 1.0));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(5, 1.5, 0), 1.0));
    std::unique_ptr<HullBody> stranger(makeCube(MgcVector3(-5, 0.5, 0), 1.0));
    CubeRow row(MgcVector3(0, 0.5, 0), 3);

    auto groundPair = [&](HardBody* body, const MgcVector3& centre) {
        ContactPair* p = manager.allocPair(0);
        fillPair(manager, p, body, ground.get(), faceCorners(centre, 1), MgcVector3(0, 1, 0));
        return p;
    };
    ContactPair* underA = groundPair(a.get(), MgcVector3(5, 0, 0));
    ContactPair* underStranger = groundPair(stranger.get(), MgcVector3(-5, 0, 0));
    ContactPair* underFragment0 = groundPair(row.cubes[0].get(), MgcVector3(0, 0, 0));
    ContactPair* underFragment2 = groundPair(row.cubes[2].get(), MgcVector3(2, 0, 0));
    // A record of a on a wall: its normal lies across gravity.
    ContactPair* wall = manager.allocPair(0);
    fillPair(manager, wall, a.get(), ground.get(), {MgcVector3(5.5, 0.5, 0)}, MgcVector3(-1, 0, 0));

    // Pair of a and b: records of a (two, one of them on the wall), of b's
    // stranger, and of two fragments of one fracture body.
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, b.get(), a.get(), faceCorners(MgcVector3(5, 1, 0), 1), MgcVector3(0, 1, 0));
    ContactConstraint* ofA = attachRecord(manager, underA, a.get(), pair);
    attachRecord(manager, wall, a.get(), pair);
    attachRecord(manager, underStranger, stranger.get(), pair);
    ContactConstraint* ofFragment0 = attachRecord(manager, underFragment0, row.cubes[0].get(), pair);
    ContactConstraint* ofFragment2 = attachRecord(manager, underFragment2, row.cubes[2].get(), pair);
    ASSERT_EQ(pair->constraintCount, 5);

    manager.updateContactConstraints(pair, MgcVector3(0, -1, 0));
    // The stranger's record leaves; the two fragment records become one, the
    // first fragment's, held in the frame of its body; the two records of a
    // stay apart (push puts the newest first) and the wall contact goes.
    ASSERT_EQ(pair->constraintCount, 2);
    ASSERT_EQ(pair->constraints.count, 2u);
    std::vector<ContactConstraint*> left;
    for (auto* node = pair->constraints.sentinel->next; node; node = node->next)
        left.push_back(node->value);
    EXPECT_EQ(left[0], ofFragment2);
    EXPECT_EQ(ofFragment2->count, 8u);
    // Every merged contact still sits where it was: on the ground, under the row.
    MgcVector3 points[ContactConstraint::MaxContacts];
    ofFragment2->computeWorldPoints(points);
    for (uint32_t i = 0; i < ofFragment2->count; ++i)
        EXPECT_NEAR(points[i].y, 0.0, 1e-12) << i;
    EXPECT_NE(std::find(left.begin(), left.end(), ofA), left.end());
    (void)ofFragment0;
    for (ContactPair* p : {underA, underStranger, underFragment0, underFragment2, wall, pair})
        manager.freePair(p, 0);
}

TEST(CollisionManagerStep, CrackerPairsAreResolvedOnceUnlessTheStruckBodyIsAFragment)
{
    CollisionManager manager;
    CubeRow row(MgcVector3(0, 0.5, 0), 2);
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(5, 0.5, 0), 1.0));
    std::unique_ptr<HullBody> cracker(makeCube(MgcVector3(5, 1.5, 0), 1.0, MgcVector3(0, -3, 0)));
    std::unique_ptr<HullBody> cracker2(makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -3, 0)));

    ContactPair* onFragment = manager.allocPair(0);
    fillPair(manager, onFragment, row.cubes[0].get(), cracker2.get(), faceCorners(MgcVector3(0, 1, 0), 1),
             MgcVector3(0, -1, 0));
    ContactPair* onBox = manager.allocPair(0);
    fillPair(manager, onBox, box.get(), cracker.get(), faceCorners(MgcVector3(5, 1, 0), 1), MgcVector3(0, -1, 0));
    manager.crackerPairs.push(onFragment);
    manager.crackerPairs.push(onBox);

    CollisionManager::BodyList dynamicBodies, staticBodies;
    manager.resolveCrackerPairs(dynamicBodies, staticBodies);
    EXPECT_EQ(onFragment->state, 0);
    EXPECT_EQ(row.cubes[0]->getDyn().velocity, MgcVector3(0, 0, 0));
    EXPECT_EQ(cracker2->getDyn().velocity, MgcVector3(0, -3, 0));
    // Equal masses, restitution 0: the struck box takes half the speed.
    EXPECT_NEAR(box->getDyn().velocity.y, -1.5, 1e-6);
    EXPECT_NEAR(cracker->getDyn().velocity.y, -1.5, 1e-6);
    manager.crackerPairs.clear();
    manager.freePair(onFragment, 0);
    manager.freePair(onBox, 0);
}
