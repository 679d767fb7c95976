// The constraint records the detection hands to the pairs it queues: one
// merged record for the upper body of each pair, full records halved before
// they merge, the first record of either body, one stamp per pass, and pair
// records from the pool carrying no records of their earlier use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "support/DetectScene.h"
#include "support/PooledPairs.h"
#include "support/WorldTestBody.h"

using Mgc::MgcVector3;

TEST(CollisionManagerDetect, UpperBodyOfEachQueuedPairGetsOneMergedRecord)
{
    CollisionManager manager;
    manager.clear();
    WorldTestBody box("box"), left("left"), right("right");
    left.enableStatic();
    right.enableStatic();
    box.setContactStage(1);
    ContactPair* onLeft = support::makePair(manager, &box, &left, 4);
    ContactPair* onRight = support::makePair(manager, &box, &right, 3);
    manager.newPairs.push(onLeft);
    manager.newPairs.push(onRight);

    EXPECT_EQ(manager.buildContactConstraints(), 1);
    ASSERT_EQ(manager.usedConstraints.count, 1);
    EXPECT_EQ(manager.constraintsInUse, 1);
    const ContactConstraint* record = manager.usedConstraints.sentinel->next->value;
    EXPECT_EQ(record->body, &box);
    EXPECT_EQ(record->count, 7u);
    EXPECT_TRUE(box.isInContact());
    EXPECT_FALSE(left.isInContact());
    // The merged-away record went back to the free list.
    EXPECT_EQ(manager.freeConstraints.count, CollisionManager::EmbeddedConstraintCount - 1);

    manager.newPairs.clear();
    manager.freePair(onLeft, 0);
    manager.freePair(onRight, 0);
}

TEST(CollisionManagerDetect, FullRecordsAreHalvedBeforeTheyMerge)
{
    CollisionManager manager;
    manager.clear();
    WorldTestBody box("box"), left("left"), right("right");
    box.setContactStage(2);
    left.setContactStage(1);
    right.setContactStage(1);
    ContactPair* onLeft = support::makePair(manager, &box, &left, 20);
    ContactPair* onRight = support::makePair(manager, &box, &right, 16);
    manager.newPairs.push(onLeft);
    manager.newPairs.push(onRight);
    EXPECT_EQ(manager.buildContactConstraints(), 1);
    ASSERT_EQ(manager.usedConstraints.count, 1);
    // 16 and 20 halve to 8 and 10.
    EXPECT_EQ(manager.usedConstraints.sentinel->next->value->count, 18u);
    manager.newPairs.clear();
    manager.freePair(onLeft, 0);
    manager.freePair(onRight, 0);
}

TEST(CollisionManagerDetect, QueuedPairsTakeTheRecordsOfTheirBodiesAndOneStamp)
{
    CollisionManager manager;
    manager.constraintCoupling = true;
    manager.clear();
    WorldTestBody ground("ground"), lower("lower"), upper("upper");
    ground.enableStatic();
    lower.setContactStage(1);
    upper.setContactStage(2);

    // Pass 1: the lower box on the ground gets its record.
    ContactPair* resting = support::makePair(manager, &lower, &ground, 4);
    manager.newPairs.push(resting);
    EXPECT_EQ(manager.correctNewPairs(), 0);
    EXPECT_EQ(manager.pairStamp, 1);
    EXPECT_EQ(resting->stamp, 0);
    EXPECT_EQ(resting->constraintCount, 0);
    EXPECT_EQ(support::listed(manager.foundPairs), std::vector<ContactPair*>{resting});
    manager.newPairs.clear();

    // Pass 2: the upper box on the lower one carries the lower box's record.
    ContactPair* stacked = support::makePair(manager, &upper, &lower, 4);
    manager.newPairs.push(stacked);
    EXPECT_EQ(manager.correctNewPairs(), 1);
    ASSERT_EQ(stacked->constraintCount, 1);
    const ContactConstraint* carried = stacked->constraints.sentinel->next->value;
    EXPECT_EQ(carried->body, &lower);
    EXPECT_EQ(carried->stamp, 1);
    EXPECT_EQ(stacked->stamp, 1);
    EXPECT_EQ(manager.usedConstraints.count, 2);
    EXPECT_EQ(support::listed(manager.foundPairs), (std::vector<ContactPair*>{stacked, resting}));

    manager.newPairs.clear();
    manager.foundPairs.clear();
    stacked->constraints.clear();
    manager.freePair(resting, 0);
    manager.freePair(stacked, 0);
}

