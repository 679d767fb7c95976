/*
 * Exercises the collision manager without a real scene: queries over bodies that do not touch, the
 * impulse between an object and a body, the pools of pair and constraint records, and the pointers
 * a manager registers for the whole process. The pool tests push records into the manager's public
 * lists and set its counters by hand, standing in for a detection, then check which list each
 * release path moves them to. Pairs come from a pool refilled in batches; constraint records come
 * from an embedded array first and then from extra batches. The last test checks which fields a
 * pair takes over when copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/collision/NodeListPool.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/convex/Pk_jump.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcVector3;

// Bodies that yield no contact must leave no trace: the step functions report false, the queries
// return 0, and the caller's lists keep their nodes. The last two checks fix the defaults, one
// thread and no constraint coupling.
TEST(CollisionManager, FindsNothingAndLeavesTheListsAlone)
{
    CollisionManager manager;
    CollisionManager::BodyList dynamic, fixed, sleeping;
    WorldTestBody a, b;
    dynamic.push(&a);
    fixed.push(&b);
    EXPECT_FALSE(manager.detectCollisions(dynamic, fixed, sleeping));
    EXPECT_FALSE(manager.detectCollisionsThreaded(dynamic, fixed, sleeping));
    EXPECT_EQ(manager.detectCrackerContacts(sleeping, dynamic, fixed), 0);
    HardBody** touching = nullptr;
    EXPECT_EQ(manager.getTouchingBodies(&a, &touching), 0);
    MgcVector3* points = nullptr;
    EXPECT_EQ(manager.getContactPoints(&a, &b, &points), 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(dynamic.count, 1);
    EXPECT_EQ(fixed.count, 1);
    EXPECT_EQ(manager.threadSetting, 1);
    EXPECT_FALSE(manager.constraintCoupling);
}

// One row is an object meeting a body at rest, with the normal pointing up. Both sides get the
// same coefficients, so the table does not show how two different values are combined.
struct ImpulseCase {
    const char* what;
    bool isStatic;
    double objectMass;
    MgcVector3 objectVelocity;
    double restitution;  // of both
    double friction;     // of both
    MgcVector3 expectedObjectVelocity;
    MgcVector3 expectedBodyVelocity;
};

TEST(CollisionManager, ImpulseAtPointTable)
{
    const MgcVector3 up(0.0, 1.0, 0.0);
    const ImpulseCase cases[] = {
        // A static body returns the object with its restitution.
        {"bounce off static", true, 2.0, MgcVector3(0.0, -3.0, 0.0), 0.5, 0.0, MgcVector3(0.0, 1.5, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
        // Equal masses, elastic, through the centre: velocities exchange.
        {"elastic exchange", false, 1.0, MgcVector3(0.0, -2.0, 0.0), 1.0, 0.0, MgcVector3(0.0, 0.0, 0.0),
         MgcVector3(0.0, -2.0, 0.0)},
        // Sliding on a static body: friction stops at the cone's edge.
        {"sliding friction", true, 1.0, MgcVector3(1.0, -1.0, 0.0), 0.0, 0.5, MgcVector3(0.5, 0.0, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
        // Separating: nothing happens.
        {"separating", false, 1.0, MgcVector3(0.0, 2.0, 0.0), 1.0, 0.0, MgcVector3(0.0, 2.0, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
    };
    for (const ImpulseCase& c : cases) {
        CollisionManager manager;
        WorldTestBody body;
        if (c.isStatic)
            body.enableStatic();
        body.setRestitutionCoeff(c.restitution);
        body.setFrictionCoeff(c.friction);
        MgcVector3 v = c.objectVelocity;
        // The contact point is the body's own position, so there is no lever arm and the whole
        // impulse goes into linear velocity. v is read as the speed before the impact and
        // overwritten with the speed after it.
        manager.applyImpulseAtPoint(&body, c.restitution, c.friction, body.getDyn().position, c.objectMass, up, v);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], c.expectedObjectVelocity[i], 1e-9) << c.what << " " << i;
            EXPECT_NEAR(body.getDyn().velocity[i], c.expectedBodyVelocity[i], 1e-9) << c.what << " " << i;
        }
    }
}

// Off centre, part of the impact becomes spin, yet the linear momentum of object and body together
// must stay the same on each axis. The angular momentum check shows that the lever arm was really
// used.
TEST(CollisionManager, ImpulseAtPointConservesMomentumOffCentre)
{
    CollisionManager manager;
    WorldTestBody body;
    body.setRestitutionCoeff(0.3);
    const double objectMass = 2.0;
    MgcVector3 v(0.5, -4.0, 0.25);
    // Summed before the call, because the call overwrites both v and the body's velocity.
    const MgcVector3 before = v * objectMass + body.getDyn().velocity * body.getMass();
    manager.applyImpulseAtPoint(&body, 0.3, 0.0, MgcVector3(0.3, 0.5, -0.2), objectMass, MgcVector3(0.0, 1.0, 0.0), v);
    const MgcVector3 after = v * objectMass + body.getDyn().velocity * body.getMass();
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_NEAR(after.z, before.z, 1e-9);
    EXPECT_GT(body.getDyn().angularMomentum.SquaredLength(), 0.0);
}

// A null body or an object mass of 0, which has no finite inverse, makes the call a no-op: neither
// the object's velocity nor the body's changes.
TEST(CollisionManager, ImpulseAtPointRefusesBadInput)
{
    CollisionManager manager;
    WorldTestBody body;
    MgcVector3 v(0.0, -1.0, 0.0);
    manager.applyImpulseAtPoint(nullptr, 1.0, 0.0, MgcVector3(), 1.0, MgcVector3(0.0, 1.0, 0.0), v);
    manager.applyImpulseAtPoint(&body, 1.0, 0.0, MgcVector3(), 0.0, MgcVector3(0.0, 1.0, 0.0), v);
    EXPECT_EQ(v.y, -1.0);
    EXPECT_EQ(body.getDyn().velocity.y, 0.0);

    PrivateWorld world;  // the world's slot forwards and ignores null pointers
    world.applyImpulseAtPoint(&body, 1.0, 0.0, nullptr, 1.0, nullptr, nullptr);
    EXPECT_EQ(body.getDyn().velocity.y, 0.0);
}

}  // namespace

namespace {

// Gives the pool tests a known start: after clear() the embedded constraint records are all free
// and the pair pool is empty, so the counts below can be exact.
std::unique_ptr<CollisionManager> clearedManager()
{
    auto manager = std::make_unique<CollisionManager>();
    manager->clear();
    return manager;
}

// push puts the newest node first, so filling the free list in array order leaves the last
// embedded record at its head. A second clear() must rebuild the list, not add the same records
// again.
TEST(CollisionManagerPools, ClearMakesTheEmbeddedRecordsFreeLastFirst)
{
    auto manager = clearedManager();
    EXPECT_EQ(manager->freeConstraints.count, CollisionManager::EmbeddedConstraintCount);
    EXPECT_EQ(manager->freeConstraints.sentinel->next->value,
              &manager->embeddedConstraints[CollisionManager::EmbeddedConstraintCount - 1]);
    manager->clear();
    EXPECT_EQ(manager->freeConstraints.count, CollisionManager::EmbeddedConstraintCount);
}

TEST(CollisionManagerPools, ConstraintRecordBeyondTheEmbeddedMakesABatchOfTen)
{
    auto manager = clearedManager();
    for (int i = 0; i < CollisionManager::EmbeddedConstraintCount; ++i)
        ASSERT_NE(manager->allocContactConstraint(), nullptr);
    EXPECT_EQ(manager->extraConstraints.count, 0);
    // The free list is empty here, so this call makes ten records, hands out one and leaves nine
    // free. All ten are also listed in extraConstraints, which is how clear() finds them again.
    ContactConstraint* extra = manager->allocContactConstraint();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(manager->extraConstraints.count, 10);
    EXPECT_EQ(manager->freeConstraints.count, 9);
    // None of the records was given back, yet clear() ends with exactly the embedded ones free.
    // The extra batch leaves the manager, so the pointer held in extra must not be used after
    // this.
    manager->clear();
    EXPECT_EQ(manager->extraConstraints.count, 0);
    EXPECT_EQ(countFreeNodes(manager->extraConstraints), CollisionManager::ListPoolSize);
    EXPECT_EQ(manager->freeConstraints.count, CollisionManager::EmbeddedConstraintCount);
}

// The first request makes 16 pairs and hands out one, leaving 15. The pool works last in, first
// out, so the pair just returned is the next one given.
TEST(CollisionManagerPools, PairsRefillSixteenAtATimeAndRecycle)
{
    auto manager = clearedManager();
    EXPECT_EQ(manager->pairPool.count, 0);
    ContactPair* first = manager->allocPair(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->pairPool.count, 15);
    manager->freePair(first, 0);
    // Were it stored twice, two later requests would receive the same pair and overwrite each
    // other's contacts.
    manager->freePair(first, 0);  // given back twice: kept once
    EXPECT_EQ(manager->pairPool.count, 16);
    EXPECT_EQ(manager->allocPair(0), first);
    EXPECT_EQ(manager->allocPair(manager->workerCount() + 1), nullptr);  // beyond the workers
    EXPECT_EQ(manager->allocWorkerPair(2), nullptr);
    manager->freePair(first, 0);
}

// pairCount decides whether the contact pairs and constraint records are released, not the length
// of the list. Cracker pairs go back to the pool in either case.
TEST(CollisionManagerPools, ReleasePairsReturnsContactPairsOnlyWhenCounted)
{
    auto manager = clearedManager();
    ContactPair* inContact = manager->allocPair(0);
    ContactPair* cracker = manager->allocPair(0);
    manager->contactPairs.push(inContact);
    manager->crackerPairs.push(cracker);
    ContactConstraint* record = manager->allocContactConstraint();
    manager->usedConstraints.push(record);
    manager->constraintsInUse = 1;
    // Two of a batch of 16 are out, so this is 14; the first release brings it to 15 and the
    // second to 16.
    const int pooled = manager->pairPool.count;

    manager->releasePairs();  // pairCount 0: contact pairs and records stay
    EXPECT_EQ(manager->contactPairs.count, 1);
    EXPECT_EQ(manager->usedConstraints.count, 1);
    EXPECT_EQ(manager->crackerPairs.count, 0);
    EXPECT_EQ(manager->pairPool.count, pooled + 1);

    manager->pairCount = 1;
    manager->releasePairs();
    EXPECT_EQ(manager->contactPairs.count, 0);
    EXPECT_EQ(manager->pairPool.count, pooled + 2);
    EXPECT_EQ(manager->usedConstraints.count, 0);
    EXPECT_EQ(manager->constraintsInUse, 0);
    EXPECT_EQ(manager->freeConstraints.count, CollisionManager::EmbeddedConstraintCount);
    EXPECT_EQ(manager->pairCount, 0);
}

// Releasing walks the used records and clears the in-contact flag of the body each one names, so a
// body does not keep the flag from an earlier step.
TEST(CollisionManagerPools, ReleaseContactConstraintsClearsInContact)
{
    auto manager = clearedManager();
    WorldTestBody body;
    body.enableInContact();
    ContactConstraint* record = manager->allocContactConstraint();
    record->body = &body;
    manager->usedConstraints.push(record);
    // Pushing onto the list does not raise this counter, so the test sets it to match.
    manager->constraintsInUse = 1;
    manager->releaseContactConstraints();
    EXPECT_FALSE(body.isInContact());
    EXPECT_EQ(manager->constraintsInUse, 0);
    EXPECT_EQ(manager->freeConstraints.count, CollisionManager::EmbeddedConstraintCount);
}

// Rewinds give every record back: pairs in contact, reported copies and
// cracker pairs included (the leak check of the sanitizer build sees the rest).
TEST(CollisionManagerPools, RewindReturnsEveryPairAndKeepsTheNodePools)
{
    // Each round takes 28 pairs, which is two batches of 16 with 4 left in the pool. Repeating it
    // 50 times makes a list node lost per round show up as a shrinking free count.
    auto manager = clearedManager();
    for (int frame = 0; frame < 50; ++frame) {
        for (int i = 0; i < 20; ++i)
            manager->contactPairs.push(manager->allocPair(0));
        for (int i = 0; i < 5; ++i)
            manager->reportedPairs.push(manager->allocPair(0));
        for (int i = 0; i < 3; ++i)
            manager->crackerPairs.push(manager->allocPair(0));
        manager->pairCount = 20;
        manager->clear();
        // Unlike releasePairs, which refills the pool, clear() leaves it empty, and every list
        // node is back in its list's own supply.
        ASSERT_EQ(manager->pairPool.count, 0);
        ASSERT_EQ(manager->contactPairs.count, 0);
        ASSERT_EQ(manager->reportedPairs.count, 0);
        ASSERT_EQ(manager->crackerPairs.count, 0);
        ASSERT_EQ(countFreeNodes(manager->pairPool), CollisionManager::ListPoolSize);
        ASSERT_EQ(countFreeNodes(manager->contactPairs), CollisionManager::ListPoolSize);
    }
}

TEST(CollisionManagerPools, SteadyFramesReuseTheSameRecords)
{
    auto manager = clearedManager();
    std::vector<ContactPair*> seen;
    for (int frame = 0; frame < 100; ++frame) {
        // In the first frame pairCount is still 0 and there is nothing to return; from the second
        // on, this puts the previous frame's 20 pairs back before new ones are taken.
        manager->releasePairs();
        for (int i = 0; i < 20; ++i) {
            ContactPair* pair = manager->allocPair(0);
            if (std::find(seen.begin(), seen.end(), pair) == seen.end())
                seen.push_back(pair);
            manager->contactPairs.push(pair);
        }
        // Without this the next releasePairs would leave the contact pairs in their list, and
        // every frame would need 20 further records. With it the pool ends at 32 - 20 = 12.
        manager->pairCount = 20;
    }
    // Two batches of 16 were made in the first frame; later frames only reuse.
    EXPECT_LE(seen.size(), 32u);
    EXPECT_EQ(manager->pairPool.count, 12);
}

// Construction registers the manager's convex query and joint workspace for the whole process, and
// destruction must withdraw both, or later callers would reach freed memory. The query pointer
// becomes null, while workspace 0 falls back to the one served before.
TEST(CollisionManagerPools, DestructionEmptiesTheProcessWidePointers)
{
    // Without a manager the joint mechanics are served by the fracture
    // module's own workspace.
    JointWorkspace* const unregistered = CollisionManager::threadJointWorkspace(0);
    ASSERT_NE(unregistered, nullptr);
    {
        auto manager = std::make_unique<CollisionManager>();
        EXPECT_EQ(pkJumpInstance, manager->convexQuery);
        EXPECT_EQ(CollisionManager::threadJointWorkspace(0), manager->jointWorkspace);
        EXPECT_EQ(DynamicStress::getJointWorkspace(0), manager->jointWorkspace);
        // Left in the list on purpose, so the manager is destroyed while it still holds a pair.
        manager->contactPairs.push(manager->allocPair(0));
    }
    EXPECT_EQ(pkJumpInstance, nullptr);
    EXPECT_EQ(CollisionManager::threadJointWorkspace(0), unregistered);
    EXPECT_EQ(DynamicStress::getJointWorkspace(0), unregistered);
    // The fallback does not cover every index: 32 yields null, so callers must check the result.
    EXPECT_EQ(CollisionManager::threadJointWorkspace(32), nullptr);
}

// The latest manager constructed owns the registration. An older one that is destroyed may
// withdraw only its own workspace, so the newer one stays in place until it goes itself.
TEST(CollisionManagerPools, OlderManagerLeavesTheNewerManagersJointWorkspaceRegistered)
{
    JointWorkspace* const unregistered = CollisionManager::threadJointWorkspace(0);
    auto older = std::make_unique<CollisionManager>();
    auto newer = std::make_unique<CollisionManager>();
    EXPECT_EQ(DynamicStress::getJointWorkspace(0), newer->jointWorkspace);
    older.reset();
    EXPECT_EQ(DynamicStress::getJointWorkspace(0), newer->jointWorkspace);
    EXPECT_EQ(CollisionManager::threadJointWorkspace(0), newer->jointWorkspace);
    // Kept only to compare addresses after the manager is gone; it must not be dereferenced then.
    JointWorkspace* const gone = newer->jointWorkspace;
    newer.reset();
    EXPECT_NE(DynamicStress::getJointWorkspace(0), gone);
    EXPECT_EQ(DynamicStress::getJointWorkspace(0), unregistered);
}

// copyFrom takes over the bodies, state, energy and contact geometry but leaves the target's
// restitution, friction and features. Source and target start with different values, so a field
// wrongly overwritten would show.
TEST(ContactPairRecord, CopyKeepsOwnCoefficientsAndFeatures)
{
    ContactPair source, copy;
    WorldTestBody a, b;
    source.bodyA = &a;
    source.bodyB = &b;
    source.count = 2;
    source.state = 2;
    source.keptCount = 2;
    source.energy = 3.0;
    // Index 1 is the last contact for a count of 2, so a copy that stopped after the first contact
    // would fail.
    source.localPointA[1] = MgcVector3(1.0, 2.0, 3.0);
    source.localPointB[1] = MgcVector3(4.0, 5.0, 6.0);
    source.normal[1] = MgcVector3(0.0, 1.0, 0.0);
    source.depth[1] = -0.25;
    source.restitution = 0.9;
    source.feature[0].featureA = 7;
    copy.restitution = 0.1;
    copy.friction = 0.2;
    copy.feature[0].featureA = 3;
    copy.copyFrom(source);
    EXPECT_EQ(copy.bodyA, &a);
    EXPECT_EQ(copy.bodyB, &b);
    EXPECT_EQ(copy.count, 2u);
    EXPECT_EQ(copy.state, 2);
    EXPECT_EQ(copy.energy, 3.0);
    EXPECT_EQ(copy.localPointA[1], source.localPointA[1]);
    EXPECT_EQ(copy.localPointB[1], source.localPointB[1]);
    EXPECT_EQ(copy.normal[1], source.normal[1]);
    EXPECT_EQ(copy.depth[1], -0.25);
    EXPECT_EQ(copy.restitution, 0.1);
    EXPECT_EQ(copy.friction, 0.2);
    EXPECT_EQ(copy.feature[0].featureA, 3);
}

}  // namespace