TEST(CollisionManagerDetect, PairsOfBodiesWithoutContactTakeNoRecords)
{
    CollisionManager manager;
    manager.clear();
    WorldTestBody a("a"), b("b"), c("c");
    a.setContactStage(1);
    ContactPair* first = support::makePair(manager, &a, &c, 3);
    manager.newPairs.push(first);
    manager.buildContactConstraints();
    ASSERT_EQ(manager.usedConstraints.count, 1);
    manager.newPairs.clear();

    // Neither b nor c is in contact: the pair is left without records.
    c.disableInContact();
    ContactPair* loose = support::makePair(manager, &b, &c, 3);
    manager.newPairs.push(loose);
    manager.attachConstraints();
    EXPECT_EQ(loose->constraintCount, 0);

    manager.newPairs.clear();
    manager.freePair(first, 0);
    manager.freePair(loose, 0);
}

// Many records (some bodies with several, some records without a body) and
// many queued pairs: each pair in contact takes exactly the first record of
// usedConstraints whose body is one of its two, as a scan of the list from
// the front finds it, and the records it takes carry the pass's stamp.
TEST(CollisionManagerDetect, EachPairTakesTheFirstRecordOfEitherOfItsBodies)
{
    CollisionManager manager;
    manager.clear();
    manager.pairStamp = 7;
    constexpr int kBodies = 12;
    std::vector<std::unique_ptr<WorldTestBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
        bodies.push_back(std::make_unique<WorldTestBody>("body"));
        bodies.back()->enableInContact();
    }
    bodies[10]->disableInContact();
    bodies[11]->disableInContact();
    // Records in list order (front first): body numbers, -1 for none;
    // bodies 4 and 9 have none.
    const int owners[] = {3, 1, -1, 3, 0, 7, 2, 1, 5, -1, 6, 8, 0, 10, 11, 2};
    std::vector<ContactConstraint*> records;
    for (const int owner : owners) {
        ContactConstraint* record = manager.allocContactConstraint();
        ASSERT_NE(record, nullptr);
        record->body = owner < 0 ? nullptr : bodies[size_t(owner)].get();
        record->stamp = -1;
        records.push_back(record);
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        ASSERT_TRUE(manager.usedConstraints.push(*it));

    const int pairs[][2] = {{0, 1}, {1, 0}, {4, 9}, {4, 3}, {9, 5}, {2, 7}, {10, 11}, {10, 4}, {6, 8}, {8, 6}, {11, 2}};
    std::vector<ContactPair*> queued;
    for (const auto& p : pairs) {
        queued.push_back(support::makePair(manager, bodies[size_t(p[0])].get(), bodies[size_t(p[1])].get(), 1));
        ASSERT_TRUE(manager.newPairs.push(queued.back()));
    }
    // newPairs lists the last pushed first.
    std::reverse(queued.begin(), queued.end());
    manager.attachConstraints();

    for (ContactPair* pair : queued) {
        const bool inContact = pair->bodyA->isInContact() || pair->bodyB->isInContact();
        ContactConstraint* expected = nullptr;
        for (ContactConstraint* record : records) {
            if (record->body && (record->body == pair->bodyA || record->body == pair->bodyB)) {
                expected = record;
                break;
            }
        }
        if (!inContact || !expected) {
            EXPECT_EQ(pair->constraintCount, 0);
            EXPECT_EQ(pair->constraints.count, 0);
        } else {
            ASSERT_EQ(pair->constraintCount, 1);
            EXPECT_EQ(pair->constraints.sentinel->next->value, expected);
            EXPECT_EQ(expected->stamp, 7);
        }
    }
    for (ContactPair* pair : queued) {
        pair->constraints.clear();
        manager.freePair(pair, 0);
    }
    manager.newPairs.clear();
}

// A pair record goes back to the pool with the records it carried; the next
// pair test that takes it starts without them (they may already have been
// rebuilt for other bodies).
TEST(CollisionManagerDetect, APooledPairRecordCarriesNoOldConstraintRecords)
{
    DetectScene scene;
    HardBody* box = scene.cube(MgcVector3(0.0, 0.499, 0.0));
    ContactPair* used = scene.manager.allocPair(0);
    ContactConstraint* record = scene.manager.allocContactConstraint();
    ASSERT_TRUE(record);
    used->constraints.push(record);
    used->constraintCount = 1;
    used->constraintContacts = 4;
    scene.manager.freePair(used, 0);

    ASSERT_NE(scene.manager.testBodyPair(box, scene.ground.get()), 0);
    ContactPair* pair = scene.manager.foundPairs.sentinel->next->value;
    EXPECT_EQ(pair, used);
    EXPECT_EQ(pair->constraintCount, 0);
    EXPECT_EQ(pair->constraints.count, 0);
    EXPECT_EQ(pair->constraintContacts, 0);
    scene.manager.foundPairs.clear();
    scene.manager.freePair(pair, 0);
    scene.manager.freeConstraints.push(record);
}
